/*
 * Drives SupervisorCore one message at a time and checks what it publishes, which effects it
 * requests and what its queries answer. Harness pairs the core with a FakeSupervisorEffects, whose
 * recorded statuses, actions, logs, launch plans and timers the tests compare as exact strings.
 * Its helpers build the usual message sequences from the core's current generation. Time passes
 * only when a test moves effects.clock, and a timer fires only when a test hands its message back
 * to handle, so each step of back-off, warm-up and health checking is explicit. The free functions
 * failure_message and backoff_ceiling, and the JSON form of the published types, are checked
 * directly at the end.
 */
#include "supervisor/fake_supervisor_effects.h"
#include "supervisor/supervisor_core.h"
#include <gtest/gtest.h>

using namespace fenk;
using namespace std::chrono_literals;
namespace m = supervisor_message;

namespace {

// The give-up status and the spawn-failure log both use this text when a start fails as not found,
// so the tests that expect it share one constant.
std::string const not_found_text = "engine binary/uv not found — is uv on PATH (dev) or the engine bundled (prod)?";

// Each test builds its own Harness, so generations start at 1 and the handed-out tokens start at
// token-1. Settings that Start reads, such as variables and files, are set before it.
struct Harness {
    FakeSupervisorEffects effects;
    SupervisorCore core { effects };

    // "starting 1", "failed 2: reason"
    std::vector<std::string> published() const
    {
        std::vector<std::string> out;
        // Lists every status published since the last clear, in order. The reason is appended only
        // when present, so a reconnecting "failed" with no reason reads as bare "failed 1".
        for (auto const& event : effects.statuses)
            out.push_back(
                event.status + " " + std::to_string(event.generation) + (event.reason ? ": " + *event.reason : ""));
        return out;
    }
    // Empties only the recorded statuses, actions and logs. Timers, plans and the core's own state
    // stay, so a test can isolate what the next messages cause.
    void clear()
    {
        effects.statuses.clear();
        effects.actions.clear();
        effects.logs.clear();
    }
    std::optional<EngineInfo> connection()
    {
        // The query's reply callback fills answer during handle. If the core does not answer, the
        // helper returns nullopt, which is how the tests see that no connection is published.
        std::optional<EngineInfo> answer;
        core.handle(m::Connection { [&](auto info) { answer = info; } });
        return answer;
    }
    std::optional<EngineEndpoint> fs_connection()
    {
        std::optional<EngineEndpoint> answer;
        core.handle(m::FsConnection { [&](auto endpoint) { answer = endpoint; } });
        return answer;
    }
    std::optional<EngineStatusEvent> status()
    {
        std::optional<EngineStatusEvent> answer;
        core.handle(m::Status { [&](auto event) { answer = event; } });
        return answer;
    }
    // Start (or restart) a launched engine and bring it to ready with port 51234.
    void launch_to_ready(bool restart = false)
    {
        core.handle(restart ? SupervisorMessage(m::Restart {}) : SupervisorMessage(m::Start {}));
        // This is read after the Start or Restart, because each launch moves to a new generation
        // and the following messages must carry it to count.
        auto const generation = core.generation();
        core.handle(m::Handshake { generation, 51234 });
        // The probe reports the engine answering and ready. With the default switches a token
        // validation follows, and only its success makes the engine ready.
        core.handle(m::ProbeResult { generation, 500ms, true, true });
        core.handle(m::ValidationResult { generation, std::nullopt });
    }
    // Reports the current process's exit. The code defaults to 1, and nullopt models an exit
    // without a code, which is logged as None.
    void crash(std::optional<std::int32_t> code = 1) { core.handle(m::Exited { core.generation(), code }); }
    // Delivers the back-off timer's message for the current generation, as if its pause had
    // elapsed.
    void restart_due() { core.handle(m::RestartDue { core.generation() }); }
};

using Strings = std::vector<std::string>;

}

