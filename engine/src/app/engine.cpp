#include "app/engine.h"
#include "app/areas.h"
#include "app/data_lock.h"
#include "app/health_routes.h"
#include "fs/temporary_files.h"
#include "http/server.h"
#include "log/log.h"
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <future>
#include <malloc.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace fenk::engine {

namespace {

using namespace std::chrono_literals;

// Raised once; shared with detached watcher threads, which may outlive `run_engine`.
class StopFlag {
public:
    void raise(std::string reason)
    {
        std::lock_guard lock(m_mutex);
        if (m_reason.empty())
            m_reason = std::move(reason);
        m_raised.notify_all();
    }
    std::string wait()
    {
        std::unique_lock lock(m_mutex);
        m_raised.wait(lock, [&] { return !m_reason.empty(); });
        return m_reason;
    }
    // True when raised within `timeout`.
    bool wait_for(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_raised.wait_for(lock, timeout, [&] { return !m_reason.empty(); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_raised;
    std::string m_reason;
};

// In the background, so a large project does not hold back readiness; the sweep touches only files that an earlier
// run left, never one being written now.
void remove_temporary_files_left_by_earlier_runs(AuthorisedRoots& roots)
{
    auto folders = roots.granted(RootKind::Project);
    for (auto& store : roots.granted(RootKind::PdfStore))
        folders.push_back(std::move(store));
    std::thread([folders = std::move(folders), before = roots.loaded_at()] {
        for (auto const& folder : folders) {
            if (auto const removed = remove_left_temporary_files(folder, before))
                log_line("[engine] removed " + std::to_string(removed) + " temporary files left in " + folder.string());
        }
    }).detach();
}

// A connection costs a descriptor while it waits for its request, whoever opened it: the engine raises its soft
// limit (often 1024, kept low for programs that still use select()) toward the hard one.
void raise_descriptor_limit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1u << 16);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// A block of a MiB or more is mapped on its own and unmapped when freed. Otherwise the allocator raises that bound
// to the largest block freed so far, and keeps the memory of every large answer and body in the arena of the thread
// that freed it: after a few large replies on many threads, gigabytes the engine no longer uses.
void return_large_blocks()
{
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

sigset_t stop_signals(Fault fault)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    if (fault != Fault::IgnoreSigterm)
        sigaddset(&signals, SIGTERM);
    return signals;
}

// Signals are taken by one thread with sigtimedwait, so no handler runs at an unsafe moment. The same thread notices
// a dead parent: PR_SET_PDEATHSIG would fire when the shell's spawning thread ends, not the shell.
void watch_signals_and_parent(std::shared_ptr<StopFlag> stop, sigset_t signals, pid_t parent)
{
    std::thread([stop, signals, parent] {
        timespec const second { 1, 0 };
        while (true) {
            int const signal = ::sigtimedwait(&signals, nullptr, &second);
            if (signal == SIGTERM || signal == SIGINT) {
                stop->raise(signal == SIGTERM ? "SIGTERM" : "SIGINT");
                return;
            }
            if (::getppid() != parent) {
                stop->raise("the parent process ended");
                return;
            }
        }
    }).detach();
}

void crash_later(std::chrono::milliseconds delay)
{
    std::thread([delay] {
        std::this_thread::sleep_for(delay);
        log_line("[engine] test fault: crashing now");
        std::_Exit(crash_exit_code);
    }).detach();
}

}

int run_engine(EngineConfig const& config)
{
    // Before any thread exists, so every thread inherits the mask and only the watcher takes these signals.
    auto const signals = stop_signals(config.fault);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (config.fault == Fault::IgnoreSigterm)
        std::signal(SIGTERM, SIG_IGN);
    auto const parent = ::getppid();
    raise_descriptor_limit();
    return_large_blocks();

    auto lock = DataFolderLock::acquire(config.data_dir, 5s);
    if (!lock) {
        log_line("[engine] " + lock.error().text);
        return 1;
    }

    HttpService service(AccessSettings {
        .session_token = config.session_token,
        .fs_token = config.fs_token,
        .extra_origins = config.extra_origins,
        .reject_every_token = config.fault == Fault::RejectToken,
    });
    auto warming_routes = std::make_shared<Router>();
    register_health_routes(*warming_routes, service, config);
    service.serve_while_warming(warming_routes);

    auto server = HttpServer::listen(config.host, config.port, service, log_line);
    if (!server) {
        log_line("[engine] " + server.error().text);
        return 1;
    }
    if (config.fault != Fault::NoHandshake)
        print_handshake((*server)->port());
    log_line("[engine] listening on " + config.host + ":" + std::to_string((*server)->port()));

    auto stop = std::make_shared<StopFlag>();
    watch_signals_and_parent(stop, signals, parent);
    std::promise<void> served;
    auto finished = served.get_future();
    std::thread serving([&] {
        (*server)->run();
        served.set_value();
    });

    int exit_code = 0;
    std::optional<Areas> areas;
    if (config.fault == Fault::SlowWarmup) {
        log_line("[engine] test fault: warming up slowly");
        stop->wait_for(config.fault_delay);
    }
    if (!stop->wait_for(0ms)) {
        auto opened = open_areas(config, (*server)->port());
        if (!opened) {
            log_line("[engine] warm-up failed: " + opened.error().text);
            stop->raise("warm-up failed");
            exit_code = 1;
        } else {
            areas = std::move(*opened);
            auto routes = std::make_shared<Router>();
            register_health_routes(*routes, service, config, areas->venue_count);
            register_area_routes(*routes, *areas);
            service.enter_ready(std::move(routes));
            log_line("[engine] ready");
            start_after_ready(*areas);
            // Counted from readiness, so a slow machine still shows the supervisor a ready engine before it dies.
            if (config.fault == Fault::CrashAfter)
                crash_later(config.fault_delay);
            remove_temporary_files_left_by_earlier_runs(*areas->roots);
        }
    }

    log_line("[engine] stopping: " + stop->wait());
    // Running turns write their last event and end, so their connections do not hold the server open.
    if (areas)
        areas->agent->sessions.shut_down();
    (*server)->stop();
    // A handler that does not finish in time is abandoned: the database survives that as it survives SIGKILL.
    if (finished.wait_for(2s) != std::future_status::ready) {
        log_line("[engine] requests still running at exit; leaving them");
        std::_Exit(exit_code);
    }
    serving.join();
    return exit_code;
}

}
