// Prints what one huge tool argument costs the rest of its turn: the time of the turn's small tool calls before and
// after a call whose argument is 8 or 32 MiB, and how much the engine writes meanwhile; then the engine's peak
// memory while it answers reads of many large files, alone, in batches and at once, and calls whose lists or
// objects are huge. The turn is run by the stand-in agent program (tests/agents), which keeps it streaming while the
// calls come, as a real program does.
// Usage: tool_call_bench [memory]: "memory" runs the memory cases only. Figures depend on the machine: run it on a
// quiet one.
#include "../tests/agent_engine_support.h"
#include "../tests/running_engine.h"
#include "../tests/turn_stream.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

using namespace fenk::engine::testing;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// The engine's resident memory now ("VmRSS") or its highest since the last reset ("VmHWM"), in MiB.
long long resident_mib(int pid, std::string const& field)
{
    // Lines read like "VmRSS:   204800 kB". std::stoll skips the spaces and stops at " kB", and
    // the division turns kB into MiB, rounding down, so 204800 gives 200. A result of -1 means the
    // process or field was not found.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stoll(line.substr(field.size() + 1)) / 1024;
    return -1;
}

// Writing 5 to clear_refs resets VmHWM to the resident size now, so the next VmHWM read is the
// peak since this call.
void reset_peak(int pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

struct TurnTools {
    json tools;
    httplib::Headers headers;
};

// Keeps the tools object of the last log line that has one. Lines that fail to parse are skipped,
// since parse is called without exceptions. Each header value must be a string, or get throws.
TurnTools running_turn_tools(std::filesystem::path const& runs)
{
    TurnTools found;
    std::istringstream lines(read_all(runs));
    for (std::string line; std::getline(lines, line);)
        if (auto run = json::parse(line, nullptr, false); run.is_object() && run["tools"].is_object())
            found.tools = run["tools"];
    for (auto const& [name, value] : found.tools["headers"].items())
        found.headers.emplace(name, value.get<std::string>());
    return found;
}

json tool_call(std::string const& name, json arguments, int id = 1)
{
    // A JSON-RPC 2.0 tools/call request. The id tells the answers of a batch apart.
    return { { "jsonrpc", "2.0" }, { "id", id }, { "method", "tools/call" },
        { "params", { { "name", name }, { "arguments", std::move(arguments) } } } };
}

// What one request of each shape answers, and the engine's peak memory while it does.
void memory_cases()
{
    TemporaryFolder const data("tool-bench-data"), home("tool-bench-home"), project("tool-bench-project");
    write_file(home.path / ".claude" / ".credentials.json", R"({"claudeAiOauth":{}})");
    std::string const path = std::string(FENK_STAND_INS_DIR) + ":" + std::getenv("PATH");
    auto const runs = home.path / "runs.jsonl";
    RunningEngine engine(
        data.path, { { "PATH", path }, { "HOME", home.path.string() }, { "AGENT_STAND_IN_LOG", runs.string() } });
    engine.client.set_read_timeout(600, 0);
    std::atomic<bool> done = false;
    std::thread log_reader([&] {
        while (!done)
            (void)engine.process.read_line(std::chrono::milliseconds(200));
    });
    auto const root = open_manuscript(engine, project.path);
    // 20 files of 9 MiB, in lines of 4.5 KiB: a read of 2000 lines would be the whole file.
    std::string const line = std::string(4607, 'm') + "\n";
    std::string large;
    // Appends 4608-byte lines until there are at least 9 MiB. Since 9437184 / 4608 is exactly
    // 2048, each file is 2048 lines and exactly 9 MiB, and one read_many names 180 MiB.
    while (large.size() < (9u << 20))
        large += line;
    json files = json::array();
    for (int i = 0; i < 20; ++i) {
        write_file(project.path / ("large" + std::to_string(i) + ".tex"), large);
        files.push_back({ { "rel_path", "large" + std::to_string(i) + ".tex" } });
    }
    TurnStream stream(engine.port, "chat-memory-bench",
        { { "provider", "claude" }, { "prompt", "[[stand-in:slow]] wait" }, { "turnId", "turn-1" },
            { "workingDirectory", root } });
    // The tools are read from the log only after the turn's first stream message.
    stream.wait_for("stream-message");
    auto const turn = running_turn_tools(runs);
    auto const pid = engine.process.pid();
    auto const read_many = tool_call("workspace_read_many", { { "files", files } });

    // Resets the peak before each case, so the printed VmHWM belongs to that case. The resident
    // size before the case is printed beside it for comparison.
    auto const measure = [&](std::string const& what, auto&& run) {
        reset_peak(pid);
        auto const before = resident_mib(pid, "VmRSS");
        auto const start = Clock::now();
        auto const outcome = run();
        std::printf("  %-44s %s; %.1f s, engine peak %lld MiB (%lld before)\n", what.c_str(), outcome.c_str(),
            std::chrono::duration<double>(Clock::now() - start).count(), resident_mib(pid, "VmHWM"), before);
        std::fflush(stdout);
    };
    auto const post = [&](json const& body, httplib::Headers extra = {}) {
        // Each request gets a client of its own, so the concurrent callers below do not share one
        // connection.
        httplib::Client client("127.0.0.1", engine.port);
        client.set_read_timeout(600, 0);
        auto headers = turn.headers;
        // Headers is a multimap, so an extra header is added beside any header of the same name
        // rather than replacing it.
        headers.insert(extra.begin(), extra.end());
        auto const reply = client.Post("/mcp", headers, body.dump(), "application/json");
        if (!reply)
            return std::string("no reply: ") + httplib::to_string(reply.error());
        auto const answer = json::parse(reply->body, nullptr, false);
        std::string detail;
        if (answer.is_object() && answer.contains("error"))
            detail = ", \"" + answer["error"].value("message", "") + "\"";
        // A batch answers with an array, and entries holding "error" are counted as not run. A
        // batch of 8 with 3 such entries prints "200 of N MiB, 5 answered, 3 not run", with the
        // size rounded down by the shift.
        if (answer.is_array()) {
            auto const cut = std::ranges::count_if(answer, [](json const& one) { return one.contains("error"); });
            detail = ", " + std::to_string(answer.size() - cut) + " answered, " + std::to_string(cut) + " not run";
        }
        return std::to_string(reply->status) + " of " + std::to_string(reply->body.size() >> 20) + " MiB" + detail;
    };

    std::printf("engine memory while it answers (goal: peak at most 500 MiB):\n");
    measure("workspace_read_many of 20 files of 9 MiB", [&] { return post(read_many); });
    // Each call in a batch names all 20 files, so 48 calls name 48 × 180 = 8640 MiB of file data.
    for (int const count : { 2, 8, 16, 24, 48 }) {
        json batch = json::array();
        for (int i = 0; i < count; ++i)
            batch.push_back(tool_call("workspace_read_many", { { "files", files } }, i));
        measure("a batch of " + std::to_string(count) + " such calls", [&] { return post(batch); });
    }
    for (int const count : { 4, 32 }) {
        // Each caller thread posts one read_many that also accepts an event stream. Equal outcome
        // strings are tallied under the mutex and printed as "count × outcome", joined by "; ".
        measure(std::to_string(count) + " such calls at once, as event streams", [&] {
            std::vector<std::thread> callers;
            std::mutex mutex;
            std::map<std::string, int> outcomes;
            for (int i = 0; i < count; ++i)
                callers.emplace_back([&] {
                    auto outcome = post(read_many, { { "Accept", "application/json, text/event-stream" } });
                    std::lock_guard lock(mutex);
                    ++outcomes[outcome];
                });
            for (auto& caller : callers)
                caller.join();
            std::string text;
            for (auto const& [outcome, times] : outcomes)
                text += (text.empty() ? "" : "; ") + std::to_string(times) + " × " + outcome;
            return text;
        });
    }
    json paths = json::array();
    // One million entries, all naming the same path.
    for (int i = 0; i < 1000000; ++i)
        paths.push_back({ { "rel_path", "main.tex" } });
    measure("check_workspace_files of 1,000,000 paths",
        [&] { return post(tool_call("check_workspace_files", { { "files", paths } })); });
    json keys { { "rel_path", "main.tex" } };
    // One object holding rel_path and 2,000,000 further keys, "k0" to "k1999999", each set to 0.
    for (int i = 0; i < 2000000; ++i)
        keys["k" + std::to_string(i)] = 0;
    measure("an argument of 2,000,000 keys", [&] { return post(tool_call("read_workspace_file", keys)); });

    // Ends the turn and waits for its stream to finish before the log reader is stopped.
    engine.renderer("POST", "/v1/agent/sessions/chat-memory-bench/interrupt", json::object());
    stream.wait_for("done");
    done = true;
    log_reader.join();
}

std::string median_and_worst(std::vector<double> times)
{
    // times is a copy, so sorting leaves the caller's vector alone. The median is the element at
    // size / 2: for 20 times that is the 11th smallest, for 50 the 26th. times must not be empty.
    std::sort(times.begin(), times.end());
    char text[96];
    std::snprintf(text, sizeof text, "p50 %.1f ms, max %.1f ms", times[times.size() / 2], times.back());
    return text;
}

}

