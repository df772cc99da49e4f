#pragma once
// Indexing jobs run here, one at a time on a thread of their own, so a request that queues one answers at once:
// a paper's PDF, or a project's text files. Jobs an earlier engine left unfinished are queued again at start.
#include "db/erase_gate.h"
#include "references/store.h"
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace fenk::engine {

// Runs a project job to its end: the detail it completes with, or why it failed. `progress` sets the running
// job's detail; once `stopped` answers true the run ends early.
using ProjectJobRunner = std::function<Result<std::string>(
    Job const&, std::function<void(std::string const&)> const& progress, std::function<bool()> const& stopped)>;

class IndexWorker {
public:
    // Each job runs under a pass of `gate`: erasing everything cancels it between two pages or files.
    IndexWorker(ReferenceStore&, EraseGate&, ProjectJobRunner);
    ~IndexWorker(); // Finishes the running job's current page, then stops; queued jobs stay queued in the database.

    void enqueue(std::string job_id);
    // Forgets the jobs waiting to start; the one running finishes or fails on its own.
    void drop_queued();
    // Runs the job on the calling thread, to its end.
    void run(std::string const& job_id);

private:
    void loop(std::stop_token);

    void run_project(Job const&, EraseGate::Pass const&);

    ReferenceStore& m_store;
    EraseGate& m_gate;
    ProjectJobRunner m_run_project;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<std::string> m_queue;
    std::jthread m_thread;
};

}
