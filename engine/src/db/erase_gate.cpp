#include "db/erase_gate.h"
#include <vector>

namespace fenk::engine {

struct EraseGate::PassState {
    std::uint64_t id = 0;
    std::mutex mutex;
    bool stopped = false;
    std::function<void()> on_stop;

    void stop()
    {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex);
            if (stopped)
                return;
            stopped = true;
            call = std::move(on_stop);
        }
        if (call)
            call();
    }
};

EraseGate::Pass::Pass(EraseGate& gate, std::shared_ptr<PassState> state)
    : m_gate(&gate)
    , m_state(std::move(state))
{
}

EraseGate::Pass::Pass(Pass&& other) noexcept
    : m_gate(other.m_gate)
    , m_state(std::move(other.m_state))
{
}

EraseGate::Pass::~Pass()
{
    if (m_state)
        m_gate->leave(m_state->id);
}

bool EraseGate::Pass::stopped() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->stopped;
}

bool EraseGate::Pass::overtaken(std::uint64_t noted) const { return stopped() || m_gate->erases_so_far() != noted; }

void EraseGate::Pass::on_stop(std::function<void()> call)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->stopped) {
            m_state->on_stop = std::move(call);
            return;
        }
    }
    call();
}

EraseGate::Pass EraseGate::enter()
{
    auto state = std::make_shared<PassState>();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_closed; });
    state->id = m_next_id++;
    m_passes.emplace(state->id, state);
    return Pass(*this, std::move(state));
}

std::uint64_t EraseGate::erases_so_far()
{
    std::lock_guard lock(m_mutex);
    return m_erases;
}

void EraseGate::leave(std::uint64_t id)
{
    {
        std::lock_guard lock(m_mutex);
        m_passes.erase(id);
    }
    m_changed.notify_all();
}

Result<void> EraseGate::erase(std::chrono::milliseconds wait, std::function<Result<void>()> const& erase)
{
    std::vector<std::shared_ptr<PassState>> running;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_closed; }); // One erase at a time.
        m_closed = true;
        for (auto const& [id, state] : m_passes)
            running.push_back(state);
    }
    for (auto const& state : running)
        state->stop();
    running.clear();
    Result<void> result;
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, wait, [&] { return m_passes.empty(); }))
            result = Error { "running work did not stop in time: try again shortly", ErrorKind::Unavailable };
    }
    if (result)
        result = erase();
    {
        std::lock_guard lock(m_mutex);
        m_closed = false;
        ++m_erases; // Counted also when it failed part of the way: it may have deleted some.
    }
    m_changed.notify_all();
    return result;
}

}