int main(int argc, char** argv)
{
    // "memory" runs only the memory cases. With no argument, both sizes run first and the memory
    // cases follow.
    if (argc > 1 && std::string_view(argv[1]) == "memory") {
        memory_cases();
        return 0;
    }
    for (std::size_t const megabytes : { 8u, 32u }) {
        // Each size gets a fresh engine, home and project, so nothing from one size's run carries
        // over into the other.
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
        // Times the whole round trip of one read_workspace_file call in milliseconds. A missing
        // reply or any status other than 200 prints the body and ends the program with status 1.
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
        // There are 20 small calls before the huge one and 50 after, each reading main.tex.
        std::vector<double> before, after;
        for (int i = 0; i < 20; ++i)
            before.push_back(call({ { "rel_path", "main.tex" } }));
        auto const pid = engine.process.pid();
        // bytes_written is read before the huge call and again after the 50 small calls. The
        // difference, divided by 1 << 20, is printed as MiB.
        auto const written = bytes_written(pid);
        // The argument carries a "note" of megabytes << 20 bytes, which is 33554432 for 32.
        auto const huge = call({ { "rel_path", "main.tex" }, { "note", std::string(megabytes << 20, 'x') } });
        for (int i = 0; i < 50; ++i)
            after.push_back(call({ { "rel_path", "main.tex" } }));
        std::printf("a %zu MiB tool argument: its call %.0f ms; small calls of the turn before it %s, after it %s; the "
                    "engine wrote %.1f MiB meanwhile (goal: at most %zu)\n",
            megabytes, huge, median_and_worst(before).c_str(), median_and_worst(after).c_str(),
            static_cast<double>(bytes_written(pid) - written) / (1 << 20), megabytes);
        // Ends the turn and waits for done before the log reader stops, as memory_cases does.
        engine.renderer("POST", "/v1/agent/sessions/chat-workspace-bench/interrupt", json::object());
        stream.wait_for("done");
        done = true;
        log_reader.join();
    }
    memory_cases();
    return 0;
}
