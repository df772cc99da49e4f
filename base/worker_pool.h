#pragma once
// Threads running posted jobs in arrival order. The pool keeps `base` threads and, when a job arrives while every
// thread is busy, starts another, up to `limit`; threads beyond the base end after `idle_limit` without work. So a
// job that blocks (on a child process, a dialog, a lock, a slow peer) costs one thread, never the place of the jobs
// queued behind it, as long as the limit is far above any real backlog. With `grow_after`, a thread is started only
// once no job has been taken for that long: a burst of short jobs is run by the threads there are (hundreds of
// runnable threads would make every thread of the process, and the posting one first, wait for a turn on a core),
// and only jobs that block make the pool grow.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace fenk {

struct WorkerPoolSize {
    std::size_t base = 1;
    std::size_t limit = 256;
    std::chrono::milliseconds idle_limit = std::chrono::seconds(30);
    std::chrono::milliseconds grow_after { 0 }; // Zero: a job that finds no idle thread starts one at once.
    int nice = 0; // Above zero, the threads leave the cores to the process's other threads while those want them.
};

class WorkerPool {
public:
    // `on_failure` hears the text of an exception that escaped a job; the pool goes on.
    explicit WorkerPool(WorkerPoolSize, std::function<void(std::string const&)> on_failure = {});
    ~WorkerPool(); // Finishes queued jobs, then joins.
    WorkerPool(WorkerPool const&) = delete;
    WorkerPool& operator=(WorkerPool const&) = delete;

    void post(std::function<void()> job);
    std::size_t thread_count() const;

private:
    using Threads = std::list<std::thread>;
    void run(Threads::iterator self);
    void start_thread(std::unique_lock<std::mutex>&);
    void watch();

    WorkerPoolSize m_size;
    std::function<void(std::string const&)> m_on_failure;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::size_t m_idle = 0;
    std::size_t m_taken = 0; // Jobs taken so far, for the watcher to see whether the queue moves.
    std::condition_variable m_queued; // Wakes the watcher when a job finds no idle thread.
    std::thread m_watcher; // With `grow_after`: starts threads while the queue stands still.
    bool m_stopping = false;
    Threads m_threads;
    Threads m_finished; // ended by idleness, joined by the next post or the destructor
};

}
