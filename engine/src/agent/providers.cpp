#include "agent/providers.h"
#include "agent_config/agent_config.h"
#include "base/child_process.h"
#include "base/text.h"
#include <cstdlib>

namespace fenk::engine {

using nlohmann::json;
using namespace std::chrono_literals;

static constexpr auto detection_lifetime = 30s;
static constexpr auto status_check_limit = 15s;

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

static std::optional<std::string> environment_value(char const* name)
{
    char const* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

static std::string command_line(AgentProgram const& program)
{
    std::string text(program.id());
    for (auto const& argument : program.status_arguments())
        text += " " + argument;
    return text;
}

Detection detect_agent_program(AgentProgram const& program, Look look)
{
    auto const home = std::filesystem::path(environment_value("HOME").value_or(""));
    auto const path = find_agent_program(program.id(), environment_value("PATH").value_or(""), home);
    if (!path)
        return { ProviderState::NotInstalled, std::nullopt, {} };
    if (look == Look::Locate || program.signed_in_by_files(home, environment_value) == true)
        return { ProviderState::Ready, path, {} };
    auto const checked = run_and_capture(
        {
            .program = *path,
            .arguments = program.status_arguments(),
            .environment = program_environment(*path),
            .working_directory = home.empty() ? std::optional<std::filesystem::path>() : home,
            .on_parent_exit = OnParentExit::Kill,
        },
        std::chrono::steady_clock::now() + status_check_limit);
    if (!checked)
        return { ProviderState::NotConnected, path,
            "Could not run `" + command_line(program) + "`: " + checked.error().text };
    if (checked->outcome.timed_out)
        return { ProviderState::NotConnected, path, "`" + command_line(program) + "` did not answer" };
    return { program.signed_in(checked->outcome.status.code, checked->stdout_text) ? ProviderState::Ready
                                                                                   : ProviderState::NotAuthenticated,
        path, {} };
}

static std::string provider_display_name(std::string_view id) { return id == "claude" ? "Claude" : "Codex"; }

// Claude Code has no `login` command: `claude login` would be read as a prompt.
static std::string sign_in_hint(std::string_view id)
{
    return id == "claude" ? "Sign in: run `claude auth login`" : "Sign in: run `" + std::string(id) + " login`";
}

// The status entry of one provider: {provider, id, installed, authenticated, status, detail}.
static json provider_status_json(std::string_view id, Detection const& found, bool scripted)
{
    std::string const name(id);
    json entry { { "provider", name }, { "id", name } };
    switch (found.state) {
    case ProviderState::Ready:
        entry.update({ { "installed", true }, { "authenticated", true }, { "status", "ready" } });
        entry["detail"] = scripted ? "Scripted test provider" : "Runs " + found.program->string();
        break;
    case ProviderState::NotInstalled:
        entry.update({ { "installed", false }, { "authenticated", false }, { "status", "not-installed" },
            { "detail", name + " was not found on PATH" } });
        break;
    case ProviderState::NotAuthenticated:
        entry.update({ { "installed", true }, { "authenticated", false }, { "status", "not-authenticated" },
            { "detail", sign_in_hint(id) } });
        break;
    case ProviderState::NotConnected:
        entry.update({ { "installed", true }, { "authenticated", false }, { "status", "not-connected" },
            { "detail", scripted || found.detail.empty() ? "Could not connect" : found.detail } });
        break;
    }
    return entry;
}

AgentProviders::AgentProviders(
    std::optional<std::map<std::string, ProviderState>> scripted, Detect detect, Clock now)
    : m_scripted(std::move(scripted))
    , m_detect(std::move(detect))
    , m_now(std::move(now))
{
    m_programs.emplace("codex", codex_program());
    m_programs.emplace("claude", claude_program());
}

AgentProgram const& AgentProviders::program(std::string_view provider) const
{
    return *m_programs.find(provider)->second;
}

Detection AgentProviders::detection_of(std::string_view provider, bool force)
{
    if (m_scripted) {
        auto const found = m_scripted->find(std::string(provider));
        return { found == m_scripted->end() ? ProviderState::Ready : found->second, std::filesystem::path(), {} };
    }
    {
        std::lock_guard lock(m_mutex);
        auto const cached = m_detected.find(provider);
        if (!force && cached != m_detected.end() && m_now() - cached->second.second < detection_lifetime)
            return cached->second.first;
    }
    // Outside the lock: the program's own check may take a while, and the other provider need not wait for it.
    auto found = m_detect(program(provider), Look::SignIn);
    std::lock_guard lock(m_mutex);
    m_detected[std::string(provider)] = { found, m_now() };
    return found;
}

json AgentProviders::statuses(std::optional<std::string> const& provider, bool force)
{
    json list = json::array();
    for (auto id : agent_provider_ids) {
        if (!provider || *provider == id)
            list.push_back(provider_status_json(id, detection_of(id, force), scripted()));
    }
    return list;
}

json AgentProviders::models()
{
    json list = json::array();
    for (auto id : agent_provider_ids) {
        if (detection_of(id, false).state != ProviderState::Ready)
            continue;
        if (m_scripted) {
            list.push_back(
                { { "provider", id }, { "id", "scripted" }, { "label", "Scripted" }, { "isDefault", true } });
            list.push_back({ { "provider", id }, { "id", "scripted-slow" }, { "label", "Scripted (slow)" },
                { "detail", "Same scripts, 300 ms between chunks" } });
            continue;
        }
        bool first = true;
        for (auto const& model : program(id).models()) {
            json entry { { "provider", id }, { "id", model.id }, { "label", model.label } };
            if (std::exchange(first, false))
                entry["isDefault"] = true;
            if (!model.detail.empty())
                entry["detail"] = model.detail;
            list.push_back(std::move(entry));
        }
    }
    return list;
}

Result<std::filesystem::path> AgentProviders::can_run(std::string_view provider)
{
    auto const prefix = provider_display_name(provider) + " is not available: ";
    auto const found = m_scripted ? detection_of(provider, false) : last_look(provider);
    switch (found.state) {
    case ProviderState::Ready:
        return found.program.value_or(std::filesystem::path());
    case ProviderState::NotInstalled:
        return Error { prefix + "it is not installed", ErrorKind::Unavailable };
    case ProviderState::NotAuthenticated:
        return Error { prefix + "it is not signed in", ErrorKind::Unavailable };
    case ProviderState::NotConnected:
        return Error { prefix + (scripted() || found.detail.empty() ? "it could not connect" : found.detail),
            ErrorKind::Unavailable };
    }
    return Error { prefix + "it could not connect", ErrorKind::Unavailable };
}

Detection AgentProviders::last_look(std::string_view provider)
{
    {
        std::lock_guard lock(m_mutex);
        if (auto const cached = m_detected.find(provider); cached != m_detected.end())
            return cached->second.first;
    }
    return m_detect(program(provider), Look::Locate);
}

void AgentProviders::mark_signed_out(std::string_view provider)
{
    if (m_scripted)
        return;
    std::lock_guard lock(m_mutex);
    auto& entry = m_detected[std::string(provider)];
    entry.first.state = ProviderState::NotAuthenticated;
    entry.second = m_now();
}

}
