#include "agent_config/agent_config.h"
#include <gtest/gtest.h>

using namespace fenk::engine;
using nlohmann::json;

TEST(AgentConfigChanges, merges_models_key_by_key_and_replaces_the_other_members)
{
    AgentConfig const before { .provider = "codex",
        .model_by_provider = { { "codex", "gpt-x" }, { "claude", "sonnet" } },
        .web_access_enabled = true };
    struct Case {
        json body;
        json expected;
    };
    Case const cases[] = {
        { json::object(),
            R"({"provider":"codex","modelByProvider":{"codex":"gpt-x","claude":"sonnet"},"webAccessEnabled":true})"_json },
        { { { "provider", "claude" } },
            R"({"provider":"claude","modelByProvider":{"codex":"gpt-x","claude":"sonnet"},"webAccessEnabled":true})"_json },
        { { { "modelByProvider", { { "codex", " o4 " } } } },
            R"({"provider":"codex","modelByProvider":{"codex":" o4 ","claude":"sonnet"},"webAccessEnabled":true})"_json },
        { { { "modelByProvider", { { "claude", nullptr } } } },
            R"({"provider":"codex","modelByProvider":{"codex":"gpt-x"},"webAccessEnabled":true})"_json },
        { { { "modelByProvider", { { "codex", "  " }, { "gemini", "x" } } } },
            R"({"provider":"codex","modelByProvider":{"claude":"sonnet"},"webAccessEnabled":true})"_json },
        { { { "webAccessEnabled", false }, { "unknown", 1 } },
            R"({"provider":"codex","modelByProvider":{"codex":"gpt-x","claude":"sonnet"},"webAccessEnabled":false})"_json },
    };
    for (auto const& c : cases) {
        auto changes = decode_agent_config_changes(c.body);
        ASSERT_TRUE(changes) << c.body;
        EXPECT_EQ(agent_config_json(apply_changes(before, *changes)), c.expected) << c.body;
    }
}

TEST(AgentConfigChanges, refuses_a_bad_member_before_changing_anything)
{
    struct Case {
        json body;
        std::string text;
    };
    Case const cases[] = {
        { { { "provider", "gemini" } }, "Unknown provider: gemini" },
        { { { "provider", "Codex" } }, "Unknown provider: Codex" },
        { { { "provider", nullptr } }, "provider must be a text" },
        { { { "webAccessEnabled", "false" } }, "webAccessEnabled must be true or false" },
        { { { "webAccessEnabled", nullptr } }, "webAccessEnabled must be true or false" },
        { { { "modelByProvider", json::array() } }, "modelByProvider must be an object" },
        { { { "modelByProvider", { { "codex", 4 } } } }, "modelByProvider values must be texts or null" },
    };
    for (auto const& c : cases) {
        auto changes = decode_agent_config_changes(c.body);
        ASSERT_FALSE(changes) << c.body;
        EXPECT_EQ(changes.error().text, c.text);
    }
}
