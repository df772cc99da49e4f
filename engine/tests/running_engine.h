#pragma once
// A ready fenk-engine on loopback with a fresh data folder, called as the renderer and the shell call it.
#include "engine_process.h"
#include <httplib.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace fenk::engine::testing {

inline constexpr char test_session_token[] = "5e551011";
inline constexpr char test_file_token[] = "f11e5";

// The engine's environment with both tokens and `data` as its data folder, every test switch off; `extra` adds or
// overrides variables.
std::map<std::string, std::string> test_environment(
    std::filesystem::path const& data, std::map<std::string, std::string> const& extra = {});

struct RunningEngine {
    // `data` is the engine's data folder; `extra` adds or overrides environment variables.
    RunningEngine(std::filesystem::path const& data, std::map<std::string, std::string> const& extra = {});

    EngineProcess process;
    int port;
    httplib::Client client;

    // As the renderer: bearer token and the app's origin; a body only when one is given.
    httplib::Result renderer(
        std::string const& method, std::string const& path, std::optional<nlohmann::json> const& body = std::nullopt);
    // As the shell's engine request helper: POST with both tokens, no origin.
    httplib::Result shell(std::string const& path, nlohmann::json const& body);
};

// The reply's JSON body, or null when it has none or it does not parse.
nlohmann::json json_body(httplib::Result const&);

}
