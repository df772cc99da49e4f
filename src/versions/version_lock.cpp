#include "versions/version_lock.h"

namespace fenk {

void FifoLock::lock()
{
    std::unique_lock guard(m_mutex);
    auto const ticket = m_next_ticket++;
    m_turn.wait(guard, [&] { return m_serving == ticket; });
}

void FifoLock::unlock()
{
    {
        std::lock_guard guard(m_mutex);
        ++m_serving;
    }
    // Every waiter checks its ticket; only the next in line goes on.
    m_turn.notify_all();
}

std::uint64_t FifoLock::waiting() const
{
    std::lock_guard guard(m_mutex);
    auto const taken = m_next_ticket - m_serving;
    return taken == 0 ? 0 : taken - 1;
}

}
