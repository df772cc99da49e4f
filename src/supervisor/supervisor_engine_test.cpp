// The supervisor with the real engine and its test faults, at scaled-down timings.
#include "base/child_process.h"
#include "commands/engine_commands.h"
#include "engine_fs/engine_request.h"
#include "host/fake/fake_host.h"
#include "lib/test_support/scoped_environment.h"
#include "lib/worker_pool.h"
#include "supervisor/launch.h"
#include "supervisor/probes.h"
#include "supervisor/supervisor.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>

using namespace fenk;
using namespace std::chrono_literals;

namespace {

std::filesystem::path make_temp_folder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "fenk-supervisor-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

// Quick probes and restarts; the limits that end an engine's chances stay far off, as a busy machine may take
// seconds to start or answer it.
SupervisorTimings fast_timings()
{
    SupervisorTimings timings;
    timings.warmup_limit = 60s;
    timings.first_probe_delay = 50ms;
    timings.longest_probe_delay = 200ms;
    timings.probe_timeout = 10s;
    timings.health_interval = 150ms;
    timings.external_probe_limit = 60s;
    timings.backoff_base = 50ms;
    timings.backoff_cap = 400ms;
    timings.first_stop_wait = 2s;
    timings.second_stop_wait = 200ms;
    return timings;
}

struct EngineFixture {
    std::filesystem::path folder = make_temp_folder();
    ScopedEnvironment environment;
    FakeHost host { AppPaths { .data_dir = folder / "data",
        .log_dir = {},
        .resources_dir = folder / "resources",
        .home_dir = {},
        .documents_dir = {} } };

