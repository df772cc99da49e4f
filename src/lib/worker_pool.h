#pragma once
// A fixed set of threads running posted jobs in arrival order. The shell has two: one for command bodies and
// helper tasks, one for blocking file work.
#include <functional>
#include <mutex>
#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

namespace fenk {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool(); // Finishes queued jobs, then joins.
    WorkerPool(WorkerPool const&) = delete;
    WorkerPool& operator=(WorkerPool const&) = delete;

    void post(std::function<void()> job);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// The shell's pools, created on first use.
WorkerPool& worker_pool();
WorkerPool& blocking_pool();

}
