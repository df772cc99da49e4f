#pragma once
// A mutex that hands itself over in the order it was asked for. std::mutex lets a thread that unlocks and locks
// again at once (a long import written in batches) take it back before a waiting request ever wakes up.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace fenk::engine {

class FairMutex {
public:
    void lock()
    {
        std::unique_lock guard(m_mutex);
        auto const ticket = m_next++;
        m_turn.wait(guard, [&] { return m_serving == ticket; });
    }
    bool try_lock()
    {
        std::lock_guard guard(m_mutex);
        if (m_serving != m_next)
            return false;
        ++m_next;
        return true;
    }
    void unlock()
    {
        {
            std::lock_guard guard(m_mutex);
            ++m_serving;
        }
        m_turn.notify_all();
    }
    // Threads holding or waiting for it.
    std::uint64_t queued()
    {
        std::lock_guard guard(m_mutex);
        return m_next - m_serving;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_turn;
    std::uint64_t m_next = 0; // The ticket the next caller takes.
    std::uint64_t m_serving = 0; // The ticket that holds the mutex now, or may take it.
};

}
