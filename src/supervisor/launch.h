#pragma once
// Pure pieces of an engine launch: which program, with which environment, and the handshake line that announces
// the engine's port on its standard output.
#include "supervisor/effects.h"
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace fenk {

struct EngineMissing {
    std::filesystem::path engine_folder;
};

// The interpreter first, then an engine the caller named, then the one in <res>/engine.
std::variant<LaunchPlan, EngineMissing> choose_engine_program(
    EngineLocations const&, std::function<bool(std::filesystem::path const&)> const& exists);

// The variables set over the shell's environment; `plan` is completed with them. The engine is told its data folder
// (<data_dir>/engine) rather than left to find one, which it cannot do without HOME.
void add_engine_environment(LaunchPlan&, bool interpreter, EngineLocations const&, std::string const& session_token,
    std::string const& fs_token, std::optional<std::string> network_catalogs);

// Attach mode hands the engine's tokens to this address: only this machine may have them. True for an http(s) URL
// whose host is in 127.0.0.0/8, is [::1] or is localhost, without user information.
bool is_loopback_engine_url(std::string_view url);

struct HandshakeLine {
    enum class Kind { NotHandshake, Port, NotJson, NoPort };
    Kind kind = Kind::NotHandshake;
    std::uint16_t port = 0;
    std::string rest; // the trimmed text after the prefix
};

HandshakeLine parse_handshake_line(std::string_view line);

// The engine's output, line by line: the first handshake-shaped line is the handshake, valid or not; every later
// line is ordinary output.
class HandshakeScanner {
public:
    HandshakeLine take(std::string_view line)
    {
        if (m_seen)
            return {};
        auto parsed = parse_handshake_line(line);
        m_seen = parsed.kind != HandshakeLine::Kind::NotHandshake;
        return parsed;
    }

private:
    bool m_seen = false;
};

}
