/*
 * Tests the project file functions against a scripted engine that records each request and answers
 * from a queue, so each test checks both what was sent (path, body, timeout) and how the reply
 * becomes a result. The OpenProject fixture makes a canonical folder, remembers it as an open
 * root, and spells it with a trailing "//", so the tests show that the root reaches the engine
 * exactly as the caller wrote it. The last test uses a folder that was never remembered and shows
 * that every function refuses it before any engine call or view event.
 */
#include "host/fake/fake_host.h"
#include "lib/test_support/test_folder.h"
#include "project/project_files.h"
#include "project/project_roots.h"
#include <gtest/gtest.h>

using namespace fenk;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One recorded engine request, kept so a test can inspect its path, body and timeout afterwards.
struct Sent {
    std::string path;
    json body;
    std::chrono::milliseconds timeout;
};

// Records each engine call and answers the next scripted reply.
struct ScriptedEngine {
    std::vector<Sent> sent;
    std::vector<Result<json>> replies;

    // The returned call captures `this`, so the ScriptedEngine must outlive it; replies are handed
    // out oldest first, so a test scripts one reply per call it expects.
    EngineCall call()
    {
        return [this](std::string_view path, json const& body, std::chrono::milliseconds timeout) -> Result<json> {
            sent.push_back({ std::string(path), body, timeout });
            // Copied before the erase, which would otherwise destroy the element this reply refers
            // to.
            auto reply = replies.front();
            replies.erase(replies.begin());
            return reply;
        };
    }
};

struct OpenProject {
    TestFolder folder;
    fs::path root = fs::canonical(folder.make_dir("paper"));
    // The requests below are expected to carry this spelling unchanged, which shows the root is
    // not rewritten before it is forwarded.
    std::string spelled = root.string() + "//"; // open only in its canonical spelling
    ProjectRoots roots { folder.path() / "project-roots.json" };
    FakeHost host;
    ScriptedEngine engine;

    // Only the canonical path is remembered, yet the calls with the "//" spelling succeed, so the
    // open-root check accepts other spellings of the same folder.
    OpenProject() { roots.remember(root); }
};

}

TEST(ProjectTree, copies_the_nodes_member_and_sends_the_root_as_spelled)
{
    OpenProject project;
    // Three replies in order: a nodes array, a null nodes member, and an object with no nodes; the
    // result is the member as sent, null included, and an empty array when it is missing.
    project.engine.replies
        = { json { { "nodes", { { { "name", "a.tex" } } } } }, json { { "nodes", nullptr } }, json::object() };
    auto const call = project.engine.call();
    EXPECT_EQ(*project_tree(project.roots, call, project.spelled), (json { { { "name", "a.tex" } } }));
    EXPECT_EQ(*project_tree(project.roots, call, project.spelled), json(nullptr));
    EXPECT_EQ(*project_tree(project.roots, call, project.spelled), json::array());
    EXPECT_EQ(project.engine.sent[0].path, "/v1/fs/tree");
    EXPECT_EQ(project.engine.sent[0].body, (json { { "root", project.spelled } }));
    EXPECT_EQ(project.engine.sent[0].timeout, engine_file_timeout);
}

TEST(ProjectRead, refuses_a_reply_without_text_content)
{
    OpenProject project;
    // The first two replies succeed (an empty string still counts as text); the remaining four,
    // with no content, null, a number, or no object at all, each give the malformed-response error
    // in the loop.
    project.engine.replies = { json { { "content", "\\section{A}" } }, json { { "content", "" } }, json::object(),
        json { { "content", nullptr } }, json { { "content", 5 } }, json::array() };
    auto const call = project.engine.call();
    EXPECT_EQ(*project_read(project.roots, call, project.spelled, "../x.tex"), "\\section{A}");
    EXPECT_EQ(*project_read(project.roots, call, project.spelled, "empty.tex"), "");
    for (int i = 0; i < 4; ++i) {
        auto read = project_read(project.roots, call, project.spelled, "a.tex");
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().text, "engine returned a malformed response");
    }
    // "../x.tex" reaches the engine untouched, since confining relative paths is left to the
    // engine.
    EXPECT_EQ(project.engine.sent[0].body, (json { { "root", project.spelled }, { "rel_path", "../x.tex" } }));
}

