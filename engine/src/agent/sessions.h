#pragma once
// The running turns of the engine, one at most per conversation, and what other requests do to them: interrupt,
// answer a permission request, stop everything at shutdown. Lives in memory only; ends with the process.
//
//   running ──(interrupt / new turn of the same conversation)──▶ stopping: "done" {"interrupted": true}
//      │ ──(client disconnects)──▶ stopping, nothing more written
//      │ ──(engine shuts down)──▶ stopping: "error" with a retryable wording
//      │ ──(everything is erased)──▶ stopping: "error" saying so
//      └──(script ends)──▶ finished
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>

namespace fenk::engine {

enum class PermissionDecision {
    Allow,
    AlwaysAllow,
    Deny,
};

std::optional<PermissionDecision> parse_permission_decision(std::string_view);

enum class StopReason {
    None,
    Interrupted,
    Disconnected,
    ShuttingDown,
    Erased,
};

// Shared by the turn's stream and the routes that act on it.
class TurnControl {
public:
    void stop(StopReason);
    StopReason stop_reason() const;

    void expect_answer(std::string request_id);
    // True when `request_id` is the pending request and it had no answer yet.
    bool answer(std::string_view request_id, PermissionDecision);
    // Clears the pending request; its answer if one came.
    std::optional<PermissionDecision> take_answer();
    bool answered() const;

    // Sleeps until `deadline`, a stop, or an answer to the pending request. False when woken by a stop.
    bool wait_until(std::chrono::steady_clock::time_point deadline);

    // The turn starts its work once the conversation's turn before it, stopped by it, has ended (until `deadline`):
    // only then is the program's session kept for this one to go on with, and only one program holds it.
    void start_after_previous(std::chrono::steady_clock::time_point deadline);
    void ended();

private:
    friend class AgentSessions;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::shared_ptr<TurnControl> m_previous;
    bool m_started = false;
    bool m_ended = false;
    StopReason m_stop = StopReason::None;
    std::string m_pending;
    std::optional<PermissionDecision> m_answer;
};

class AgentSessions {
public:
    // Registers the new turn of a conversation; an older turn still running there is interrupted, and the new one
    // starts after it (`TurnControl::start_after_previous`).
    std::shared_ptr<TurnControl> begin(std::string const& conversation_id);
    void end(std::string const& conversation_id, std::shared_ptr<TurnControl> const&);

    void interrupt(std::string const& conversation_id);
    bool answer(std::string const& conversation_id, std::string_view request_id, PermissionDecision);
    // Every running turn ends with the shutdown error; turns begun later end at once.
    void shut_down();

    std::string next_permission_id(); // "perm_" + 16 hex digits of a counter.

    // Always-allow grants of a conversation, per (root, path, scope kind).
    bool granted(
        std::string const& conversation_id, std::string const& root, std::string const& path, std::string const& kind);
    void grant(
        std::string const& conversation_id, std::string const& root, std::string const& path, std::string const& kind);

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<TurnControl>> m_running;
    std::set<std::tuple<std::string, std::string, std::string, std::string>> m_grants;
    std::uint64_t m_permission_counter = 0;
    bool m_shutting_down = false;
};

}
