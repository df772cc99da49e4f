#include "supervisor/launch.h"
#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace fenk;

TEST(ParseHandshakeLine, takes_the_first_json_object_after_the_prefix)
{
    using Kind = HandshakeLine::Kind;
    struct Case {
        std::string_view line;
        Kind kind;
        std::uint16_t port;
    };
    Case const cases[] = {
        { R"(WQ_ENGINE_HANDSHAKE {"port":51234})", Kind::Port, 51234 },
        { "WQ_ENGINE_HANDSHAKE   {\"port\": 1, \"pid\": 7}  \t", Kind::Port, 1 },
        { R"(WQ_ENGINE_HANDSHAKE {"port":65535})", Kind::Port, 65535 },
        { R"(WQ_ENGINE_HANDSHAKE {"port":0})", Kind::NoPort, 0 },
        { R"(WQ_ENGINE_HANDSHAKE {"port":-5})", Kind::NoPort, 0 },
        { R"(WQ_ENGINE_HANDSHAKE {"port":65536})", Kind::NoPort, 0 },
        { R"(WQ_ENGINE_HANDSHAKE {"port":"51234"})", Kind::NoPort, 0 },
        { R"(WQ_ENGINE_HANDSHAKE {"port":512.5})", Kind::NoPort, 0 },
        { R"(WQ_ENGINE_HANDSHAKE {"host":"127.0.0.1"})", Kind::NoPort, 0 },
        { R"(WQ_ENGINE_HANDSHAKE {"port":)", Kind::NotJson, 0 },
        { R"(WQ_ENGINE_HANDSHAKE port=51234)", Kind::NotHandshake, 0 },
        { "WQ_ENGINE_HANDSHAKE    ", Kind::NotHandshake, 0 },
        { R"(WQ_ENGINE_HANDSHAKE{"port":51234})", Kind::NotHandshake, 0 },
        { R"(engine: WQ_ENGINE_HANDSHAKE {"port":51234})", Kind::NotHandshake, 0 },
        { "", Kind::NotHandshake, 0 },
    };
    for (auto const& c : cases) {
        auto const parsed = parse_handshake_line(c.line);
        EXPECT_EQ(parsed.kind, c.kind) << c.line;
        EXPECT_EQ(parsed.port, c.port) << c.line;
    }
    EXPECT_EQ(parse_handshake_line("WQ_ENGINE_HANDSHAKE  {\"port\":0} ").rest, "{\"port\":0}");
}

TEST(HandshakeScanner, takes_only_the_first_handshake_shaped_line)
{
    using Kind = HandshakeLine::Kind;
    struct Case {
        std::vector<std::string_view> lines;
        std::vector<Kind> kinds;
    };
    Case const cases[] = {
        { { "starting", R"(WQ_ENGINE_HANDSHAKE {"port":51234})", R"(WQ_ENGINE_HANDSHAKE {"port":4000})" },
            { Kind::NotHandshake, Kind::Port, Kind::NotHandshake } },
        { { "WQ_ENGINE_HANDSHAKE port=1", R"(WQ_ENGINE_HANDSHAKE {"port":51234})" },
            { Kind::NotHandshake, Kind::Port } },
        { { R"(WQ_ENGINE_HANDSHAKE {"port":0})", R"(WQ_ENGINE_HANDSHAKE {"port":51234})" },
            { Kind::NoPort, Kind::NotHandshake } },
        { { R"(WQ_ENGINE_HANDSHAKE {"port":"51234"})", R"(WQ_ENGINE_HANDSHAKE {"port":51234})" },
            { Kind::NoPort, Kind::NotHandshake } },
        { { R"(WQ_ENGINE_HANDSHAKE {port})", R"(WQ_ENGINE_HANDSHAKE {"port":51234})" },
            { Kind::NotJson, Kind::NotHandshake } },
    };
    for (auto const& c : cases) {
        HandshakeScanner scanner;
        std::vector<Kind> kinds;
        for (auto line : c.lines)
            kinds.push_back(scanner.take(line).kind);
        EXPECT_EQ(kinds, c.kinds) << c.lines.back();
    }
}

