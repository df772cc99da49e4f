#include "supervisor/launch.h"
#include "base/engine_contract.h"
#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <nlohmann/json.hpp>

namespace fenk {

std::variant<LaunchPlan, EngineMissing> choose_engine_program(
    EngineLocations const& locations, std::function<bool(std::filesystem::path const&)> const& exists)
{
    auto const engine_folder = locations.resources_dir / "engine";
    auto const interpreter = engine_folder / "python" / "bin" / "python3";
    if (exists(interpreter))
        return LaunchPlan { interpreter, { "-m", "fenk_engine" }, {} };
    if (!locations.named_engine.empty() && exists(locations.named_engine))
        return LaunchPlan { locations.named_engine, {}, {} };
    if (auto bundled = engine_folder / "fenk-engine"; exists(bundled))
        return LaunchPlan { bundled, {}, {} };
    return EngineMissing { engine_folder };
}

void add_engine_environment(LaunchPlan& plan, bool interpreter, EngineLocations const& locations,
    std::string const& session_token, std::string const& fs_token, std::optional<std::string> network_catalogs)
{
    auto const& resources_dir = locations.resources_dir;
    auto& env = plan.environment;
    if (interpreter) {
        env.emplace_back("PYTHONPATH", (resources_dir / "engine" / "pylib").string());
        env.emplace_back("PYTHONDONTWRITEBYTECODE", "1");
    }
    env.emplace_back(engine_contract::host_variable, "127.0.0.1");
    env.emplace_back(engine_contract::port_variable, "0");
    env.emplace_back(engine_contract::session_token_variable, session_token);
    env.emplace_back(engine_contract::file_token_variable, fs_token);
    env.emplace_back(engine_contract::network_catalogs_variable, network_catalogs.value_or("1"));
    env.emplace_back(engine_contract::embedding_model_variable,
        (resources_dir / "models" / "embedding" / "multilingual-e5-large-int8.onnx").string());
    env.emplace_back(
        engine_contract::layout_model_variable, (resources_dir / "models" / "layout" / "pp_doclayout_l.onnx").string());
    if (!locations.data_dir.empty())
        env.emplace_back(engine_contract::data_dir_variable, (locations.data_dir / "engine").string());
    if (locations.host_tools) {
        env.emplace_back(engine_contract::host_tools_socket_variable, locations.host_tools->socket.string());
        env.emplace_back(engine_contract::host_tools_token_variable, locations.host_tools->token);
    }
}

static bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

static bool is_port(std::string_view text)
{
    return text.size() <= 5 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_loopback_engine_url(std::string_view url)
{
    auto const scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return false;
    auto const scheme = url.substr(0, scheme_end);
    if (!equals_ignoring_case(scheme, "http") && !equals_ignoring_case(scheme, "https"))
        return false;
    auto authority = url.substr(scheme_end + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos)
        return false; // "http://127.0.0.1@elsewhere" is elsewhere.
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        auto const close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = authority.substr(1, close - 1);
        auto const after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            return false;
        port = after.empty() ? after : after.substr(1);
        in6_addr address {};
        if (!is_port(port) || ::inet_pton(AF_INET6, std::string(host).c_str(), &address) != 1)
            return false;
        return IN6_IS_ADDR_LOOPBACK(&address);
    }
    if (auto const colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (!is_port(port))
        return false;
    if (equals_ignoring_case(host, "localhost"))
        return true;
    in_addr address {};
    // inet_pton takes only four decimal parts, so "127.1" or "0x7f.0.0.1" never pass as loopback.
    if (::inet_pton(AF_INET, std::string(host).c_str(), &address) != 1)
        return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

static std::string_view trim_white(std::string_view text)
{
    constexpr std::string_view white = " \t\r\n\f\v";
    auto const first = text.find_first_not_of(white);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(white) - first + 1);
}

HandshakeLine parse_handshake_line(std::string_view line)
{
    HandshakeLine result;
    if (!line.starts_with(engine_contract::handshake_prefix))
        return result;
    auto const rest = trim_white(line.substr(engine_contract::handshake_prefix.size()));
    if (rest.empty() || rest.front() != '{')
        return result;
    result.rest = std::string(rest);
    auto const json = nlohmann::json::parse(rest, nullptr, false);
    if (json.is_discarded()) {
        result.kind = HandshakeLine::Kind::NotJson;
        return result;
    }
    result.kind = HandshakeLine::Kind::NoPort;
    if (!json.is_object())
        return result;
    auto const port = json.find("port");
    if (port == json.end())
        return result;
    // A port written with a fraction or as text is no port.
    if (port->is_number_unsigned() || port->is_number_integer()) {
        auto const value = port->get<std::int64_t>();
        if (port->is_number_unsigned() && port->get<std::uint64_t>() > 65535)
            return result;
        if (value >= 1 && value <= 65535) {
            result.kind = HandshakeLine::Kind::Port;
            result.port = static_cast<std::uint16_t>(value);
        }
    }
    return result;
}

}
