#include "lib/worker_pool.h"
#include "lib/log.h"
#include <exception>

namespace fenk {

WorkerPool::WorkerPool(std::size_t threads)
{
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void WorkerPool::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void WorkerPool::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        try {
            job();
        } catch (std::exception const& e) {
            log_error("fenk_desktop_lib", std::string("[runtime] task failed: ") + e.what());
        }
    }
}

WorkerPool& worker_pool()
{
    // Command bodies may wait on git or TeX for many seconds; enough threads that a few slow ones starve nobody.
    static WorkerPool pool(std::max(16u, std::thread::hardware_concurrency()));
    return pool;
}

WorkerPool& blocking_pool()
{
    static WorkerPool pool(8);
    return pool;
}

}