// The core has nothing to publish before Start, so all three queries leave their answer empty.
TEST(SupervisorCore, queries_answer_nothing_before_the_first_publication)
{
    Harness h;
    EXPECT_FALSE(h.connection());
    EXPECT_FALSE(h.fs_connection());
    EXPECT_FALSE(h.status());
}

TEST(SupervisorCore, a_launch_publishes_starting_twice_then_becomes_ready_with_a_connection)
{
    Harness h;
    h.core.handle(m::Start {});
    EXPECT_EQ(h.published(), (Strings { "starting 1", "starting 1" }));
    // Start spawns generation 1 and arms the 60-second warm-up limit in that order, and publishes
    // no connection yet.
    EXPECT_EQ(h.effects.actions, (Strings { "spawn 1", "after 60000ms WarmupTimeout 1" }));
    EXPECT_FALSE(h.connection());
    EXPECT_EQ(h.status()->status, "starting");

    h.clear();
    h.core.handle(m::Handshake { 1, 51234 });
    h.core.handle(m::ProbeResult { 1, 500ms, true, true });
    EXPECT_EQ(h.effects.logs, (Strings { "INFO [engine] handshake: serving at http://127.0.0.1:51234" }));
    EXPECT_EQ(h.effects.actions,
        (Strings { "probe 1 http://127.0.0.1:51234 500", "validate 1 http://127.0.0.1:51234 token-1" }));
    EXPECT_EQ(h.core.state(), EngineState::Starting); // The token check runs first.

    // Only the token check's success publishes ready. The connection then carries the first token
    // and the file endpoint carries both, and the first health tick is armed 10 seconds out as
    // tick 1.
    h.core.handle(m::ValidationResult { 1, std::nullopt });
    EXPECT_EQ(h.published(), (Strings { "ready 1" }));
    EXPECT_EQ(h.connection(), (EngineInfo { "http://127.0.0.1:51234", "token-1", "ready" }));
    EXPECT_EQ(h.fs_connection(), (EngineEndpoint { "http://127.0.0.1:51234", "token-1", "token-2" }));
    EXPECT_EQ(h.effects.actions.back(), "after 10000ms HealthTick 1/1");
}

TEST(SupervisorCore, gives_the_engine_fresh_tokens_and_its_environment)
{
    Harness h;
    h.core.handle(m::Start {});
    ASSERT_EQ(h.effects.plans.size(), 1u);
    auto const& plan = h.effects.plans[0];
    EXPECT_EQ(plan.program, "/opt/fenk/fenk-engine");
    EXPECT_TRUE(plan.arguments.empty());
    // The launch plan's environment is an ordered list. The defaults bind loopback with port 0,
    // hand over the two fresh tokens and point the model paths under the resource folder.
    EnvironmentOverrides const expected {
        { "FENK_ENGINE_HOST", "127.0.0.1" },
        { "FENK_ENGINE_PORT", "0" },
        { "FENK_ENGINE_TOKEN", "token-1" },
        { "FENK_FS_TOKEN", "token-2" },
        { "FENK_ENABLE_NETWORK_CATALOGS", "1" },
        { "FENK_EMBEDDING_ONNX_PATH", "/res/models/embedding/multilingual-e5-large-int8.onnx" },
        { "FENK_DOCLAYOUT_ONNX_PATH", "/res/models/layout/pp_doclayout_l.onnx" },
    };
    EXPECT_EQ(plan.environment, expected);

    Harness own;
    // A value the user already set replaces the default in place and keeps its position, index 4.
    own.effects.variables["FENK_ENABLE_NETWORK_CATALOGS"] = "0";
    own.core.handle(m::Start {});
    EXPECT_EQ(own.effects.plans[0].environment[4],
        (std::pair<std::string, std::optional<std::string>>("FENK_ENABLE_NETWORK_CATALOGS", "0")));
}