TEST(ChooseEngineProgram, prefers_the_interpreter_then_a_named_engine_then_the_bundled_one)
{
    EngineLocations const locations { "/res", "/opt/fenk/fenk-engine" };
    struct Case {
        std::set<std::filesystem::path> present;
        std::string program; // empty: missing
    };
    Case const cases[] = {
        { { "/res/engine/python/bin/python3", "/opt/fenk/fenk-engine", "/res/engine/fenk-engine" },
            "/res/engine/python/bin/python3" },
        { { "/opt/fenk/fenk-engine", "/res/engine/fenk-engine" }, "/opt/fenk/fenk-engine" },
        { { "/res/engine/fenk-engine" }, "/res/engine/fenk-engine" },
        { {}, "" },
    };
    for (auto const& c : cases) {
        auto choice = choose_engine_program(locations, [&](auto const& path) { return c.present.contains(path); });
        if (c.program.empty()) {
            EXPECT_EQ(std::get<EngineMissing>(choice).engine_folder, "/res/engine");
            continue;
        }
        auto const& plan = std::get<LaunchPlan>(choice);
        EXPECT_EQ(plan.program, c.program);
        EXPECT_EQ(plan.arguments.empty(), c.program != "/res/engine/python/bin/python3");
    }

    LaunchPlan interpreter { "/res/engine/python/bin/python3", { "-m", "fenk_engine" }, {} };
    add_engine_environment(interpreter, true, { "/res", {}, "/data/com.fenk.desktop" }, "s", "f", std::nullopt);
    EXPECT_EQ(interpreter.environment.at(0).second, "/res/engine/pylib");
    EXPECT_EQ(interpreter.environment.at(1),
        (std::pair<std::string, std::optional<std::string>>("PYTHONDONTWRITEBYTECODE", "1")));
    EXPECT_EQ(interpreter.environment.back(),
        (std::pair<std::string, std::optional<std::string>>("FENK_ENGINE_DATA_DIR", "/data/com.fenk.desktop/engine")));

    // Where the assistant's tools reach the shell's compile and history commands.
    LaunchPlan bundled { "/res/engine/fenk-engine", {}, {} };
    add_engine_environment(bundled, false,
        { "/res", {}, "/data/com.fenk.desktop", HostToolsAddress { "/run/user/1/tools.sock", "t0k3n" } }, "s", "f",
        std::nullopt);
    using Variable = std::pair<std::string, std::optional<std::string>>;
    EXPECT_EQ(std::vector<Variable>(bundled.environment.end() - 2, bundled.environment.end()),
        (std::vector<Variable> {
            { "FENK_HOST_TOOLS_SOCKET", "/run/user/1/tools.sock" }, { "FENK_HOST_TOOLS_TOKEN", "t0k3n" } }));
}

TEST(IsLoopbackEngineUrl, accepts_only_this_machine)
{
    struct Case {
        std::string_view url;
        bool loopback;
    };
    Case const cases[] = {
        { "http://127.0.0.1:8765", true },
        { "http://127.255.3.4", true },
        { "https://LOCALHOST:1/api", true },
        { "http://[::1]:8765", true },
        { "HTTP://[0:0:0:0:0:0:0:1]", true },
        { "http://192.168.1.20:8765", false },
        { "http://128.0.0.1", false },
        { "http://127.0.0.1.example.com", false },
        { "http://localhost.example.com", false },
        { "http://127.0.0.1@example.com", false },
        { "http://user:pw@localhost", false },
        { "http://127.1", false },
        { "http://[::2]:8765", false },
        { "http://[::1", false },
        { "http://[::1]x", false },
        { "http://127.0.0.1:80x", false },
        { "ftp://127.0.0.1", false },
        { "127.0.0.1:8765", false },
        { "", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_loopback_engine_url(c.url), c.loopback) << c.url;
}
