#pragma once
// The one lock that serialises every version save and restore in the process, whatever the project. Waiters
// get it strictly in the order they asked: a ticket lock, since a plain mutex lets a late thread barge ahead.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace fenk {

class FifoLock {
public:
    void lock();
    void unlock();
    std::uint64_t waiting() const; // Threads queued behind the holder; lets tests line waiters up.

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_turn;
    std::uint64_t m_next_ticket = 0;
    std::uint64_t m_serving = 0;
};

inline FifoLock VERSION_LOCK;

}
