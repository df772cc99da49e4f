#include "app/config.h"
#include "base/engine_contract.h"
#include "base/text.h"
#include <charconv>
#include <cstdlib>

namespace fenk::engine {

Environment process_environment()
{
    return [](std::string_view name) -> std::optional<std::string> {
        char const* value = std::getenv(std::string(name).c_str());
        if (!value || !is_valid_utf8(value))
            return std::nullopt;
        return std::string(value);
    };
}

static std::optional<int> parse_port(std::string_view text)
{
    int port = -1;
    auto const [end, failure] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || failure != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
        return std::nullopt;
    return port;
}

static std::optional<std::chrono::milliseconds> parse_delay(std::string_view text)
{
    long long milliseconds = -1;
    auto const [end, failure] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    if (text.empty() || failure != std::errc() || end != text.data() + text.size() || milliseconds < 0)
        return std::nullopt;
    return std::chrono::milliseconds(milliseconds);
}

static std::vector<std::string> split_origins(std::string_view list)
{
    std::vector<std::string> origins;
    while (!list.empty()) {
        auto const comma = list.find(',');
        auto item = list.substr(0, comma);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        if (!item.empty() && item != "*") // "*" is never an allowed origin.
            origins.emplace_back(item);
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return origins;
}

static Result<std::filesystem::path> data_folder(Environment const& environment)
{
    if (auto const given = environment(engine_contract::data_dir_variable); given && !given->empty())
        return std::filesystem::path(*given);
    std::filesystem::path base;
    if (auto const xdg = environment("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute())
        base = *xdg;
    else if (auto const home = environment("HOME"); home && !home->empty())
        base = std::filesystem::path(*home) / ".local" / "share";
    else
        return Error { "cannot find the engine data folder: set FENK_ENGINE_DATA_DIR" };
    return base / "com.fenk.desktop" / "engine";
}

// FENK_ENGINE_TEST_FAULT, for tests of the shell's supervisor only: "no-handshake", "slow-warmup:<ms>",
// "reject-token", "crash-after:<ms>" (exit code 70), "ignore-sigterm". Unset or empty: the engine behaves.
static Result<void> read_fault(std::optional<std::string> const& value, EngineConfig& config)
{
    if (!value || value->empty())
        return {};
    std::string_view const text = *value;
    auto with_delay = [&](std::string_view prefix, Fault fault) {
        if (!text.starts_with(prefix))
            return false;
        auto const delay = parse_delay(text.substr(prefix.size()));
        if (!delay)
            return false;
        config.fault = fault;
        config.fault_delay = *delay;
        return true;
    };
    if (text == "no-handshake")
        config.fault = Fault::NoHandshake;
    else if (text == "reject-token")
        config.fault = Fault::RejectToken;
    else if (text == "ignore-sigterm")
        config.fault = Fault::IgnoreSigterm;
    else if (!with_delay("slow-warmup:", Fault::SlowWarmup) && !with_delay("crash-after:", Fault::CrashAfter))
        return Error { "FENK_ENGINE_TEST_FAULT must be no-handshake, slow-warmup:<ms>, reject-token, crash-after:<ms> "
                       "or ignore-sigterm" };
    return {};
}

Result<EngineConfig> read_config(Environment const& environment)
{
    EngineConfig config;
    if (auto const host = environment(engine_contract::host_variable); host && *host != "127.0.0.1")
        return Error { "FENK_ENGINE_HOST must be 127.0.0.1" };
    if (auto const port = environment(engine_contract::port_variable); port) {
        auto const parsed = parse_port(*port);
        if (!parsed)
            return Error { "FENK_ENGINE_PORT must be a whole number from 0 to 65535" };
        config.port = *parsed;
    }
    auto const token = environment(engine_contract::session_token_variable);
    if (!token || token->empty())
        return Error { "FENK_ENGINE_TOKEN is not set" };
    config.session_token = *token;
    config.fs_token = environment(engine_contract::file_token_variable).value_or("");
    config.network_catalogs = environment(engine_contract::network_catalogs_variable) == "1";
    auto const base_url = [&](char const* name, std::string& url) {
        if (auto const value = environment(name); value && !value->empty())
            url = *value;
        while (url.ends_with('/'))
            url.pop_back();
    };
    base_url("FENK_ENGINE_CROSSREF_URL", config.crossref_url);
    base_url("FENK_ENGINE_OPENALEX_URL", config.openalex_url);
    if (auto const key = environment("FENK_ENGINE_OPENALEX_API_KEY"); key && !key->empty())
        config.openalex_api_key = *key;
    if (auto const timeout = environment("FENK_ENGINE_NETWORK_TIMEOUT_MS"); timeout && !timeout->empty()) {
        auto const parsed = parse_delay(*timeout);
        if (!parsed || *parsed == std::chrono::milliseconds(0))
            return Error { "FENK_ENGINE_NETWORK_TIMEOUT_MS must be a whole number of milliseconds above 0" };
        config.network_timeout = *parsed;
    }
    if (auto const catalogue = environment("FENK_ENGINE_VENUE_CATALOG"); catalogue && !catalogue->empty())
        config.venue_catalogue = *catalogue;
    config.test_translator = environment("FENK_ENGINE_TEST_TRANSLATOR") == "1";
    config.scripted_agent = environment("FENK_ENGINE_SCRIPTED_AGENT") == "1";
    config.scripted_providers = environment("FENK_ENGINE_SCRIPTED_PROVIDERS").value_or("");
    if (auto const origins = environment("FENK_ENGINE_ALLOWED_ORIGINS"); origins)
        config.extra_origins = split_origins(*origins);
    auto data_dir = data_folder(environment);
    if (!data_dir)
        return data_dir.error();
    config.data_dir = std::move(*data_dir);
    if (auto fault = read_fault(environment("FENK_ENGINE_TEST_FAULT"), config); !fault)
        return fault.error();
    return config;
}

}
