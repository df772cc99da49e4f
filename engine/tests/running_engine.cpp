/*
 * Starts the engine as a child process from the environment that `test_environment` builds, reads
 * its port from the handshake, and polls `/health` until the exact ready body appears. Only then
 * does a test make calls. `renderer` and `shell` then send requests over that one client, with the
 * headers each caller type uses. `json_body` turns any reply into JSON without throwing. The
 * members are initialised in declaration order: process first, then the port read from it, then
 * the client on that port.
 */
#include "running_engine.h"
#include <stdexcept>
#include <thread>

namespace fenk::engine::testing {

using namespace std::chrono_literals;

std::map<std::string, std::string> test_environment(
    std::filesystem::path const& data, std::map<std::string, std::string> const& extra)
{
    // Every test switch starts empty or off, so only `extra` can turn one on. Port 0 lets the
    // engine pick a free port, which the handshake then reports.
    std::map<std::string, std::string> environment { { "FENK_ENGINE_HOST", "127.0.0.1" }, { "FENK_ENGINE_PORT", "0" },
        { "FENK_ENGINE_TOKEN", test_session_token }, { "FENK_FS_TOKEN", test_file_token },
        { "FENK_ENGINE_DATA_DIR", data.string() }, { "FENK_ENGINE_TEST_FAULT", "" },
        { "FENK_ENGINE_TEST_TRANSLATOR", "" }, { "FENK_ENGINE_SCRIPTED_AGENT", "" },
        { "FENK_ENABLE_NETWORK_CATALOGS", "0" } };
    // An `extra` entry replaces a default of the same name.
    for (auto const& [name, value] : extra)
        environment[name] = value;
    // Tests never reach the internet: catalogues on only with both base URLs on loopback.
    if (environment["FENK_ENABLE_NETWORK_CATALOGS"] == "1")
        for (auto const* name : { "FENK_ENGINE_CROSSREF_URL", "FENK_ENGINE_OPENALEX_URL" })
            if (!environment[name].starts_with("http://127.0.0.1:"))
                throw std::invalid_argument(std::string(name) + " must be a loopback URL when the catalogues are on");
    return environment;
}

RunningEngine::RunningEngine(std::filesystem::path const& data, std::map<std::string, std::string> const& extra)
    : process(EngineProcess::start(test_environment(data, extra)))
    , port(process.read_handshake())
    , client("127.0.0.1", port)
{
    // Sixty-second limits on each read and write, so a stuck request fails the test instead of
    // hanging it.
    client.set_read_timeout(60, 0);
    client.set_write_timeout(60, 0);
    auto const deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        // A failed connection gives an empty result, and a reply with any other body counts as not
        // ready. The loop retries every 20 ms until the 60-second deadline.
        if (auto health = client.Get("/health"); health && health->body == R"({"ready":true})")
            return;
        std::this_thread::sleep_for(20ms);
    }
    throw std::runtime_error("engine never became ready");
}

httplib::Result RunningEngine::renderer(
    std::string const& method, std::string const& path, std::optional<nlohmann::json> const& body)
{
    httplib::Request request;
    request.method = method;
    request.path = path;
    // Fresh headers on every request: the session bearer token plus the app's origin.
    request.headers
        = { { "Authorization", std::string("Bearer ") + test_session_token }, { "Origin", "fenk-app://localhost" } };
    if (body) {
        request.body = body->dump();
        request.headers.emplace("Content-Type", "application/json");
    }
    return client.send(request);
}

httplib::Result RunningEngine::shell(std::string const& path, nlohmann::json const& body)
{
    httplib::Headers const headers { { "Authorization", std::string("Bearer ") + test_session_token },
        { "X-WQ-Fs-Token", test_file_token } };
    return client.Post(path, headers, body.dump(), "application/json");
}

nlohmann::json json_body(httplib::Result const& result)
{
    if (!result || result->body.empty())
        return nullptr;
    // Parsing runs with exceptions off, so a malformed body does not throw out of the test.
    return nlohmann::json::parse(result->body, nullptr, false);
}

}