    explicit EngineFixture(std::string const& fault = "")
    {
        environment.set("FENK_ENGINE_DATA_DIR", (folder / "engine-data").string());
        environment.set("FENK_ENGINE_TEST_FAULT", fault);
        for (auto name : { "FENK_ENGINE_URL", "FENK_ENGINE_TOKEN", "FENK_FS_TOKEN", "FENK_VALIDATE_ENGINE_AT_STARTUP",
                 "FENK_VALIDATE_TOKEN_AT_STARTUP" })
            environment.set(name, "");
    }
    ~EngineFixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::unique_ptr<Supervisor> supervisor(SupervisorTimings timings = fast_timings())
    {
        return std::make_unique<Supervisor>(host, SupervisorOptions { timings, FENK_ENGINE_PATH });
    }
    // The published statuses, "ready 2" or "failed 3: reason".
    std::vector<std::string> published() const
    {
        std::vector<std::string> out;
        for (auto const& event : host.events())
            if (event.event == "engine:status")
                out.push_back(event.payload["status"].get<std::string>() + " "
                    + std::to_string(event.payload["generation"].get<std::uint64_t>())
                    + (event.payload.contains("reason") ? ": " + event.payload["reason"].get<std::string>() : ""));
        return out;
    }
};

std::optional<EngineStatusEvent> wait_for_status(
    Supervisor& supervisor, std::string_view status, std::chrono::seconds limit = 120s)
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        auto current = supervisor.status();
        if (current && current->status == status)
            return current;
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

bool contains(std::vector<std::string> const& items, std::string const& item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

}

TEST(SupervisorWithEngine, launches_the_engine_serves_requests_and_stops_it)
{
    EngineFixture fixture;
    auto supervisor = fixture.supervisor();
    EXPECT_EQ(engine_connection(*supervisor), nullptr);
    supervisor->start();
    ASSERT_TRUE(wait_for_status(*supervisor, "ready")) << testing::PrintToString(fixture.published());
    EXPECT_EQ(fixture.published().front(), "starting 1");
    EXPECT_EQ(fixture.published().back(), "ready 1");

    auto const info = engine_connection(*supervisor);
    EXPECT_TRUE(info["baseUrl"].get<std::string>().starts_with("http://127.0.0.1:"));
    EXPECT_EQ(info["token"].get<std::string>().size(), 48u);
    EXPECT_EQ(info["state"], "ready");
    EXPECT_EQ(engine_state(*supervisor)["status"], "ready");

    auto const project = fixture.folder / "paper";
    std::filesystem::create_directories(project);
    auto authorised = authorize_project_root(*supervisor, project.string());
    EXPECT_TRUE(authorised) << authorised.error().text;
    auto missing = engine_request(
        *supervisor, "/v1/fs/read", { { "root", project.string() }, { "rel_path", "absent.tex" } }, 30s);
    EXPECT_FALSE(missing);

    auto const base_url = info["baseUrl"].get<std::string>();
    auto stopped = supervisor->shutdown();
    ASSERT_EQ(stopped.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(probe_health(base_url, 1s).reachable);
    EXPECT_EQ(engine_connection(*supervisor), nullptr);
    EXPECT_EQ(engine_state(*supervisor)["status"], "ready"); // The last publication stays.
}

TEST(SupervisorWithEngine, commands_waiting_for_the_engine_hold_back_neither_its_start_nor_each_other)
{
    EngineFixture fixture;
    auto supervisor = fixture.supervisor();
    auto const project = fixture.folder / "paper";
    std::filesystem::create_directories(project);
    // Queued on the shell's command pool before the supervisor has even started, as after a quick reopen.
    std::vector<std::future<Result<nlohmann::json>>> answers;
    for (int i = 0; i < 64; ++i) {
        auto answer = std::make_shared<std::promise<Result<nlohmann::json>>>();
        answers.push_back(answer->get_future());
        worker_pool().post([answer, &supervisor = *supervisor, root = project.string()] {
            answer->set_value(authorize_project_root(supervisor, root));
        });
    }
    supervisor->start();
    // Each command waits 20 s at most for a ready engine: readiness must not wait for them.
    for (auto& answer : answers) {
        auto const result = answer.get();
        EXPECT_TRUE(result) << result.error().text;
    }
    EXPECT_EQ(fixture.published().back(), "ready 1");
}

TEST(SupervisorWithEngine, an_engine_started_without_home_keeps_its_data_in_the_shells_folder)
{
    EngineFixture fixture;
    for (auto name : { "HOME", "XDG_DATA_HOME", "FENK_ENGINE_DATA_DIR" })
        fixture.environment.set(name, std::nullopt);
    auto supervisor = fixture.supervisor();
    supervisor->start();
    ASSERT_TRUE(wait_for_status(*supervisor, "ready")) << testing::PrintToString(fixture.published());
    EXPECT_TRUE(std::filesystem::exists(fixture.folder / "data" / "engine" / "engine.sqlite3"));
    // Several health checks later it is still the same engine, ready.
    std::this_thread::sleep_for(5 * fast_timings().health_interval);
    EXPECT_EQ(fixture.published().back(), "ready 1");
}

TEST(SupervisorWithEngine, runs_only_the_engine_bundled_under_the_resources_folder)
{
    EngineFixture bundled;
    std::filesystem::create_directories(bundled.folder / "resources" / "engine");
    std::filesystem::create_symlink(FENK_ENGINE_PATH, bundled.folder / "resources" / "engine" / "fenk-engine");
    auto supervisor = std::make_unique<Supervisor>(bundled.host, SupervisorOptions { fast_timings(), std::nullopt });
    supervisor->start();
    EXPECT_TRUE(wait_for_status(*supervisor, "ready")) << testing::PrintToString(bundled.published());

    // Nothing under <resources>/engine: no other engine is looked for.
    EngineFixture missing;
    std::filesystem::create_directories(missing.folder / "resources");
    auto without = std::make_unique<Supervisor>(missing.host, SupervisorOptions { fast_timings(), std::nullopt });
    without->start();
    auto failed = wait_for_status(*without, "failed");
    ASSERT_TRUE(failed) << testing::PrintToString(missing.published());
    EXPECT_EQ(failed->reason, "engine sidecar not bundled");
}

TEST(SupervisorWithEngine, a_slow_warm_up_is_published_as_warming)
{
    EngineFixture fixture("slow-warmup:600");
    auto supervisor = fixture.supervisor();
    supervisor->start();
    ASSERT_TRUE(wait_for_status(*supervisor, "ready")) << testing::PrintToString(fixture.published());
    EXPECT_TRUE(contains(fixture.published(), "warming 1")) << testing::PrintToString(fixture.published());
}

TEST(SupervisorWithEngine, gives_up_on_an_engine_that_refuses_its_token)
{
    EngineFixture fixture("reject-token");
    auto supervisor = fixture.supervisor();
    supervisor->start();
    auto failed = wait_for_status(*supervisor, "failed");
    ASSERT_TRUE(failed) << testing::PrintToString(fixture.published());
    EXPECT_EQ(failed->reason, "engine rejected the session token");
    EXPECT_EQ(failed->generation, 3u);
    EXPECT_EQ(engine_connection(*supervisor), nullptr);
    EXPECT_EQ(engine_restart(*supervisor), nullptr);
    EXPECT_TRUE(wait_for_status(*supervisor, "starting"));
}

TEST(SupervisorWithEngine, restarts_an_engine_that_keeps_crashing_then_gives_up)
{
    EngineFixture fixture("crash-after:800");
    auto supervisor = fixture.supervisor();
    supervisor->start();
    auto failed = wait_for_status(*supervisor, "failed", 180s);
    ASSERT_TRUE(failed) << testing::PrintToString(fixture.published());
    EXPECT_EQ(failed->reason, "engine crashed repeatedly (5 times in 3 min)");
    auto const published = fixture.published();
    EXPECT_TRUE(contains(published, "ready 1"));
    EXPECT_TRUE(contains(published, "restarting 1"));
    EXPECT_TRUE(contains(published, "ready 2"));
}

TEST(SupervisorWithEngine, an_engine_without_a_handshake_runs_out_of_warm_up_time)
{
    EngineFixture fixture("no-handshake");
    auto timings = fast_timings();
    timings.warmup_limit = 500ms;
    auto supervisor = fixture.supervisor(timings);
    supervisor->start();
    auto failed = wait_for_status(*supervisor, "failed");
    ASSERT_TRUE(failed) << testing::PrintToString(fixture.published());
    EXPECT_EQ(failed->reason, "engine never reported its port");
}

TEST(SupervisorWithEngine, shutdown_kills_an_engine_that_ignores_sigterm)
{
    EngineFixture fixture("ignore-sigterm");
    auto supervisor = fixture.supervisor();
    supervisor->start();
    ASSERT_TRUE(wait_for_status(*supervisor, "ready"));
    auto const base_url = engine_connection(*supervisor)["baseUrl"].get<std::string>();
    ASSERT_EQ(supervisor->shutdown().wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(probe_health(base_url, 1s).reachable);
}

TEST(SupervisorWithEngine, an_attached_engine_comes_back_after_an_outage)
{
    EngineFixture fixture;
    std::string const token(48, 'a'), fs_token(48, 'b');
    auto run_engine = [&](std::string const& port) {
        auto engine = ChildProcess::spawn({ .program = FENK_ENGINE_PATH,
            .arguments = {},
            .environment = environment_with(
                { { "FENK_ENGINE_PORT", port }, { "FENK_ENGINE_TOKEN", token }, { "FENK_FS_TOKEN", fs_token } }),
            .working_directory = std::nullopt,
            .stdin_mode = StdinMode::Null,
            .stdout_mode = OutputMode::Pipe,
            .stderr_mode = OutputMode::Inherit });
        EXPECT_TRUE(engine) << engine.error().text;
        // Read up to the handshake line for the port.
        std::string output;
        pollfd readable { engine->stdout_pipe().get(), POLLIN, 0 };
        while (output.find('\n') == std::string::npos && ::poll(&readable, 1, 60000) > 0) {
            char buffer[256];
            auto count = ::read(readable.fd, buffer, sizeof buffer);
            if (count <= 0)
                break;
            output.append(buffer, static_cast<std::size_t>(count));
        }
        auto const handshake = parse_handshake_line(output.substr(0, output.find('\n')));
        EXPECT_EQ(handshake.kind, HandshakeLine::Kind::Port) << output;
        // An attached engine counts as ready once it answers at all: let it finish warming up first.
        auto const base_url = "http://127.0.0.1:" + std::to_string(handshake.port);
        auto const deadline = std::chrono::steady_clock::now() + 60s;
        while (!probe_health(base_url, 10s).ready && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return std::pair(std::move(engine.value()), handshake.port);
    };
    auto [engine, port] = run_engine("0");
    fixture.environment.set("FENK_ENGINE_URL", "http://127.0.0.1:" + std::to_string(port) + "/");
    fixture.environment.set("FENK_ENGINE_TOKEN", token);
    fixture.environment.set("FENK_FS_TOKEN", fs_token);

    auto supervisor = fixture.supervisor();
    supervisor->start();
    ASSERT_TRUE(wait_for_status(*supervisor, "ready")) << testing::PrintToString(fixture.published());
    EXPECT_EQ(engine_connection(*supervisor)["baseUrl"], "http://127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(authorize_project_root(*supervisor, fixture.folder.string()));

    engine.kill_group(SIGKILL);
    engine.wait();
    auto reconnecting = wait_for_status(*supervisor, "failed");
    ASSERT_TRUE(reconnecting) << testing::PrintToString(fixture.published());
    EXPECT_FALSE(reconnecting->reason);

    auto [again, same_port] = run_engine(std::to_string(port));
    EXPECT_EQ(same_port, port);
    ASSERT_TRUE(wait_for_status(*supervisor, "ready")) << testing::PrintToString(fixture.published());
    EXPECT_TRUE(authorize_project_root(*supervisor, fixture.folder.string()));
    supervisor.reset();
    again.kill_group(SIGKILL);
}