TEST(SupervisorCore, fails_for_good_without_an_engine_to_launch)
{
    Harness missing;
    // With no files under the resource folder there is nothing to launch. The attempt fails at
    // once and arms no timer, so no restart follows.
    missing.effects.files.clear();
    missing.core.handle(m::Start {});
    EXPECT_EQ(missing.published(), (Strings { "starting 1", "failed 1: engine sidecar not bundled" }));
    EXPECT_TRUE(missing.effects.logs.at(0).starts_with("ERROR [engine] bundled engine missing under /res/engine"));
    EXPECT_EQ(missing.effects.logs.at(1), "ERROR [engine] entered failed state: engine sidecar not bundled");
    EXPECT_TRUE(missing.effects.timers.empty());

    Harness unresolved;
    // When the resource folder itself cannot be located, its error text is carried into the
    // failure reason.
    unresolved.effects.locations = Error { "no resources folder" };
    unresolved.core.handle(m::Start {});
    EXPECT_EQ(unresolved.published().back(), "failed 1: cannot resolve resource dir: no resources folder");
}

TEST(SupervisorCore, attaches_to_the_engine_the_environment_names)
{
    Harness h;
    // An engine named by URL and token is attached instead of spawned, and trailing slashes are
    // trimmed before the external probe.
    h.effects.variables = { { "FENK_ENGINE_URL", "http://127.0.0.1:8765//" }, { "FENK_ENGINE_TOKEN", "t" } };
    h.core.handle(m::Start {});
    EXPECT_EQ(h.effects.actions, (Strings { "external 1 http://127.0.0.1:8765 t" }));
    EXPECT_EQ(h.published(), (Strings { "starting 1", "starting 1" }));
    h.core.handle(m::ExternalProbeResult { 1, std::nullopt });
    EXPECT_EQ(h.published().back(), "ready 1");
    // No file-access token in the environment: the endpoint has none.
    EXPECT_EQ(h.fs_connection(), (EngineEndpoint { "http://127.0.0.1:8765", "t", std::nullopt }));

    h.clear();
    // An attached engine has nothing to relaunch, so Restart requests no action and the state
    // stays ready.
    h.core.handle(m::Restart {});
    EXPECT_TRUE(h.effects.actions.empty());
    EXPECT_EQ(h.core.state(), EngineState::Ready);

    Harness empty_token;
    // An empty token does not count as set, so the core spawns its own engine instead.
    empty_token.effects.variables = { { "FENK_ENGINE_URL", "http://127.0.0.1:8765" }, { "FENK_ENGINE_TOKEN", "" } };
    empty_token.core.handle(m::Start {});
    EXPECT_EQ(empty_token.effects.actions.at(0), "spawn 1");

    Harness refused;
    // An empty file-access token does not stop the attach. A failing external probe then gives up
    // at once with the probe's reason and no restart.
    refused.effects.variables
        = { { "FENK_ENGINE_URL", "http://localhost:9" }, { "FENK_ENGINE_TOKEN", "t" }, { "FENK_FS_TOKEN", "" } };
    refused.core.handle(m::Start {});
    refused.core.handle(m::ExternalProbeResult { 1, "engine did not become ready" });
    EXPECT_EQ(refused.published().back(), "failed 1: engine did not become ready");
}

TEST(SupervisorCore, refuses_to_attach_to_an_engine_on_another_machine)
{
    Harness h;
    // An address on the local network is rejected before any probe, and no endpoint is published.
    h.effects.variables = { { "FENK_ENGINE_URL", "http://192.168.1.20:8765/" }, { "FENK_ENGINE_TOKEN", "t" },
        { "FENK_FS_TOKEN", "f" } };
    h.core.handle(m::Start {});
    EXPECT_TRUE(h.effects.actions.empty()); // Not probed: a probe would carry nothing secret, but the next step would.
    EXPECT_EQ(h.published().back(),
        "failed 1: FENK_ENGINE_URL must be an address on this machine (127.0.0.0/8, [::1] or localhost): the engine's "
        "tokens are not sent elsewhere");
    EXPECT_EQ(h.fs_connection(), std::nullopt);
}

