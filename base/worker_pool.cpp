#include "base/worker_pool.h"
#include <exception>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace fenk {

WorkerPool::WorkerPool(WorkerPoolSize size, std::function<void(std::string const&)> on_failure)
    : m_size(size)
    , m_on_failure(std::move(on_failure))
{
    if (m_size.base == 0)
        m_size.base = 1;
    if (m_size.limit < m_size.base)
        m_size.limit = m_size.base;
    std::unique_lock lock(m_mutex);
    for (std::size_t i = 0; i < m_size.base; ++i)
        start_thread(lock);
    if (m_size.grow_after.count() > 0)
        m_watcher = std::thread([this] { watch(); });
}

WorkerPool::~WorkerPool()
{
    Threads threads;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // From here on no thread moves itself between the lists.
        threads.splice(threads.end(), m_threads);
        threads.splice(threads.end(), m_finished);
    }
    m_wake.notify_all();
    m_queued.notify_all();
    if (m_watcher.joinable())
        m_watcher.join();
    for (auto& thread : threads)
        thread.join();
}

void WorkerPool::start_thread(std::unique_lock<std::mutex>&)
{
    auto const self = m_threads.emplace(m_threads.end());
    try {
        // The new thread takes the mutex before it looks at `self`, so the assignment below is complete by then.
        *self = std::thread([this, self] { run(self); });
    } catch (std::system_error const&) {
        m_threads.erase(self); // No thread to spare: the queued job waits for a running one.
    }
}

void WorkerPool::post(std::function<void()> job)
{
    Threads finished;
    {
        std::unique_lock lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_jobs.size() > m_idle) {
            if (m_size.grow_after.count() == 0) {
                if (m_threads.size() < m_size.limit)
                    start_thread(lock);
            } else if (m_jobs.size() == m_idle + 1) {
                m_queued.notify_one(); // The first job to wait for a thread: the watcher starts timing.
            }
        }
        finished.swap(m_finished);
    }
    // Only an idle thread is woken: with every thread busy this costs no system call, so a poster never hands its
    // core to a woken thread while a burst is queued.
    m_wake.notify_one();
    for (auto& thread : finished)
        thread.join();
}

void WorkerPool::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_jobs.size() <= m_idle) {
            m_queued.wait(lock);
            continue;
        }
        auto const taken = m_taken;
        bool const moved = m_queued.wait_for(lock, m_size.grow_after, [&] { return m_stopping || m_taken != taken; });
        // Nothing taken for that long: every thread is held by a job that blocks, so another one runs the queue.
        if (!moved && m_jobs.size() > m_idle && m_threads.size() < m_size.limit)
            start_thread(lock);
    }
}

std::size_t WorkerPool::thread_count() const
{
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void WorkerPool::run(Threads::iterator self)
{
    if (m_size.nice > 0)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), m_size.nice); // This thread's alone, on Linux.
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_jobs.empty()) {
            if (m_stopping)
                return;
            ++m_idle;
            bool const spare = m_threads.size() > m_size.base;
            bool const woken = spare
                ? m_wake.wait_for(lock, m_size.idle_limit, [&] { return m_stopping || !m_jobs.empty(); })
                : (m_wake.wait(lock, [&] { return m_stopping || !m_jobs.empty(); }), true);
            --m_idle;
            if (!woken && !m_stopping && m_threads.size() > m_size.base) {
                m_finished.splice(m_finished.end(), m_threads, self);
                return;
            }
            continue;
        }
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_taken;
        lock.unlock();
        try {
            job();
        } catch (std::exception const& e) {
            if (m_on_failure)
                m_on_failure(e.what());
        } catch (...) {
            if (m_on_failure)
                m_on_failure("unknown exception");
        }
        job = nullptr; // What the job captured goes before the lock is taken again.
        lock.lock();
    }
}

}
