// The assistant settings through the real engine: defaults, partial updates, and what survives a restart.
#include "running_engine.h"
#include <csignal>
#include <gtest/gtest.h>

using namespace fenk::engine::testing;
using namespace std::chrono_literals;
using nlohmann::json;

// The configuration is patched several times, with each reply checked, then read again after a
// clean restart.
TEST(AgentConfigRoutes, answers_the_whole_configuration_after_each_partial_update_and_keeps_it)
{
    TemporaryFolder const data("agent-config");
    {
        RunningEngine engine(data.path);
        // The defaults: codex, no model chosen for any provider, web access on.
        EXPECT_EQ(json_body(engine.renderer("GET", "/v1/agent/config")),
            R"({"provider":"codex","modelByProvider":{},"webAccessEnabled":true})"_json);

        // Each reply must be 200, carry the app origin in the CORS header and hold the full
        // configuration, not only the changed field.
        auto patch = [&](json const& body) {
            auto const reply = engine.renderer("PATCH", "/v1/agent/config", body);
            EXPECT_EQ(reply->status, 200) << reply->body;
            EXPECT_EQ(reply->get_header_value("Access-Control-Allow-Origin"), "fenk-app://localhost");
            return json_body(reply);
        };
        patch({ { "provider", "claude" } });
        patch({ { "modelByProvider", { { "claude", "scripted-claude" }, { "codex", "scripted-codex" } } } });
        // A null value removes just that provider's model and keeps the others; the provider set
        // by the earlier patch also stays.
        EXPECT_EQ(patch({ { "modelByProvider", { { "codex", nullptr } } } }),
            R"({"provider":"claude","modelByProvider":{"claude":"scripted-claude"},"webAccessEnabled":true})"_json);
        patch({ { "webAccessEnabled", false } });

        // The unknown provider rejects the whole patch: its webAccessEnabled true is not applied
        // either, as the false after the restart shows.
        auto const unknown = engine.renderer(
            "PATCH", "/v1/agent/config", json { { "provider", "gemini" }, { "webAccessEnabled", true } });
        EXPECT_EQ(unknown->status, 422);
        EXPECT_EQ(json_body(unknown)["detail"], "Unknown provider: gemini");
        // A string is refused even when it reads like a boolean; only JSON true or false is
        // accepted.
        auto const ill_typed = engine.renderer("PATCH", "/v1/agent/config", json { { "webAccessEnabled", "yes" } });
        EXPECT_EQ(ill_typed->status, 400);
        EXPECT_EQ(json_body(ill_typed)["detail"], "webAccessEnabled must be true or false");

        engine.process.signal(SIGTERM);
        // Exit status 0 after SIGTERM means a clean shutdown, so the configuration read after the
        // restart comes from what this engine stored.
        ASSERT_EQ(engine.process.wait(), 0);
    }
    RunningEngine restarted(data.path);
    EXPECT_EQ(json_body(restarted.renderer("GET", "/v1/agent/config")),
        R"({"provider":"claude","modelByProvider":{"claude":"scripted-claude"},"webAccessEnabled":false})"_json);
}
