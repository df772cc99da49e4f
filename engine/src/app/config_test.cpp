#include "app/config.h"
#include <gtest/gtest.h>
#include <map>

using namespace fenk::engine;

static Environment environment(std::map<std::string, std::string> values)
{
    values.emplace("FENK_ENGINE_TOKEN", "token");
    values.emplace("HOME", "/home/someone");
    return [values](std::string_view name) -> std::optional<std::string> {
        auto const found = values.find(std::string(name));
        if (found == values.end())
            return std::nullopt;
        return found->second;
    };
}

TEST(ReadConfig, refuses_what_the_engine_must_not_run_with)
{
    struct Case {
        std::map<std::string, std::string> values;
        std::string error;
    };
    Case const cases[] = {
        { { { "FENK_ENGINE_HOST", "0.0.0.0" } }, "FENK_ENGINE_HOST must be 127.0.0.1" },
        { { { "FENK_ENGINE_HOST", "localhost" } }, "FENK_ENGINE_HOST must be 127.0.0.1" },
        { { { "FENK_ENGINE_PORT", "65536" } }, "FENK_ENGINE_PORT must be a whole number from 0 to 65535" },
        { { { "FENK_ENGINE_PORT", "-1" } }, "FENK_ENGINE_PORT must be a whole number from 0 to 65535" },
        { { { "FENK_ENGINE_PORT", "80x" } }, "FENK_ENGINE_PORT must be a whole number from 0 to 65535" },
        { { { "FENK_ENGINE_PORT", "" } }, "FENK_ENGINE_PORT must be a whole number from 0 to 65535" },
        { { { "FENK_ENGINE_TOKEN", "" } }, "FENK_ENGINE_TOKEN is not set" },
        { { { "FENK_ENGINE_NETWORK_TIMEOUT_MS", "0" } },
            "FENK_ENGINE_NETWORK_TIMEOUT_MS must be a whole number of milliseconds above 0" },
        { { { "FENK_ENGINE_TEST_FAULT", "crash-after:soon" } },
            "FENK_ENGINE_TEST_FAULT must be no-handshake, slow-warmup:<ms>, reject-token, crash-after:<ms> or "
            "ignore-sigterm" },
    };
    for (auto const& c : cases) {
        auto const config = read_config(environment(c.values));
        ASSERT_FALSE(config) << c.error;
        EXPECT_EQ(config.error().text, c.error);
    }
}

TEST(ReadConfig, reads_the_defaults_and_the_engine_switches)
{
    auto const plain = read_config(environment({}));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->host, "127.0.0.1");
    EXPECT_EQ(plain->port, 0);
    EXPECT_EQ(plain->data_dir, "/home/someone/.local/share/com.fenk.desktop/engine");
    EXPECT_FALSE(plain->network_catalogs);
    EXPECT_EQ(plain->crossref_url, "https://api.crossref.org");
    EXPECT_EQ(plain->network_timeout, std::chrono::milliseconds(10000));
    EXPECT_EQ(plain->fault, Fault::None);

    auto const set = read_config(environment(
        { { "FENK_ENGINE_PORT", "8765" }, { "FENK_ENABLE_NETWORK_CATALOGS", "1" }, { "XDG_DATA_HOME", "/data" },
            { "FENK_ENGINE_ALLOWED_ORIGINS", "http://localhost:5173, *,http://127.0.0.1:4173" },
            { "FENK_ENGINE_TEST_FAULT", "slow-warmup:1500" }, { "FENK_ENGINE_CROSSREF_URL", "http://127.0.0.1:9/cr//" },
            { "FENK_ENGINE_NETWORK_TIMEOUT_MS", "250" } }));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->port, 8765);
    EXPECT_TRUE(set->network_catalogs);
    EXPECT_EQ(set->crossref_url, "http://127.0.0.1:9/cr");
    EXPECT_EQ(set->network_timeout, std::chrono::milliseconds(250));
    EXPECT_EQ(set->data_dir, "/data/com.fenk.desktop/engine");
    EXPECT_EQ(set->extra_origins, (std::vector<std::string> { "http://localhost:5173", "http://127.0.0.1:4173" }));
    EXPECT_EQ(set->fault, Fault::SlowWarmup);
    EXPECT_EQ(set->fault_delay, std::chrono::milliseconds(1500));
}