TEST(ProjectWrite, tells_the_views_only_after_the_engine_wrote)
{
    OpenProject project;
    // The middle reply is an engine error, which comes back as the write's own error text.
    project.engine.replies = { json { { "ok", true } }, Error { "path is a folder" }, json { { "ok", true } } };
    auto const call = project.engine.call();
    EXPECT_TRUE(project_write(project.roots, project.host, call, project.spelled, "a.tex", "x"));
    auto refused = project_write(project.roots, project.host, call, project.spelled, "figs", "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "path is a folder");
    EXPECT_TRUE(project_write_session_file(project.roots, project.host, call, project.spelled, "b.tex", "y"));

    EXPECT_EQ(project.engine.sent[0].path, "/v1/fs/write");
    EXPECT_EQ(project.engine.sent[0].body,
        (json { { "root", project.spelled }, { "rel_path", "a.tex" }, { "content", "x" } }));
    // Session writes use a different engine endpoint from ordinary writes.
    EXPECT_EQ(project.engine.sent[2].path, "/v1/fs/materialize");
    auto const events = project.host.events();
    // Only two events: the refused write emits none, and each successful write carries its own
    // reason.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload,
        (json { { "root", project.spelled }, { "reason", "project-write" }, { "paths", { "a.tex" } } }));
    EXPECT_EQ(events[1].payload,
        (json { { "root", project.spelled }, { "reason", "project-session-write" }, { "paths", { "b.tex" } } }));
}

TEST(ProjectSearch, maps_the_options_and_passes_the_reply_through)
{
    OpenProject project;
    // The reply holds an error member yet is still a successful result, passed through as is.
    json const reply { { "files", json::array() }, { "total_matches", 0 }, { "error", "bad pattern" } };
    project.engine.replies = { reply, reply };
    auto const call = project.engine.call();
    SearchOptions regex;
    regex.use_regex = true;
    EXPECT_EQ(*project_search(project.roots, call, project.spelled, "", std::nullopt), reply);
    EXPECT_EQ(*project_search(project.roots, call, project.spelled, "a(", regex), reply);
    // With no options all three flags are sent as false, and an empty query is still forwarded.
    EXPECT_EQ(project.engine.sent[0].body,
        (json { { "root", project.spelled }, { "query", "" }, { "case_sensitive", false }, { "whole_word", false },
            { "use_regex", false } }));
    EXPECT_EQ(project.engine.sent[1].body["use_regex"], true);
    EXPECT_EQ(project.engine.sent[1].timeout, engine_search_timeout);
}

TEST(ProjectFiles, never_call_the_engine_for_a_root_that_is_not_open)
{
    OpenProject project;
    auto const call = project.engine.call();
    // This folder exists inside the test folder but was never remembered as a root.
    auto const other = project.folder.make_dir("other").string();
    std::vector<Error> errors;
    errors.push_back(project_tree(project.roots, call, other).error());
    errors.push_back(project_read(project.roots, call, other, "a").error());
    errors.push_back(project_write(project.roots, project.host, call, other, "a", "").error());
    errors.push_back(project_write_session_file(project.roots, project.host, call, other, "a", "").error());
    errors.push_back(project_search(project.roots, call, other, "q", std::nullopt).error());
    for (auto const& error : errors)
        EXPECT_EQ(error.text, "project root is not open");
    // Checked after all five calls: each refusal happens before the engine or the views are
    // reached.
    EXPECT_TRUE(project.engine.sent.empty());
    EXPECT_TRUE(project.host.events().empty());
}
