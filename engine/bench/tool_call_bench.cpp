// Prints what one huge tool argument costs the rest of its turn: the time of the turn's small tool calls before and
// after a call whose argument is 8 or 32 MiB, and how much the engine writes meanwhile. The turn is run by the
// stand-in agent program (tests/agents), which keeps it streaming while the calls come, as a real program does.
// Usage: tool_call_bench. Figures depend on the machine: run it on a quiet one.
#include "../tests/agent_engine_support.h"
#include "../tests/running_engine.h"
#include "../tests/turn_stream.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace fenk::engine::testing;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

std::string median_and_worst(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    char text[96];
    std::snprintf(text, sizeof text, "p50 %.1f ms, max %.1f ms", times[times.size() / 2], times.back());
    return text;
}

}

int main()
{
    for (std::size_t const megabytes : { 8u, 32u }) {
        TemporaryFolder const data("tool-bench-data"), home("tool-bench-home"), project("tool-bench-project");
        write_file(home.path / ".claude" / ".credentials.json", R"({"claudeAiOauth":{}})");
        std::string const path = std::string(FENK_STAND_INS_DIR) + ":" + std::getenv("PATH");
        auto const runs = home.path / "runs.jsonl";
        RunningEngine engine(
            data.path, { { "PATH", path }, { "HOME", home.path.string() }, { "AGENT_STAND_IN_LOG", runs.string() } });
        engine.client.set_read_timeout(120, 0);
        std::atomic<bool> done = false;
        std::thread log_reader([&] {
            while (!done)
                (void)engine.process.read_line(std::chrono::milliseconds(200));
        });
        auto const root = open_manuscript(engine, project.path);
        TurnStream stream(engine.port, "chat-workspace-bench",
            { { "provider", "claude" }, { "prompt", "[[stand-in:slow]] wait" }, { "turnId", "turn-1" },
                { "workingDirectory", root } });
        stream.wait_for("stream-message");
        json tools;
        std::istringstream lines(read_all(runs));
        for (std::string line; std::getline(lines, line);)
            if (auto run = json::parse(line, nullptr, false); run.is_object() && run["tools"].is_object())
                tools = run["tools"];
        httplib::Headers headers;
        for (auto const& [name, value] : tools["headers"].items())
            headers.emplace(name, value.get<std::string>());
        auto const call = [&](json arguments) {
            auto const start = Clock::now();
            auto const reply = engine.client.Post("/mcp", headers,
                json { { "jsonrpc", "2.0" }, { "id", 1 }, { "method", "tools/call" },
                    { "params", { { "name", "read_workspace_file" }, { "arguments", std::move(arguments) } } } }
                    .dump(),
                "application/json");
            if (!reply || reply->status != 200) {
                std::fprintf(stderr, "a tool call failed: %s\n", reply ? reply->body.c_str() : "no reply");
                std::exit(1);
            }
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        };
        std::vector<double> before, after;
        for (int i = 0; i < 20; ++i)
            before.push_back(call({ { "rel_path", "main.tex" } }));
        auto const pid = engine.process.pid();
        auto const written = bytes_written(pid);
        auto const huge = call({ { "rel_path", "main.tex" }, { "note", std::string(megabytes << 20, 'x') } });
        for (int i = 0; i < 50; ++i)
            after.push_back(call({ { "rel_path", "main.tex" } }));
        std::printf("a %zu MiB tool argument: its call %.0f ms; small calls of the turn before it %s, after it %s; the "
                    "engine wrote %.1f MiB meanwhile (goal: at most %zu)\n",
            megabytes, huge, median_and_worst(before).c_str(), median_and_worst(after).c_str(),
            static_cast<double>(bytes_written(pid) - written) / (1 << 20), megabytes);
        engine.renderer("POST", "/v1/agent/sessions/chat-workspace-bench/interrupt", json::object());
        stream.wait_for("done");
        done = true;
        log_reader.join();
    }
    return 0;
}
