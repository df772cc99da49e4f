#pragma once
// Indexing jobs run here, one at a time on a thread of their own, so a request that queues one answers at once:
// a paper's PDF, or a project's text files. Jobs an earlier engine left queued are queued again at start; one it left
// running failed with it, as it may be what ended it, and is not run again.
#include "db/erase_gate.h"
#include "references/store.h"
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace fenk::engine {

// What a job the engine was running when it ended fails with at the next start.
inline constexpr char engine_stopped_during_job[] = "The engine stopped while this job ran";

// Runs a project job to its end: the detail it completes with, or why it failed. `progress` sets the running
// job's detail; once `stopped` answers true the run ends early.
using ProjectJobRunner = std::function<Result<std::string>(
    Job const&, std::function<void(std::string const&)> const& progress, std::function<bool()> const& stopped)>;

class IndexWorker {
public:
    // Each job runs under a pass of `gate`: erasing everything cancels it between two pages or files.
    IndexWorker(ReferenceStore&, EraseGate&, ProjectJobRunner);
    // Stops the running job at its next page or file, queued again for the next start; queued jobs stay queued in
    // the database.
    ~IndexWorker();

    void enqueue(std::string job_id);
    // Forgets the jobs waiting to start; the one running finishes or fails on its own.
    void drop_queued();
    // Runs the job on the calling thread, to its end.
    void run(std::string const& job_id);

private:
    void loop(std::stop_token);

    void run_project(Job const&, EraseGate::Pass const&);
    // The engine is stopping: the job running now is left for the next start.
    bool shutting_down() const { return m_thread.get_stop_token().stop_requested(); }

    ReferenceStore& m_store;
    EraseGate& m_gate;
    ProjectJobRunner m_run_project;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<std::string> m_queue;
    std::jthread m_thread;
};

}