TEST(SupervisorCore, an_attached_engine_reconnects_and_comes_back_when_it_answers_again)
{
    Harness h;
    h.effects.variables
        = { { "FENK_ENGINE_URL", "http://127.0.0.1:8765" }, { "FENK_ENGINE_TOKEN", "t" }, { "FENK_FS_TOKEN", "f" } };
    h.core.handle(m::Start {});
    h.core.handle(m::ExternalProbeResult { 1, std::nullopt });
    h.clear();
    // Three silent health results in a row move an attached engine to reconnecting, published as a
    // reasonless "failed". The connection is withdrawn while ticks keep running.
    for (int i = 0; i < 3; ++i)
        h.core.handle(m::HealthResult { 1, 1, false, false });
    EXPECT_EQ(h.published(), (Strings { "failed 1" })); // reconnecting, without a reason
    EXPECT_EQ(h.core.state(), EngineState::Reconnecting);
    EXPECT_FALSE(h.connection());
    EXPECT_EQ(h.effects.actions.back(), "after 10000ms HealthTick 1/1");

    // Further silence while reconnecting publishes nothing new.
    h.core.handle(m::HealthResult { 1, 1, false, false });
    EXPECT_EQ(h.published().size(), 1u);
    // The tick still checks the same URL, and one full answer restores ready with both tokens.
    h.core.handle(m::HealthTick { 1, 1 });
    EXPECT_EQ(h.effects.actions.back(), "health 1 http://127.0.0.1:8765 tick 1");
    h.core.handle(m::HealthResult { 1, 1, true, true });
    EXPECT_EQ(h.published().back(), "ready 1");
    EXPECT_EQ(h.fs_connection(), (EngineEndpoint { "http://127.0.0.1:8765", "t", "f" }));
}

TEST(SupervisorCore, probes_until_ready_with_growing_pauses)
{
    Harness h;
    h.core.handle(m::Start {});
    h.core.handle(m::Handshake { 1, 4000 });
    h.clear();
    std::vector<std::chrono::milliseconds> pauses;
    auto delay = 500ms;
    for (int i = 0; i < 6; ++i) {
        h.core.handle(m::ProbeResult { 1, delay, i > 0, false }); // refused first, then "ready": false
        auto const& due = std::get<m::ProbeDue>(h.effects.timers.back().second);
        pauses.push_back(h.effects.timers.back().first);
        // Each ProbeDue carries the pause it used, which feeds the next result, so growth
        // compounds. 500 × 1.5 = 750, then 1125, then 1687.5 dropped to 1687, then 2530 capped at
        // 2000.
        delay = due.delay;
        h.core.handle(due);
    }
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds> { 750ms, 1125ms, 1687ms, 2000ms, 2000ms, 2000ms }));
    // Warming is published once for the whole run of unready probes.
    EXPECT_EQ(h.published(), (Strings { "warming 1" }));
    EXPECT_EQ(h.effects.actions.back(), "probe 1 http://127.0.0.1:4000 2000");
}

TEST(SupervisorCore, the_token_check_follows_the_environment_switches)
{
    struct Case {
        char const* variable;
        char const* value;
        bool validates;
    };
    // Either switch set to "0" skips the token check, so a ready probe goes straight to ready.
    // "false" is not read as off, and "1" keeps the check.
    Case const cases[] = {
        { "FENK_VALIDATE_TOKEN_AT_STARTUP", "0", false },
        { "FENK_VALIDATE_ENGINE_AT_STARTUP", "0", false },
        { "FENK_VALIDATE_TOKEN_AT_STARTUP", "false", true },
        { "FENK_VALIDATE_TOKEN_AT_STARTUP", "1", true },
    };
    for (auto const& c : cases) {
        Harness h;
        h.effects.variables[c.variable] = c.value;
        h.core.handle(m::Start {});
        h.core.handle(m::Handshake { 1, 4000 });
        h.core.handle(m::ProbeResult { 1, 500ms, true, true });
        EXPECT_EQ(h.core.state() == EngineState::Ready, !c.validates) << c.variable << "=" << c.value;
        EXPECT_EQ(h.effects.actions.back().starts_with("validate"), c.validates) << c.variable << "=" << c.value;
    }
}

