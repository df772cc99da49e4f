#include "app/app.h"
#include "commands/dispatcher.h"
#include "commands/tool_relay.h"
#include "config/app_config.h"
#include "dropped/dropped_paths.h"
#include "host/app_paths.h"
#include "host/host.h"
#include "host/quit_guard.h"
#include "latex/build_processes.h"
#include "latex/tectonic_warmup.h"
#include "lib/log.h"
#include "lib/worker_pool.h"
#include "menu/app_menu.h"
#include "project/file_watch.h"
#include "project/project_roots.h"
#include "supervisor/supervisor.h"
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <thread>

namespace fenk {

namespace {

constexpr char const* log_target = "fenk_desktop_lib";

// Builds the context on a thread of its own with an 8 MiB stack; the caller waits for it.
Result<AppContext> build_context_on_large_stack()
{
    struct Job {
        std::optional<Result<AppContext>> result;
    } job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_thread_stack);
    pthread_t thread;
    auto body = [](void* data) -> void* {
        auto* job = static_cast<Job*>(data);
        try {
            job->result.emplace(build_app_context());
        } catch (std::exception const& e) {
            job->result.emplace(Error { e.what() });
        }
        return nullptr;
    };
    int const created = pthread_create(&thread, &attributes, body, &job);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        std::abort();
    }
    pthread_join(thread, nullptr);
    if (!job.result)
        return Error { "the context thread ended without a result" };
    return std::move(*job.result);
}

// Waits for the engine to stop, but never longer than the exit bound; the outcome is not looked at.
void shutdown_on_exit(std::shared_ptr<Supervisor> supervisor)
{
    if (!supervisor)
        return;
    await_within([supervisor = std::move(supervisor)] { return supervisor->shutdown(); }, exit_bound);
}

}

void await_within(std::function<std::shared_future<void>()> stop, std::chrono::steady_clock::duration bound)
{
    auto const deadline = std::chrono::steady_clock::now() + bound;
    auto finished = std::make_shared<std::promise<void>>();
    auto waited = finished->get_future();
    auto work = [finished, deadline](std::function<std::shared_future<void>()> request) {
        request().wait_until(deadline);
        request = nullptr; // Let go of what it holds before the caller goes on, so nothing is destroyed on this thread.
        finished->set_value();
    };
    try {
        std::thread(work, stop).detach();
    } catch (std::system_error const&) {
        work(std::move(stop)); // No thread to spare: ask here.
    }
    waited.wait_until(deadline);
}

Result<void> setup_app(Host& host, ManagedState& state, std::optional<HostToolsAddress> host_tools)
{
    auto menu = build_app_menu();
    if (!menu)
        return menu.error();
    if (auto set = host.set_menu(menu.value()); !set)
        return set.error();

    state.manage(ProjectRoots::load(host.paths().data_dir));
    state.manage(std::make_shared<DroppedPaths>());
    state.manage(std::make_shared<QuitGuard>());
    // Another program's change to an open file, announced as the app's own changes are.
    if (auto watch = FileWatch::start([&host](std::string const& root, std::vector<std::string> const& paths) {
            emit_project_changed(host, root, "disk-change", paths);
        }))
        state.manage(std::move(*watch));
    else
        log_error(log_target, "[project] " + watch.error().text);
    auto supervisor = std::make_shared<Supervisor>(host, SupervisorOptions { .host_tools = std::move(host_tools) });
    state.manage(supervisor);
    supervisor->start();
    spawn_tectonic_warmup(host);
    return {};
}

int run(int argc, char** argv)
{
    end_running_builds_on_fatal_signals();
    auto context = build_context_on_large_stack();
    if (!context) {
        std::fprintf(stderr, "building the application context failed: %s\n", context.error().text.c_str());
        return context_failure_exit_status;
    }

    auto const identifier = context.value().config.identifier;
    auto created = create_host(std::move(context.value()), argc, argv);
    if (!created) {
        std::fprintf(stderr, "building the application failed: %s\n", created.error().text.c_str());
        return 1;
    }
    auto& host = *created.value();

    ManagedState state;
    Dispatcher dispatcher(
        host, state, command_table(), [](std::function<void()> job) { worker_pool().post(std::move(job)); });

    // After the dispatcher, so it stops first: no request reaches a dispatcher that is gone.
    std::unique_ptr<ToolRelay> relay;
    host.on_ready = [&] {
        std::optional<HostToolsAddress> host_tools;
        if (auto folder = runtime_folder(identifier); !folder) {
            log_error(log_target, "[tools] no runtime folder for the assistant's tools: " + folder.error().text);
        } else if (auto started = ToolRelay::start(
                       *folder, identifier, [&](Invocation invocation) { dispatcher.dispatch(std::move(invocation)); });
                   !started) {
            log_error(log_target, "[tools] " + started.error().text);
        } else {
            relay = std::move(*started);
            host_tools = HostToolsAddress { relay->socket(), relay->token() };
        }
        if (auto setup = setup_app(host, state, std::move(host_tools)); !setup) {
            std::fprintf(stderr, "Failed to setup app: %s\n", setup.error().text.c_str());
            std::exit(1);
        }
        log_info(log_target, "[app] ready");
    };
    host.on_command = [&](Invocation invocation) { dispatcher.dispatch(std::move(invocation)); };
    host.on_menu = [&](std::string const& id) { handle_menu_event(host, id); };
    host.on_drop = [&](std::vector<std::filesystem::path> paths) {
        if (auto dropped = state.get<DroppedPaths>())
            dropped->record(paths);
    };
    host.on_quit_key = [&] {
        auto guard = state.get<QuitGuard>();
        return guard && guard->await_quit_key();
    };
    host.on_quit_key_missed = [&] {
        auto guard = state.get<QuitGuard>();
        return guard && guard->claim_quit();
    };
    host.on_quit_request = [&] {
        auto guard = state.get<QuitGuard>();
        return guard && guard->ask_page(host);
    };
    host.on_exit = [&] {
        end_running_builds();
        shutdown_on_exit(state.get<Supervisor>());
    };
    return host.run();
}

}
