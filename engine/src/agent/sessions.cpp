#include "agent/sessions.h"
#include <cstdio>
#include <utility>

namespace fenk::engine {

std::optional<PermissionDecision> parse_permission_decision(std::string_view text)
{
    if (text == "allow")
        return PermissionDecision::Allow;
    if (text == "always-allow")
        return PermissionDecision::AlwaysAllow;
    if (text == "deny")
        return PermissionDecision::Deny;
    return std::nullopt;
}

void TurnControl::stop(StopReason reason)
{
    std::lock_guard lock(m_mutex);
    if (m_stop == StopReason::None)
        m_stop = reason;
    m_changed.notify_all();
}

StopReason TurnControl::stop_reason() const
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

void TurnControl::expect_answer(std::string request_id)
{
    std::lock_guard lock(m_mutex);
    m_pending = std::move(request_id);
    m_answer.reset();
}

bool TurnControl::answer(std::string_view request_id, PermissionDecision decision)
{
    std::lock_guard lock(m_mutex);
    if (m_pending.empty() || m_pending != request_id || m_answer || m_stop != StopReason::None)
        return false;
    m_answer = decision;
    m_changed.notify_all();
    return true;
}

std::optional<PermissionDecision> TurnControl::take_answer()
{
    std::lock_guard lock(m_mutex);
    m_pending.clear();
    return std::exchange(m_answer, std::nullopt);
}

bool TurnControl::answered() const
{
    std::lock_guard lock(m_mutex);
    return m_answer.has_value();
}

bool TurnControl::wait_until(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_until(lock, deadline, [&] { return m_stop != StopReason::None || m_answer.has_value(); });
    return m_stop == StopReason::None;
}

void TurnControl::start_after_previous(std::chrono::steady_clock::time_point deadline)
{
    std::shared_ptr<TurnControl> previous;
    {
        std::lock_guard lock(m_mutex);
        m_started = true;
        previous = std::exchange(m_previous, nullptr);
    }
    if (!previous)
        return;
    std::unique_lock lock(previous->m_mutex);
    // One that never started its work has nothing to end.
    previous->m_changed.wait_until(lock, deadline, [&] { return !previous->m_started || previous->m_ended; });
}

void TurnControl::ended()
{
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_previous.reset();
    m_changed.notify_all();
}

std::shared_ptr<TurnControl> AgentSessions::begin(std::string const& conversation_id)
{
    auto control = std::make_shared<TurnControl>();
    std::lock_guard lock(m_mutex);
    if (m_shutting_down)
        control->stop(StopReason::ShuttingDown);
    auto& slot = m_running[conversation_id];
    if (slot) {
        slot->stop(StopReason::Interrupted); // Its interrupt is still on the way, or its page reloaded.
        control->m_previous = slot;
    }
    slot = control;
    return control;
}

void AgentSessions::end(std::string const& conversation_id, std::shared_ptr<TurnControl> const& control)
{
    control->ended();
    std::lock_guard lock(m_mutex);
    auto const found = m_running.find(conversation_id);
    if (found != m_running.end() && found->second == control)
        m_running.erase(found);
}

void AgentSessions::interrupt(std::string const& conversation_id)
{
    std::lock_guard lock(m_mutex);
    if (auto const found = m_running.find(conversation_id); found != m_running.end())
        found->second->stop(StopReason::Interrupted);
}

bool AgentSessions::answer(std::string const& conversation_id, std::string_view request_id, PermissionDecision decision)
{
    std::shared_ptr<TurnControl> control;
    {
        std::lock_guard lock(m_mutex);
        auto const found = m_running.find(conversation_id);
        if (found == m_running.end())
            return false;
        control = found->second;
    }
    return control->answer(request_id, decision);
}

void AgentSessions::shut_down()
{
    std::lock_guard lock(m_mutex);
    m_shutting_down = true;
    for (auto& [id, control] : m_running)
        control->stop(StopReason::ShuttingDown);
}

std::string AgentSessions::next_permission_id()
{
    std::lock_guard lock(m_mutex);
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(++m_permission_counter));
    return std::string("perm_") + digits;
}

bool AgentSessions::granted(
    std::string const& conversation_id, std::string const& root, std::string const& path, std::string const& kind)
{
    std::lock_guard lock(m_mutex);
    return m_grants.contains({ conversation_id, root, path, kind });
}

void AgentSessions::grant(
    std::string const& conversation_id, std::string const& root, std::string const& path, std::string const& kind)
{
    std::lock_guard lock(m_mutex);
    m_grants.emplace(conversation_id, root, path, kind);
}

}