TEST(SupervisorCore, the_warm_up_limit_ends_an_attempt_with_the_reason_of_how_far_it_got)
{
    Harness silent;
    silent.core.handle(m::Start {});
    // With no handshake, each warm-up limit ends the attempt and RestartDue starts the next
    // generation. The third attempt fails with a reason naming the stage it reached.
    silent.core.handle(m::WarmupTimeout { 1 });
    silent.core.handle(m::RestartDue { 1 });
    silent.core.handle(m::WarmupTimeout { 2 });
    silent.core.handle(m::RestartDue { 2 });
    silent.core.handle(m::WarmupTimeout { 3 });
    EXPECT_EQ(silent.published().back(), "failed 3: engine never reported its port");

    Harness slow;
    slow.core.handle(m::Start {});
    for (std::uint64_t generation = 1; generation <= 3; ++generation) {
        slow.core.handle(m::Handshake { generation, 4000 });
        slow.effects.clock += 61s; // The probe result comes after the deadline.
        // A probe result that arrives past the 60-second deadline ends the attempt even though the
        // engine answered, so three slow generations give the warm-up reason.
        slow.core.handle(m::ProbeResult { generation, 2000ms, true, false });
        slow.core.handle(m::RestartDue { generation });
    }
    EXPECT_EQ(slow.published().back(), "failed 3: engine kept failing to warm up — check the engine log");

    Harness ready;
    ready.launch_to_ready();
    // Once the engine is ready, a warm-up limit for the same generation is ignored.
    ready.core.handle(m::WarmupTimeout { 1 });
    EXPECT_EQ(ready.core.state(), EngineState::Ready);
}

TEST(SupervisorCore, restarts_with_a_growing_jittered_back_off_then_gives_up)
{
    Harness h;
    // The random unit scales each back-off pause. With 0.75 the pauses are 750ms and then 1500ms,
    // doubling per attempt.
    h.effects.unit = 0.75;
    h.core.handle(m::Start {});
    h.clear();
    h.crash(1);
    EXPECT_EQ(h.effects.logs, (Strings { "INFO [engine] process exited with code Some(1)" }));
    // The exited process is released before the restart timer is armed.
    EXPECT_EQ(h.effects.actions, (Strings { "release 1", "after 750ms RestartDue 1" }));
    h.restart_due();
    h.crash(1);
    EXPECT_EQ(h.effects.actions.back(), "after 1500ms RestartDue 2");
    h.restart_due();
    h.crash(1);
    // Three crashes without reaching ready exhaust the restarts. Each restart publishes
    // "restarting" under the old generation and "starting" twice under the new one.
    EXPECT_EQ(h.published(),
        (Strings { "restarting 1", "starting 2", "starting 2", "restarting 2", "starting 3", "starting 3",
            "restarting 3", "failed 3: engine crashed repeatedly (3 times in 3 min)" }));
    // The last status keeps the give-up reason, while the connection stays withdrawn.
    EXPECT_EQ(h.status()->reason, "engine crashed repeatedly (3 times in 3 min)");
    EXPECT_FALSE(h.connection());
}

TEST(SupervisorCore, a_start_that_keeps_failing_as_not_found_gives_up_with_its_text)
{
    Harness h;
    // Each queued SpawnFailure is used by one launch. Its flag marks the failure as not found,
    // which the give-up and the log turn into the user-facing text.
    for (int i = 0; i < 3; ++i)
        h.effects.spawn_outcomes.push_back(SpawnFailure { "No such file or directory (os error 2)", true });
    h.core.handle(m::Start {});
    h.restart_due();
    h.restart_due();
    EXPECT_EQ(h.published().back(), "failed 3: " + not_found_text);
    EXPECT_EQ(h.effects.logs.at(0), "ERROR [engine] failed to spawn: " + not_found_text);

    Harness denied;
    // A spawn failure not marked as not found logs its own error text and still schedules a
    // restart.
    denied.effects.spawn_outcomes.push_back(SpawnFailure { "Permission denied (os error 13)", false });
    denied.core.handle(m::Start {});
    EXPECT_EQ(denied.effects.logs.at(0),
        "ERROR [engine] failed to spawn: engine failed to launch: Permission denied (os error 13)");
    EXPECT_EQ(denied.core.state(), EngineState::Restarting);
}

