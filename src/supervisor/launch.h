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

// The interpreter first, then the executable beside the shell, then the one in <res>/engine.
std::variant<LaunchPlan, EngineMissing> choose_engine_program(EngineLocations const&,
    std::function<bool(std::filesystem::path const&)> const& exists);

// The variables set over the shell's environment; `plan` is completed with them.
void add_engine_environment(LaunchPlan&, bool interpreter, std::filesystem::path const& resources_dir,
    std::string const& session_token, std::string const& fs_token, std::optional<std::string> network_catalogs);

inline constexpr std::string_view handshake_prefix = "WQ_ENGINE_HANDSHAKE ";

struct HandshakeLine {
    enum class Kind { NotHandshake, Port, NotJson, NoPort };
    Kind kind = Kind::NotHandshake;
    std::uint16_t port = 0;
    std::string rest; // the trimmed text after the prefix
};

HandshakeLine parse_handshake_line(std::string_view line);

}
