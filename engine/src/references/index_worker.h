#pragma once
// Indexing jobs run here, one at a time on a thread of their own, so a request that queues one answers at once.
// Jobs an earlier engine left unfinished are queued again at start.
#include "references/store.h"
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace fenk::engine {

class IndexWorker {
public:
    explicit IndexWorker(ReferenceStore&);
    ~IndexWorker(); // Finishes the running job's current page, then stops; queued jobs stay queued in the database.

    void enqueue(std::string job_id);
    // Forgets the jobs waiting to start; the one running finishes or fails on its own.
    void drop_queued();
    // Runs the job on the calling thread, to its end.
    void run(std::string const& job_id);

private:
    void loop(std::stop_token);

    ReferenceStore& m_store;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<std::string> m_queue;
    std::jthread m_thread;
};

}