TEST(SupervisorCore, token_refusals_give_up_and_leave_the_last_process_running)
{
    Harness h;
    h.core.handle(m::Start {});
    for (std::uint64_t generation = 1; generation <= 3; ++generation) {
        h.core.handle(m::Handshake { generation, 4000 });
        h.core.handle(m::ProbeResult { generation, 500ms, true, true });
        // A refused token ends the attempt like a crash, and the third refusal gives up with that
        // reason.
        h.core.handle(m::ValidationResult { generation, "engine rejected the session token" });
        if (generation < 3)
            h.restart_due();
    }
    EXPECT_EQ(h.published().back(), "failed 3: engine rejected the session token");
    // The refused process is not stopped on give-up, so no stop for generation 3 appears.
    EXPECT_EQ(std::count(h.effects.actions.begin(), h.effects.actions.end(), "stop 3"), 0);

    // Its own exit later goes through the policy again.
    h.crash(0);
    // The refusals count in the crash history, so this exit is the fourth one within the window.
    EXPECT_EQ(h.published().back(), "failed 3: engine crashed repeatedly (4 times in 3 min)");
}

TEST(SupervisorCore, five_crashes_within_the_window_give_up_even_with_ready_periods_between)
{
    Harness h;
    h.launch_to_ready();
    // Reaching ready between crashes resets the per-attempt limit, so only the window count can
    // give up. Crashes 30 seconds apart keep all five within three minutes.
    for (int i = 0; i < 4; ++i) {
        h.crash(1);
        h.restart_due();
        h.core.handle(m::Handshake { h.core.generation(), 4000 });
        h.core.handle(m::ProbeResult { h.core.generation(), 500ms, true, true });
        h.core.handle(m::ValidationResult { h.core.generation(), std::nullopt });
        h.effects.clock += 30s;
    }
    EXPECT_EQ(h.core.state(), EngineState::Ready);
    h.crash(1);
    EXPECT_EQ(h.published().back(), "failed 5: engine crashed repeatedly (5 times in 3 min)");

    Harness spread;
    spread.launch_to_ready();
    for (int i = 0; i < 5; ++i) {
        // The crashes fall at 50, 100, 150, 200 and 250 seconds. At the last one, the 50-second
        // crash lies outside the 180-second window, so four remain and the engine recovers.
        spread.effects.clock += 50s; // Older crashes leave the window.
        spread.crash(1);
        spread.restart_due();
        spread.core.handle(m::Handshake { spread.core.generation(), 4000 });
        spread.core.handle(m::ProbeResult { spread.core.generation(), 500ms, true, true });
        spread.core.handle(m::ValidationResult { spread.core.generation(), std::nullopt });
    }
    EXPECT_EQ(spread.core.state(), EngineState::Ready);
}

TEST(SupervisorCore, the_users_restart_clears_the_counters_and_launches_at_once)
{
    Harness h;
    h.core.handle(m::Start {});
    h.crash();
    h.restart_due();
    h.crash();
    h.restart_due();
    h.crash();
    ASSERT_EQ(h.core.state(), EngineState::Failed);
    h.clear();
    // A user Restart from failed launches generation 4 at once, with no back-off timer.
    h.core.handle(m::Restart {});
    EXPECT_EQ(h.published(), (Strings { "starting 4", "starting 4" }));
    h.crash();
    EXPECT_EQ(h.core.state(), EngineState::Restarting);
    // The attempt counter was cleared, so the next crash waits the first back-off pause again,
    // 500ms with the default random unit.
    EXPECT_EQ(h.effects.actions.back(), "after 500ms RestartDue 4");

    // A restart while a process runs stops that one first, without waiting.
    Harness running;
    running.launch_to_ready();
    running.clear();
    running.core.handle(m::Restart {});
    // The running process is stopped and released before the new spawn, without waiting for its
    // exit.
    EXPECT_EQ(running.effects.actions, (Strings { "stop 1", "release 1", "spawn 2", "after 60000ms WarmupTimeout 2" }));
    // The old process's exit arrives later under generation 1. It is logged as superseded and
    // leaves the new attempt unchanged.
    running.core.handle(m::Exited { 1, -9 });
    EXPECT_EQ(
        running.effects.logs.back(), "INFO [engine] superseded process (gen 1) exited with code Some(-9); ignored");
    EXPECT_EQ(running.core.state(), EngineState::Starting);
}

