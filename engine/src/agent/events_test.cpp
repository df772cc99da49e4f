#include "agent/events.h"
#include "agent/scripts.h"
#include "agent/turn.h"
#include <gtest/gtest.h>

using namespace fenk::engine;
using nlohmann::json;

TEST(AgentEvents, accepts_only_the_members_and_types_of_each_kind)
{
    json const diff { { "path", "a.tex" }, { "unified", "" }, { "addedLines", 1 }, { "removedLines", 0 },
        { "truncated", false } };
    auto with = [&](std::string const& key, json value) {
        json changed = diff;
        changed[key] = std::move(value);
        return json { { "kind", "permission-request" }, { "id", "p" }, { "tool", "x" }, { "input", nullptr },
            { "diff", changed } };
    };
    struct Case {
        json event;
        bool valid;
    };
    Case const cases[] = {
        { { { "kind", "stream-message" }, { "text", "Hi" } }, true },
        { { { "kind", "stream-message" } }, false },
        { { { "kind", "stream-message" }, { "text", "Hi" }, { "node", "x" } }, false },
        { { { "kind", "progress" }, { "text", "t" }, { "status", "waiting" } }, true },
        { { { "kind", "progress" }, { "text", "t" }, { "status", "running" } }, false },
        { { { "kind", "tool-use-start" }, { "tool", "x" }, { "argsDelta", "{" } }, false },
        { { { "kind", "tool-use-delta" }, { "tool", "x" } }, false },
        { { { "kind", "tool-use-delta" }, { "tool", "x" }, { "argsDelta", "{" } }, true },
        { { { "kind", "permission-request" }, { "id", "p" }, { "tool", "x" } }, false },
        { { { "kind", "permission-request" }, { "id", "p" }, { "tool", "x" }, { "input", nullptr } }, true },
        { { { "kind", "permission-request" }, { "id", "p" }, { "tool", "x" }, { "input", nullptr }, { "diff", diff } },
            true },
        { with("addedLines", 1.5), false },
        { with("extra", 1), false },
        { with("removedLines", -1), false },
        { { { "kind", "done" } }, true },
        { { { "kind", "finished" } }, false },
        { { { "kind", "error" }, { "message", nullptr } }, false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_valid_agent_event(c.event), c.valid) << c.event;
}

TEST(AgentEvents, frames_one_event_as_one_data_line_and_a_blank_line)
{
    EXPECT_EQ(event_block("c", "t", { { "kind", "stream-message" }, { "text", "a\nb" } }),
        "data: "
        "{\"conversationId\":\"c\",\"event\":{\"kind\":\"stream-message\",\"text\":\"a\\nb\"},\"turnId\":\"t\"}\n\n");
}

TEST(AnswerChunks, splits_after_blanks_within_the_limit_and_never_inside_a_character)
{
    struct Case {
        std::string text;
        std::size_t limit;
        std::vector<std::string> chunks;
    };
    Case const cases[] = {
        { "one two three", 8, { "one two ", "three" } },
        { "abcdefghij", 4, { "abcd", "efgh", "ij" } },
        { "\u00e9\u00e9\u00e9", 2, { "\u00e9\u00e9", "\u00e9" } },
        { "", 24, {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(answer_chunks(c.text, c.limit), c.chunks) << c.text;
}

TEST(ChooseScript, takes_the_first_rule_that_matches_and_the_first_marker)
{
    struct Case {
        std::string_view prompt;
        Script script;
    };
    Case const cases[] = {
        { "Give a SHORT title for this chat\nUser: [[script:error]] hi", Script::Title },
        { "Reply with ONLY a single JSON object [[script:venue-edge]]", Script::VenueEdge },
        { "[[script:hang]] then [[script:error]]", Script::Hang },
        { "[[script:nothing-known]]", Script::Default },
        { "Question: q\nEvidence:\n[e1] A passage", Script::Grounded },
        { "Continue.", Script::Default },
    };
    for (auto const& c : cases)
        EXPECT_EQ(choose_script(c.prompt), c.script) << c.prompt;
}
