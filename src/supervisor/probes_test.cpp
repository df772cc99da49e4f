#include "supervisor/probes.h"
#include <gtest/gtest.h>

using namespace fenk;

TEST(EngineProbes, health_counts_only_an_explicit_false_as_warming)
{
    struct Case {
        EngineHttpOutcome outcome;
        HealthAnswer expected;
    };
    Case const cases[] = {
        { EngineHttpResponse { 200, R"({"ready":false})" }, { true, false } },
        { EngineHttpResponse { 200, R"({"ready":true})" }, { true, true } },
        { EngineHttpResponse { 200, R"({"status":"ok"})" }, { true, true } },
        { EngineHttpResponse { 200, R"({"ready":"no"})" }, { true, true } },
        { EngineHttpResponse { 200, "ok" }, { true, true } },
        { EngineHttpResponse { 200, R"({"ready":fa)", false }, { true, true } },
        { EngineHttpResponse { 503, R"({"ready":true})" }, { true, false } },
        { EngineHttpFailure::TimedOut, { false, false } },
        { EngineHttpFailure::Unreachable, { false, false } },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(health_answer(cases[i].outcome), cases[i].expected) << i;
}

TEST(EngineProbes, capabilities_name_why_the_token_check_failed)
{
    struct Case {
        EngineHttpOutcome outcome;
        std::optional<std::string> expected;
    };
    Case const cases[] = {
        { EngineHttpResponse { 200, "{}" }, std::nullopt },
        { EngineHttpResponse { 204, "" }, std::nullopt },
        { EngineHttpResponse { 401, "" }, "engine rejected the session token" },
        { EngineHttpResponse { 403, "" }, "engine rejected the session token" },
        { EngineHttpResponse { 500, "" }, "engine returned 500" },
        { EngineHttpFailure::TimedOut, "cannot reach the engine" },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(capabilities_failure(cases[i].outcome), cases[i].expected) << i;
}