TEST(SupervisorCore, ignores_messages_about_a_replaced_engine)
{
    // Each message below names generation 1 while generation 2 runs. None may request an action,
    // publish, or withdraw the connection.
    SupervisorMessage const stale[] = {
        m::Handshake { 1, 9999 },
        m::ProbeResult { 1, 500ms, true, false },
        m::ValidationResult { 1, "engine rejected the session token" },
        m::WarmupTimeout { 1 },
        m::HealthResult { 1, 1, false, false },
        m::HealthTick { 1, 1 },
        m::RestartDue { 1 },
        m::ProbeDue { 1, 750ms },
    };
    for (auto const& message : stale) {
        Harness h;
        h.launch_to_ready();
        // Both launches report port 51234, so the base_url check confirms only that the connection
        // stayed published, not which generation owns it.
        h.launch_to_ready(true);
        h.clear();
        h.core.handle(message);
        EXPECT_TRUE(h.effects.actions.empty()) << message.index();
        EXPECT_TRUE(h.effects.statuses.empty()) << message.index();
        EXPECT_EQ(h.connection()->base_url, "http://127.0.0.1:51234");
    }
}

TEST(SupervisorCore, health_checks_move_between_ready_degraded_and_restarting)
{
    Harness h;
    h.launch_to_ready();
    h.clear();
    h.core.handle(m::HealthTick { 1, 1 });
    EXPECT_EQ(h.effects.actions, (Strings { "health 1 http://127.0.0.1:51234 tick 1" }));

    // The two booleans are answered and ready, going by the cases here. A false, false result
    // counts as one silent check.
    h.core.handle(m::HealthResult { 1, 1, false, false });
    h.core.handle(m::HealthResult { 1, 1, false, false });
    h.core.handle(m::HealthResult { 1, 1, true, true });
    h.core.handle(m::HealthResult { 1, 1, false, false });
    h.core.handle(m::HealthResult { 1, 1, false, false });
    EXPECT_EQ(h.core.state(), EngineState::Ready); // The answer between reset the count.
    EXPECT_TRUE(h.published().empty());

    // An answer that is not ready drops to warming and withdraws the connection until a ready
    // answer comes.
    h.core.handle(m::HealthResult { 1, 1, true, false });
    EXPECT_EQ(h.published(), (Strings { "warming 1" }));
    EXPECT_FALSE(h.connection());
    h.core.handle(m::HealthResult { 1, 1, true, true });
    EXPECT_EQ(h.published().back(), "ready 1");
    EXPECT_EQ(h.connection(), (EngineInfo { "http://127.0.0.1:51234", "token-1", "ready" }));

    h.clear();
    // Three silent checks on a launched engine restart it with the first back-off pause, instead
    // of reconnecting.
    for (int i = 0; i < 3; ++i)
        h.core.handle(m::HealthResult { 1, 1, false, false });
    EXPECT_EQ(h.published(), (Strings { "restarting 1" }));
    EXPECT_EQ(h.effects.actions.back(), "after 500ms RestartDue 1"); // and no further tick
}

