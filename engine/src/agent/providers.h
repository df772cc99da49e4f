#pragma once
// The assistant providers: "codex" and "claude". Real detection only looks for their programs on PATH (this build
// runs neither); the scripted provider answers for both with states set by the environment, for tests and demos.
#include "base/result.h"
#include <chrono>
#include <functional>
#include <map>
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

class AgentProviders {
public:
    using FindProgram = std::function<bool(std::string_view name)>;

    // `scripted`: the states of the scripted provider; nullopt: real detection through `find_program`.
    AgentProviders(std::optional<std::map<std::string, ProviderState>> scripted, FindProgram find_program);

    bool scripted() const { return m_scripted.has_value(); }
    // Both providers in the order codex, claude, or only `provider`. `force` detects again instead of the 30 s cache.
    nlohmann::json statuses(std::optional<std::string> const& provider = std::nullopt, bool force = false);
    nlohmann::json models();
    // Error (503): "<Provider> is not available: <why>".
    Result<void> can_run(std::string_view provider);

private:
    ProviderState state_of(std::string_view provider, bool force);

    std::optional<std::map<std::string, ProviderState>> m_scripted;
    FindProgram m_find_program;
    std::mutex m_mutex;
    std::map<std::string, std::pair<ProviderState, std::chrono::steady_clock::time_point>> m_detected;
};

// Whether an executable file of this name lies in a folder of PATH.
bool program_on_path(std::string_view name);

}
