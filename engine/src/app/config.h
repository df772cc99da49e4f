#pragma once
// The engine's settings, all from its environment: what the shell sets at launch plus the engine's own
// FENK_ENGINE_* variables. A value that is not valid UTF-8 counts as unset.
#include "base/result.h"
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

// Test-only misbehaviour, so the shell's supervisor can be tested against this very program.
enum class Fault {
    None,
    NoHandshake, // Listen, but never print the handshake line.
    SlowWarmup, // Stay {"ready": false} for `fault_delay`.
    RejectToken, // 401 on every token-checked route.
    CrashAfter, // Exit with code 70 `fault_delay` after warm-up ends.
    IgnoreSigterm, // SIGTERM does nothing.
};

inline constexpr int crash_exit_code = 70;

struct EngineConfig {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string session_token;
    std::string fs_token; // Empty: the shell-only routes refuse everything.
    bool network_catalogs = false;
    std::string crossref_url = "https://api.crossref.org"; // Without a trailing "/".
    std::string openalex_url = "https://api.openalex.org";
    std::optional<std::string> openalex_api_key;
    std::chrono::milliseconds network_timeout { 10000 };
    std::filesystem::path venue_catalogue; // Empty: "venues.json" beside the engine executable.
    bool test_translator = false;
    bool scripted_agent = false;
    std::string scripted_providers; // "codex=ready,claude=not-installed"
    std::filesystem::path data_dir;
    std::vector<std::string> extra_origins;
    Fault fault = Fault::None;
    std::chrono::milliseconds fault_delay { 0 };
};

using Environment = std::function<std::optional<std::string>(std::string_view name)>;

Environment process_environment();

// Errors are the one line printed before exit code 2 ("FENK_ENGINE_HOST must be 127.0.0.1", ...).
Result<EngineConfig> read_config(Environment const&);

}
