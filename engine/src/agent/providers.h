#pragma once
// The assistant providers, "codex" and "claude": the user's own agent programs, found where they are installed and
// asked whether the user is signed in (looked at again after 30 s, or when asked to). A turn takes the last look's
// answer as it is. The scripted provider answers for both with states set by the environment, for tests and demos.
#include "agent/agent_program.h"
#include "base/result.h"
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

enum class ProviderState {
    Ready,
    NotInstalled,
    NotAuthenticated,
    NotConnected,
};

// "codex=ready,claude=not-installed": unnamed providers stay ready, unknown words are ignored.
std::map<std::string, ProviderState> parse_scripted_states(std::string_view text);

struct Detection {
    ProviderState state = ProviderState::NotInstalled;
    std::optional<std::filesystem::path> program; // Where it was found.
    std::string detail; // Why it could not be asked (NotConnected).
};

// How far a look at a program goes: only where it is installed, or also its own sign-in check (which may take
// seconds).
enum class Look { Locate, SignIn };

// Finds the program and, for `Look::SignIn`, asks it whether the user is signed in; a program only located counts as
// ready.
Detection detect_agent_program(AgentProgram const&, Look = Look::SignIn);

class AgentProviders {
public:
    using Detect = std::function<Detection(AgentProgram const&, Look)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `scripted`: the states of the scripted provider; nullopt: real detection through `detect`.
    AgentProviders(std::optional<std::map<std::string, ProviderState>> scripted, Detect detect,
        Clock now = std::chrono::steady_clock::now);

    bool scripted() const { return m_scripted.has_value(); }
    // Both providers in the order codex, claude, or only `provider`. `force` detects again instead of the 30 s cache.
    nlohmann::json statuses(std::optional<std::string> const& provider = std::nullopt, bool force = false);
    nlohmann::json models();
    // The program to run a turn with (empty for the scripted provider), as the last look found it, however old: no
    // sign-in check stands in front of a turn, since a signed-out program's own refusal tells (`mark_signed_out`).
    // Before any look, the program is only located. Error (503): "<Provider> is not available: <why>".
    Result<std::filesystem::path> can_run(std::string_view provider);
    AgentProgram const& program(std::string_view provider) const;
    // A turn failed because the user is not signed in (any more): say so until the next look.
    void mark_signed_out(std::string_view provider);

private:
    Detection detection_of(std::string_view provider, bool force);
    // The last look's answer, whatever its age; without one, where the program is.
    Detection last_look(std::string_view provider);

    std::optional<std::map<std::string, ProviderState>> m_scripted;
    Detect m_detect;
    Clock m_now;
    std::map<std::string, std::unique_ptr<AgentProgram>, std::less<>> m_programs;
    std::mutex m_mutex;
    std::map<std::string, std::pair<Detection, std::chrono::steady_clock::time_point>, std::less<>> m_detected;
};

}