TEST(SupervisorCore, shutdown_stops_the_process_within_its_bounds_and_publishes_nothing)
{
    struct Case {
        std::deque<bool> exit_waits;
        Strings actions;
    };
    // exit_waits supplies each wait's outcome in order. An exit within the first 5-second wait
    // ends at once; otherwise a second stop gets a 500ms wait, and the process is released either
    // way.
    Case const cases[] = {
        { { true }, { "stop 1", "wait 1 5000ms", "release 1" } },
        { { false, false }, { "stop 1", "wait 1 5000ms", "stop 1", "wait 1 500ms", "release 1" } },
    };
    for (auto const& c : cases) {
        Harness h;
        h.launch_to_ready();
        h.clear();
        h.effects.exit_waits = c.exit_waits;
        bool replied = false;
        // The reply runs during handle, so replied is already true on return.
        h.core.handle(m::Shutdown { [&] { replied = true; } });
        EXPECT_TRUE(replied);
        EXPECT_EQ(h.effects.actions, c.actions);
        EXPECT_TRUE(h.effects.statuses.empty());
        EXPECT_EQ(h.core.state(), EngineState::Idle);
        EXPECT_FALSE(h.connection());
        // Shutdown publishes nothing, so the last published status still reads ready although the
        // state is idle.
        EXPECT_EQ(h.status()->status, "ready");

        // An exit after shutdown is only logged. The core stays idle and does not restart.
        h.crash(std::nullopt);
        EXPECT_EQ(h.effects.logs.back(), "INFO [engine] process exited with code None");
        EXPECT_EQ(h.core.state(), EngineState::Idle);
    }
}

TEST(SupervisorCore, failure_message_names_the_cause_users_can_act_on)
{
    struct Case {
        char const* reason;
        std::string expected;
    };
    // Not-found reasons map to the fixed advice text, and the specific reasons listed pass
    // through. Any other reason becomes the repeated-crash text with the count passed in.
    Case const cases[] = {
        { "spawn: ENOENT", not_found_text },
        { "engine never reported its port", "engine never reported its port" },
        { "engine rejected the session token", "engine rejected the session token" },
        { "cannot reach the engine", "cannot reach the engine" },
        { "engine MCP bridge broke", "engine MCP bridge broke" },
        { "engine kept failing to warm up — check the engine log",
            "engine kept failing to warm up — check the engine log" },
        { "engine crashed (exit -11)", "engine crashed repeatedly (4 times in 3 min)" },
        { "engine returned 500", "engine crashed repeatedly (4 times in 3 min)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(failure_message(4, c.reason), c.expected) << c.reason;
}

TEST(SupervisorCore, back_off_doubles_up_to_its_cap)
{
    struct Case {
        std::uint32_t attempt;
        std::chrono::milliseconds expected;
    };
    // A base of 1000ms doubles per attempt: 16000 at attempt 4, and 32000 at attempt 5, capped to
    // 30000. Attempts of 64 and four billion would overflow the power yet still give the cap.
    Case const cases[]
        = { { 0, 1000ms }, { 1, 2000ms }, { 4, 16000ms }, { 5, 30000ms }, { 64, 30000ms }, { 4000000000u, 30000ms } };
    for (auto const& c : cases)
        EXPECT_EQ(backoff_ceiling(c.attempt, 1000ms, 30000ms), c.expected) << c.attempt;
}

TEST(EngineStatusEvent, leaves_out_an_absent_reason)
{
    // An absent reason is left out of the JSON rather than written as null. EngineInfo writes its
    // base URL under the key baseUrl.
    auto const ready = nlohmann::json(EngineStatusEvent { "ready", 3, std::nullopt });
    EXPECT_EQ(ready, (nlohmann::json { { "status", "ready" }, { "generation", 3 } }));
    EXPECT_FALSE(ready.contains("reason"));
    auto const failed = nlohmann::json(EngineStatusEvent { "failed", 2, "engine sidecar not bundled" });
    EXPECT_EQ(failed["reason"], "engine sidecar not bundled");
    EXPECT_EQ(nlohmann::json(EngineInfo { "http://127.0.0.1:1", "t", "ready" }),
        (nlohmann::json { { "baseUrl", "http://127.0.0.1:1" }, { "token", "t" }, { "state", "ready" } }));
}
