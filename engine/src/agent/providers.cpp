#include "agent/providers.h"
#include "agent_config/agent_config.h"
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fenk::engine {

using nlohmann::json;
using namespace std::chrono_literals;

static constexpr auto detection_lifetime = 30s;

std::map<std::string, ProviderState> parse_scripted_states(std::string_view text)
{
    std::map<std::string, ProviderState> states;
    for (auto id : agent_provider_ids)
        states[std::string(id)] = ProviderState::Ready;
    static std::map<std::string_view, ProviderState> const words { { "ready", ProviderState::Ready },
        { "not-installed", ProviderState::NotInstalled }, { "not-authenticated", ProviderState::NotAuthenticated },
        { "not-connected", ProviderState::NotConnected } };
    while (!text.empty()) {
        auto const comma = text.find(',');
        auto item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        auto const equals = item.find('=');
        if (equals == std::string_view::npos)
            continue;
        auto const id = std::string(item.substr(0, equals));
        auto const word = words.find(item.substr(equals + 1));
        if (is_agent_provider(id) && word != words.end())
            states[id] = word->second;
    }
    return states;
}

static std::string provider_display_name(std::string_view id) { return id == "claude" ? "Claude" : "Codex"; }

// The status entry of one provider in one state: {provider, id, installed, authenticated, status, detail}.
static json provider_status_json(std::string_view id, ProviderState state, bool scripted)
{
    std::string const name(id);
    json entry { { "provider", name }, { "id", name } };
    switch (state) {
    case ProviderState::Ready:
        entry.update({ { "installed", true }, { "authenticated", true }, { "status", "ready" },
            { "detail", "Scripted test provider" } });
        break;
    case ProviderState::NotInstalled:
        entry.update({ { "installed", false }, { "authenticated", false }, { "status", "not-installed" },
            { "detail", name + " was not found on PATH" } });
        break;
    case ProviderState::NotAuthenticated:
        entry.update({ { "installed", true }, { "authenticated", false }, { "status", "not-authenticated" },
            { "detail", "Sign in: run `" + name + " login`" } });
        break;
    case ProviderState::NotConnected:
        entry.update({ { "installed", true }, { "authenticated", false }, { "status", "not-connected" },
            { "detail",
                scripted ? "Could not connect"
                         : name + " is installed, but this engine build does not run external agent programs" } });
        break;
    }
    return entry;
}

AgentProviders::AgentProviders(std::optional<std::map<std::string, ProviderState>> scripted, FindProgram find_program)
    : m_scripted(std::move(scripted))
    , m_find_program(std::move(find_program))
{
}

ProviderState AgentProviders::state_of(std::string_view provider, bool force)
{
    if (m_scripted) {
        auto const found = m_scripted->find(std::string(provider));
        return found == m_scripted->end() ? ProviderState::Ready : found->second;
    }
    std::lock_guard lock(m_mutex);
    auto const now = std::chrono::steady_clock::now();
    auto cached = m_detected.find(std::string(provider));
    if (!force && cached != m_detected.end() && now - cached->second.second < detection_lifetime)
        return cached->second.first;
    // Found programs are never run: their protocols are not part of this build.
    auto const state = m_find_program(provider) ? ProviderState::NotConnected : ProviderState::NotInstalled;
    m_detected[std::string(provider)] = { state, now };
    return state;
}

json AgentProviders::statuses(std::optional<std::string> const& provider, bool force)
{
    json list = json::array();
    for (auto id : agent_provider_ids) {
        if (!provider || *provider == id)
            list.push_back(provider_status_json(id, state_of(id, force), scripted()));
    }
    return list;
}

json AgentProviders::models()
{
    json list = json::array();
    for (auto id : agent_provider_ids) {
        if (state_of(id, false) != ProviderState::Ready)
            continue;
        list.push_back({ { "provider", id }, { "id", "scripted" }, { "label", "Scripted" }, { "isDefault", true } });
        list.push_back({ { "provider", id }, { "id", "scripted-slow" }, { "label", "Scripted (slow)" },
            { "detail", "Same scripts, 300 ms between chunks" } });
    }
    return list;
}

Result<void> AgentProviders::can_run(std::string_view provider)
{
    auto const prefix = provider_display_name(provider) + " is not available: ";
    switch (state_of(provider, false)) {
    case ProviderState::Ready:
        return {};
    case ProviderState::NotInstalled:
        return Error { prefix + "it is not installed", ErrorKind::Unavailable };
    case ProviderState::NotAuthenticated:
        return Error { prefix + "it is not signed in", ErrorKind::Unavailable };
    case ProviderState::NotConnected:
        return Error { prefix
                + (scripted() ? "it could not connect" : "this engine build does not run external agent programs"),
            ErrorKind::Unavailable };
    }
    return {};
}

bool program_on_path(std::string_view name)
{
    char const* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string_view folders(path);
    while (true) {
        auto const colon = folders.find(':');
        auto const folder = folders.substr(0, colon);
        if (!folder.empty()) {
            auto const candidate = std::filesystem::path(folder) / name;
            std::error_code error;
            if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
                return true;
        }
        if (colon == std::string_view::npos)
            return false;
        folders.remove_prefix(colon + 1);
    }
}

}
