// Assistant turns run by the user's own agent programs: the real engine with stand-in `codex` and `claude` programs
// first on PATH (tests/agents), which follow the real programs' documented command lines and output and call the
// engine's tools over MCP as the real ones do.
#include "base/child_process.h"
#include "agent_engine_support.h"
#include "running_engine.h"
#include "turn_stream.h"
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

using namespace fenk;
using namespace fenk::engine::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The processes whose process group is `group`.
std::vector<int> group_members(int group)
{
    // Walks every entry under /proc and keeps the processes whose group id equals `group`. The
    // tests ask whether anything of a program's group is still alive, so an empty result means the
    // whole group has ended.
    std::vector<int> members;
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        auto const name = entry.path().filename().string();
        // Only all-digit names are process ids; entries such as "self" or "sys" are passed over.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A stat line reads "pid (name) state ppid pgrp ...", and the name may itself hold spaces
        // or ')'. The fields are therefore read from after the last ')'. For example, "812 (my
        // prog) S 1 812" leaves "S 1 812": state S, parent 1, group 812.
        auto const stat = read_all(entry.path() / "stat");
        auto const close = stat.rfind(')');
        // A stat text with no ')' is skipped rather than misread.
        if (close == std::string::npos)
            continue;
        // The +2 steps over the ')' and the space after it.
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        int parent = 0, pgrp = 0;
        // The parent id is read only to step past it to the group id, the third field after the
        // name.
        fields >> state >> parent >> pgrp;
        // Zombies are left out: a process that has ended but has not been reaped still has a stat
        // entry, and it would make a finished group look alive.
        if (pgrp == group && state != "Z")
            members.push_back(std::stoi(name));
    }
    return members;
}

// One engine per test with its own data folder, a HOME for the programs and a manuscript folder.
// Each program run appends one JSON line to `runs`, because the engine is started with
// AGENT_STAND_IN_LOG pointing there. The tests read back each run's args, pid and MCP `tools` from
// that file.
struct ProgramEngine {
    TemporaryFolder data { "programs-data" };
    TemporaryFolder home { "programs-home" };
    TemporaryFolder project { "programs-project" };
    std::filesystem::path runs = home.path / "runs.jsonl";
    // Held in an optional so that the engine starts only in the constructor body, after the
    // credential files exist. The engine can then see both programs as signed in when it first
    // looks.
    std::optional<RunningEngine> engine;

    // Passing false leaves both credential files absent, so the engine finds the programs
    // installed but not signed in.
    explicit ProgramEngine(bool signed_in = true)
    {
        if (signed_in) {
            write_file(home.path / ".codex" / "auth.json", R"({"tokens":{}})");
            write_file(home.path / ".claude" / ".credentials.json", R"({"claudeAiOauth":{}})");
        }
        // The programs' folder goes first on PATH, so `codex` and `claude` resolve to the programs
        // there ahead of any real install.
        std::string const path = std::string(FENK_STAND_INS_DIR) + ":" + std::getenv("PATH");
        // The engine gets this HOME, so the programs it starts look for credentials and sessions
        // under `home`.
        engine.emplace(data.path,
            std::map<std::string, std::string> {
                { "PATH", path }, { "HOME", home.path.string() }, { "AGENT_STAND_IN_LOG", runs.string() } });
    }

    int port() const { return engine->port; }
    std::string open_project() { return open_manuscript(*engine, project.path); }
    json answer(std::string const& conversation, std::string const& request_id, std::string const& decision)
    {
        // The decision is "allow" or "deny" for the permission card `request_id`. The tests read
        // `handled` from the reply to see whether the card was still open.
        return answer_permission(*engine, conversation, request_id, decision);
    }
    // The runs of the stand-ins so far, oldest first.
    std::vector<json> program_runs()
    {
        // Each non-empty line is one JSON object. json::parse throws on a malformed line, so a
        // broken log fails the test loudly.
        std::vector<json> found;
        std::istringstream lines(read_all(runs));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                found.push_back(json::parse(line));
        return found;
    }
    json last_turn_run()
    {
        // Searched newest first. Only runs that recorded a `tools` object are taken as turns, and
        // runs without one are passed over. A null json is returned when no turn has run yet.
        auto const runs = program_runs();
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            if ((*run)["tools"].is_object())
                return *run;
        return nullptr;
    }
    httplib::Result call_tools(json const& tools, json const& message, std::string const& origin = {})
    {
        // An MCP client over streamable HTTP must accept both a plain JSON answer and an event
        // stream.
        httplib::Headers headers { { "Accept", "application/json, text/event-stream" } };
        // The `headers` that the engine gave the turn (its Authorization) are copied, so the call
        // looks like the program's own. Tools without `headers` send no credentials at all.
        if (tools.contains("headers"))
            for (auto const& [name, value] : tools["headers"].items())
                headers.emplace(name, value.get<std::string>());
        // An Origin is sent only when asked for, to show the engine refuses browser-origin calls.
        if (!origin.empty())
            headers.emplace("Origin", origin);
        return engine->client.Post("/mcp", headers, message.dump(), "application/json");
    }
};

// An MCP reply, sent whole or, for a tool call, as a stream whose last message is the answer.
json mcp_reply(httplib::Result const& result)
{
    // A failed request or a plain JSON body goes through json_body. An event-stream body is
    // scanned line by line, and the last `data: ` payload is kept as the answer. Progress messages
    // come before it. A payload that fails to parse leaves a discarded value rather than throwing.
    if (!result || !result->body.starts_with("event:"))
        return json_body(result);
    json last;
    std::istringstream lines(result->body);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("data: "))
            last = json::parse(line.substr(6), nullptr, false);
    return last;
}

// The body of a turn request. Every test turn starts as "turn-1" unless the test names a later
// one.
json turn(std::string const& provider, std::string const& prompt, std::string const& turn_id = "turn-1")
{
    return { { "provider", provider }, { "prompt", prompt }, { "turnId", turn_id } };
}

// Scans the whole stream and keeps the text of the last final-message event. The result is empty
// if the turn produced none.
std::string final_text(TurnStream& stream)
{
    std::string text;
    for (auto const& envelope : stream.envelopes())
        if (envelope["event"]["kind"] == "final-message")
            text = envelope["event"]["text"];
    return text;
}

// Each test below runs once per program name given by INSTANTIATE_TEST_SUITE_P.
class BothPrograms : public ::testing::TestWithParam<std::string> { };

}

TEST_P(BothPrograms, a_question_is_answered_by_the_program_with_the_engines_research_tools)
{
    auto const provider = GetParam();
    ProgramEngine programs;
    // Both credential files were written, so every provider must report ready and signed in.
    auto const statuses = json_body(programs.engine->renderer("GET", "/v1/agent/providers"));
    for (auto const& status : statuses) {
        EXPECT_EQ(status["status"], "ready") << status;
        EXPECT_TRUE(status["authenticated"].get<bool>());
    }
    auto const notes = json_body(programs.engine->renderer("GET", "/v1/capabilities"))["notes"];
    // The capability notes must carry this exact sentence.
    EXPECT_NE(std::ranges::find(
                  notes, "The assistant runs your own codex or claude program when it is installed and signed in."),
        notes.end());
    auto const models = json_body(programs.engine->renderer("GET", "/v1/agent/models"));
    // The first model listed for this provider must be its default, with id "default".
    auto const first = std::ranges::find_if(models, [&](json const& m) { return m["provider"] == provider; });
    ASSERT_NE(first, models.end());
    EXPECT_EQ((*first)["id"], "default");
    EXPECT_EQ((*first)["isDefault"], true);

    // "chat-references-1" names the conversation. The turn has no workingDirectory, so it is a
    // chat turn.
    TurnStream stream(
        programs.port(), "chat-references-1", turn(provider, "What do my papers say about transformers?"));
    EXPECT_EQ(stream.last_kind(), "done") << stream.raw();
    auto const tool = stream.wait_for("tool-use-start");
    EXPECT_EQ(tool["tool"], "search_papers");
    EXPECT_EQ(tool["server"], "fenk");
    // The program passes its own label in the tool arguments, "Codex" or "Claude", and the engine
    // shows it as given.
    EXPECT_EQ(tool["args"]["agent_label"], provider == "codex" ? "Codex" : "Claude");
    // A tool's result is matched to its start by the shared id.
    EXPECT_EQ(stream.wait_for("tool-result")["id"], tool["id"]);
    auto const name = provider == "codex" ? "Codex" : "Claude";
    // The program echoes the prompt in curly quotes and reports what search_papers returned. A
    // fresh data folder holds no papers, hence the count of 0.
    EXPECT_EQ(final_text(stream),
        std::string(name)
            + " stand-in answer\n\nYou asked: \u201cWhat do my papers say about transformers?\u201d.\n\n"
              "search_papers found 0 papers.");
    // The streamed deltas must add up to exactly the final text, with nothing lost or doubled.
    EXPECT_EQ(stream.streamed_so_far(), final_text(stream));
    EXPECT_GT(stream.wait_for("done")["usage"]["output_tokens"].get<int>(), 0);
    // The engine's tokens never reach the program.
    auto const run = programs.last_turn_run();
    EXPECT_EQ(run["program"], provider);
    // test_session_token is the bearer the renderer side uses. Its absence from the whole log
    // shows it appears in no program's arguments or recorded environment.
    EXPECT_EQ(read_all(programs.runs).find(test_session_token), std::string::npos);
}

TEST_P(BothPrograms, a_later_turn_resumes_the_programs_session_and_a_lost_one_starts_afresh_with_the_chat_so_far)
{
    auto const provider = GetParam();
    ProgramEngine programs;
    {
        // The scope closes the first stream before the second turn of the same conversation is
        // sent.
        TurnStream first(programs.port(), "chat-plan-2", turn(provider, "first question about graphs", "turn-1"));
        ASSERT_EQ(first.last_kind(), "done") << first.raw();
    }
    TurnStream second(programs.port(), "chat-plan-2", turn(provider, "second question", "turn-2"));
    // The second answer quotes the first prompt only if the program resumed its own saved session.
    EXPECT_NE(final_text(second).find("Earlier in this session you asked: \u201cfirst question about graphs\u201d."),
        std::string::npos)
        << second.raw();

    // The program forgot its sessions: the engine starts a fresh one and gives it the saved conversation.
    for (auto const* folder : { ".codex/sessions", ".claude/projects" })
        std::filesystem::remove_all(programs.home.path / folder);
    // The program's session files are gone, so resuming fails. The engine must start a new session
    // and hand over the saved chat instead of reporting an error.
    TurnStream third(programs.port(), "chat-plan-2", turn(provider, "third question", "turn-3"));
    auto const text = final_text(third);
    EXPECT_EQ(text.find("Earlier in this session"), std::string::npos) << third.raw();
    EXPECT_NE(text.find("I was given the earlier conversation."), std::string::npos) << third.raw();
    EXPECT_EQ(std::ranges::count(third.kinds(), "error"), 0);
}

TEST_P(BothPrograms, erasing_everything_ends_a_running_program_before_anything_is_deleted)
{
    auto const provider = GetParam();
    ProgramEngine programs;
    TurnStream stream(programs.port(), "chat-plan-9", turn(provider, "[[stand-in:slow]] take your time"));
    // The first stream-message shows the program is running and talking.
    ASSERT_TRUE(stream.wait_for("stream-message").is_object()) << stream.raw();
    // The logged pid is used as a process-group id, so the program leads its own group and
    // everything it starts shares that group.
    auto const group = programs.last_turn_run()["pid"].get<int>();
    ASSERT_FALSE(group_members(group).empty());

    // The reset needs the body confirm "DELETE".
    auto const reset = programs.engine->renderer("POST", "/v1/admin/reset", json { { "confirm", "DELETE" } });
    EXPECT_EQ(reset->status, 204) << reset->body;
    // Checked once, without polling: the group must already be gone when the 204 arrives, not
    // merely later.
    EXPECT_EQ(group_members(group), std::vector<int>()) << "the program and its helper ended before the erase answered";
    EXPECT_EQ(stream.wait_for("error")["message"], "stream interrupted: everything was erased");
    // After the erase, no conversation is listed and the transcript of this one is gone.
    EXPECT_TRUE(json_body(programs.engine->renderer("GET", "/v1/agent/conversations"))["conversations"].empty());
    EXPECT_EQ(programs.engine->renderer("GET", "/v1/agent/conversations/chat-plan-9/transcript")->status, 404);
}

INSTANTIATE_TEST_SUITE_P(Programs, BothPrograms, ::testing::Values("codex", "claude"));

TEST(AgentPrograms, an_edit_shows_the_card_and_writes_only_after_allow)
{
    // One run per user decision: what is decided, whether main.tex must change, and the program's
    // expected closing words.
    struct Case {
        char const* decision;
        bool written;
        char const* answer;
    };
    Case const cases[] = {
        { "allow", true, "I added one comment line to main.tex." },
        { "deny", false, "I could not edit main.tex: Permission denied by the user." },
    };
    for (auto const& c : cases) {
        // A fresh engine and project for each case, so the denied case does not see the allowed
        // case's edit.
        ProgramEngine programs;
        auto const root = programs.open_project();
        auto const before = read_all(programs.project.path / "main.tex");
        auto body = turn("claude", "[[stand-in:edit]] Add a comment to the manuscript.");
        // A workingDirectory makes this a project turn, which gives the program the workspace
        // tools.
        body["workingDirectory"] = root;
        TurnStream stream(programs.port(), "chat-workspace-3", body);
        auto const request = stream.wait_for("permission-request");
        ASSERT_TRUE(request.is_object()) << stream.raw();
        EXPECT_EQ(request["tool"], "apply_workspace_edit");
        EXPECT_EQ(request["title"], "Edit main.tex?");
        // The scope names the kind of write, the project root and the file relative to it.
        EXPECT_EQ(
            request["scope"], (json { { "kind", "workspace-file-write" }, { "root", root }, { "path", "main.tex" } }));
        EXPECT_NE(
            request["diff"]["unified"].get<std::string>().find("+% Edited by the Claude stand-in"), std::string::npos);
        EXPECT_EQ(request["diff"]["addedLines"], 1);
        // The card is still waiting, so the file must be byte for byte as before.
        EXPECT_EQ(read_all(programs.project.path / "main.tex"), before) << "nothing is written before the answer";
        EXPECT_EQ(programs.answer("chat-workspace-3", request["id"], c.decision)["handled"], true);
        EXPECT_EQ(stream.last_kind(), "done") << stream.raw();
        EXPECT_EQ(final_text(stream), c.answer);
        auto const after = read_all(programs.project.path / "main.tex");
        // The file changes exactly when the decision was allow.
        EXPECT_EQ(after != before, c.written) << c.decision;
        if (c.written) {
            // The comment line goes in right after the documentclass line, and the rest is
            // untouched.
            EXPECT_EQ(after,
                "\\documentclass{article}\n% Edited by the Claude stand-in\n\\begin{document}\nHello.\n"
                "\\end{document}\n");
            EXPECT_EQ(stream.wait_for("activity")["data"]["result"], "written");
        } else {
            // The last apply_workspace_edit result is kept. On deny it must be an error carrying
            // the denial text.
            json denied;
            for (auto const& envelope : stream.envelopes())
                if (envelope["event"]["kind"] == "tool-result" && envelope["event"]["tool"] == "apply_workspace_edit")
                    denied = envelope["event"];
            EXPECT_EQ(denied["isError"], true);
            EXPECT_EQ(denied["result"], (json { { "error", "Permission denied by the user" } }));
        }
    }
}

TEST(AgentPrograms, stop_ends_the_program_and_everything_it_started)
{
    ProgramEngine programs;
    TurnStream stream(programs.port(), "chat-plan-4", turn("codex", "[[stand-in:slow]] take your time"));
    ASSERT_TRUE(stream.wait_for("stream-message").is_object()) << stream.raw();
    auto const group = programs.last_turn_run()["pid"].get<int>();
    // At least two members means the program started a helper. Ending only the program's own pid
    // would leave the helper running.
    EXPECT_GE(group_members(group).size(), 2u) << "the program and the helper it started";
    EXPECT_EQ(
        programs.engine->renderer("POST", "/v1/agent/sessions/chat-plan-4/interrupt", json::object())->status, 204);
    // An interrupted turn still ends with done, its usage only marking the interruption.
    EXPECT_EQ(stream.wait_for("done")["usage"], (json { { "interrupted", true } }));
    // Unlike the erase, stop does not promise the group is gone when it answers, so this polls for
    // up to a minute.
    auto const deadline = std::chrono::steady_clock::now() + 60s;
    while (!group_members(group).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(group_members(group), std::vector<int>());
}

TEST(AgentPrograms, an_engine_that_stops_leaves_no_program_behind)
{
    ProgramEngine programs;
    TurnStream stream(programs.port(), "chat-plan-8", turn("claude", "[[stand-in:slow]] take your time"));
    ASSERT_TRUE(stream.wait_for("stream-message").is_object()) << stream.raw();
    auto const group = programs.last_turn_run()["pid"].get<int>();
    // A SIGTERM to the engine must end the running turn with an error, exit with status 0 and
    // leave no member of the program's group alive.
    programs.engine->process.signal(SIGTERM);
    EXPECT_EQ(stream.wait_for("error")["message"], "stream interrupted: the engine is shutting down");
    EXPECT_EQ(programs.engine->process.wait(), 0);
    EXPECT_EQ(group_members(group), std::vector<int>());
}

TEST(AgentPrograms, a_signed_out_program_is_told_apart_and_refused_and_a_failed_sign_in_mid_turn_marks_it)
{
    ProgramEngine signed_out(false);
    // Without credentials, each provider is installed but not signed in, and its detail gives the
    // program's own sign-in command.
    auto const statuses = json_body(signed_out.engine->renderer("GET", "/v1/agent/providers"));
    for (auto const& status : statuses) {
        EXPECT_EQ(status["status"], "not-authenticated") << status;
        EXPECT_EQ(status["installed"], true);
        EXPECT_EQ(status["detail"],
            status["id"] == "claude" ? "Sign in: run `claude auth login`" : "Sign in: run `codex login`");
    }
    // A program that is not signed in offers no models.
    EXPECT_EQ(json_body(signed_out.engine->renderer("GET", "/v1/agent/models")), json::array());
    auto const refused
        = signed_out.engine->renderer("POST", "/v1/agent/sessions/chat-plan-5/messages", turn("claude", "hello"));
    // The turn is refused with 503 before any program runs.
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(json_body(refused)["detail"], "Claude is not available: it is not signed in");

    // Signed in when the engine looked, signed out when the turn ran.
    ProgramEngine expired;
    // The second provider entry is claude's: it was ready when the engine checked.
    EXPECT_EQ(json_body(expired.engine->renderer("GET", "/v1/agent/providers"))[1]["status"], "ready");
    // Removing the credentials after that check lets the turn start. The program itself then fails
    // with its own login message, and the engine must pass it on and mark claude signed out.
    std::filesystem::remove(expired.home.path / ".claude" / ".credentials.json");
    TurnStream stream(expired.port(), "chat-plan-5", turn("claude", "hello"));
    EXPECT_EQ(stream.wait_for("error")["message"], "Not logged in · Please run /login") << stream.raw();
    EXPECT_EQ(json_body(expired.engine->renderer("GET", "/v1/agent/providers"))[1]["status"], "not-authenticated");
}

TEST(AgentPrograms, a_program_that_crashes_mid_stream_fails_the_turn_and_keeps_what_it_said)
{
    ProgramEngine programs;
    TurnStream stream(programs.port(), "chat-plan-6", turn("claude", "[[stand-in:crash]] go"));
    // The program dies by signal 11 partway through its answer. The error names the program and
    // the signal.
    EXPECT_EQ(stream.wait_for("error")["message"], "claude stopped unexpectedly (signal 11)") << stream.raw();
    // The text streamed before the crash is kept.
    EXPECT_EQ(stream.streamed_so_far(), "Starting to answer, then ");
    EXPECT_EQ(stream.last_kind(), "error");
}

TEST(AgentPrograms, web_access_off_reaches_the_programs_flags)
{
    ProgramEngine programs;
    // With web access off, the program must be started without web tools whatever the turn asks.
    auto const off = programs.engine->renderer("PATCH", "/v1/agent/config", json { { "webAccessEnabled", false } });
    ASSERT_EQ(off->status, 200);
    for (auto const* provider : { "claude", "codex" }) {
        auto body = turn(provider, "[[stand-in:web]] find the call for papers");
        body["webTools"] = true; // The venue finder asks; the setting still wins.
        // Each program gets its own conversation id, such as "venue-agent:m-claude".
        TurnStream stream(programs.port(), std::string("venue-agent:m-") + provider, body);
        EXPECT_EQ(final_text(stream), "Web tools are off for this run.") << stream.raw();
        auto const args = programs.last_turn_run()["args"];
        // The two programs are told differently: claude gets an empty value after `--tools`, and
        // codex gets web_search="disabled".
        if (std::string(provider) == "claude")
            EXPECT_EQ(*(std::ranges::find(args, "--tools") + 1), "") << args;
        else
            EXPECT_NE(std::ranges::find(args, "web_search=\"disabled\""), args.end()) << args;
    }
    // With web access back on, the same request does reach the web, shown by a WebSearch tool
    // call.
    ASSERT_EQ(
        programs.engine->renderer("PATCH", "/v1/agent/config", json { { "webAccessEnabled", true } })->status, 200);
    auto body = turn("claude", "[[stand-in:web]] find the call for papers");
    body["webTools"] = true;
    TurnStream stream(programs.port(), "venue-agent:m-web", body);
    EXPECT_EQ(final_text(stream), "I searched the web.") << stream.raw();
    EXPECT_EQ(stream.wait_for("tool-use-start")["tool"], "WebSearch");
}

// A program that validates the list (Claude Code does, as the Messages API will) drops every tool for one bad schema.
TEST(AgentPrograms, every_tool_schema_of_a_chat_and_a_project_turn_is_valid_json_schema_2020_12)
{
    ProgramEngine programs;
    auto const root = programs.open_project();
    // Once as a chat turn and once as a project turn, since the project turn's list includes the
    // workspace tools.
    for (auto const* where : { "chat", "project" }) {
        auto body = turn("claude", "[[stand-in:slow]] wait");
        if (std::string(where) == "project")
            body["workingDirectory"] = root;
        TurnStream stream(programs.port(), std::string("chat-schemas-") + where, body);
        ASSERT_TRUE(stream.wait_for("stream-message").is_object()) << stream.raw();
        // The list is fetched as the program would fetch it, with the turn's own headers.
        auto const listed = json_body(programs.call_tools(programs.last_turn_run()["tools"],
            { { "jsonrpc", "2.0" }, { "id", 1 }, { "method", "tools/list" } }))["result"];
        ASSERT_GE(listed["tools"].size(), 9u) << listed;
        // The list is written to a file for check_schemas.mjs, which node runs with a two-minute
        // deadline. Its output must be an empty object, with no schema reported.
        auto const file = programs.home.path / (std::string(where) + "-tools.json");
        std::ofstream(file) << listed.dump();
        auto const node = find_program("node", std::getenv("PATH"));
        ASSERT_TRUE(node);
        auto checked = run_and_capture(
            { .program = *node, .arguments = { FENK_STAND_INS_DIR "/check_schemas.mjs", file.string() } },
            std::chrono::steady_clock::now() + 120s);
        ASSERT_TRUE(checked) << checked.error().text;
        EXPECT_EQ(json::parse(checked->stdout_text, nullptr, false), json::object())
            << where << ": " << checked->stdout_text << checked->stderr_text;
        // The slow turn is ended before the next pass starts its own. The reply is not checked.
        programs.engine->renderer(
            "POST", std::string("/v1/agent/sessions/chat-schemas-") + where + "/interrupt", json::object());
    }
}

// A program that gives up on a call waiting for the user closes it: the card goes, and a late Allow writes nothing.
TEST(AgentPrograms, a_card_whose_caller_closed_the_call_is_withdrawn_and_writes_nothing)
{
    ProgramEngine programs;
    auto body = turn("claude", "[[stand-in:slow]] wait");
    body["workingDirectory"] = programs.open_project();
    TurnStream stream(programs.port(), "chat-workspace-10", body);
    ASSERT_TRUE(stream.wait_for("stream-message").is_object()) << stream.raw();
    auto const tools = programs.last_turn_run()["tools"];
    // The call asks to create notes.md. Creating a file needs the user's permission, so the engine
    // holds it open while the card waits.
    json const call { { "jsonrpc", "2.0" }, { "id", 7 }, { "method", "tools/call" },
        { "params",
            { { "name", "create_workspace_file" }, { "arguments", { { "rel_path", "notes.md" }, { "content", "x" } } },
                { "_meta", { { "progressToken", 7 } } } } } };
    auto const text = call.dump();
    // The request is sent over a raw socket because the httplib client's Post only returns with a
    // reply. Here the test must close the connection while the engine is still waiting.
    std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                          "Accept: application/json, text/event-stream\r\nAuthorization: "
        + tools["headers"]["Authorization"].get<std::string>() + "\r\nContent-Length: " + std::to_string(text.size())
        + "\r\n\r\n" + text;
    int const socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(programs.port()));
    // The engine listens on loopback at the port the tests use.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(socket, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    // The socket is closed only after the card shows, so the engine sees the caller leave while
    // the request is open.
    auto const card = stream.wait_for("permission-request");
    ASSERT_TRUE(card.is_object()) << stream.raw();
    ::close(socket);

    json withdrawn;
    auto const deadline = std::chrono::steady_clock::now() + 60s;
    // The test polls for up to a minute for the create_workspace_file result. It must report the
    // request as expired.
    while (withdrawn.is_null() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        for (auto const& envelope : stream.envelopes(0ms))
            if (envelope["event"]["kind"] == "tool-result" && envelope["event"]["tool"] == "create_workspace_file")
                withdrawn = envelope["event"];
    }
    EXPECT_EQ(withdrawn["result"], (json { { "error", "Permission request expired" } })) << stream.raw();
    // The card is already withdrawn, so the late allow is not handled and no file appears.
    EXPECT_EQ(programs.answer("chat-workspace-10", card["id"], "allow")["handled"], false);
    EXPECT_FALSE(std::filesystem::exists(programs.project.path / "notes.md"));
    programs.engine->renderer("POST", "/v1/agent/sessions/chat-workspace-10/interrupt", json::object());
}

TEST(AgentPrograms, the_tools_answer_only_the_running_turn_inside_its_folder)
{
    ProgramEngine programs;
    auto const root = programs.open_project();
    auto body = turn("claude", "[[stand-in:slow]] wait");
    body["workingDirectory"] = root;
    TurnStream stream(programs.port(), "chat-workspace-7", body);
    ASSERT_TRUE(stream.wait_for("stream-message").is_object()) << stream.raw();
    auto const tools = programs.last_turn_run()["tools"];
    json const list { { "jsonrpc", "2.0" }, { "id", 1 }, { "method", "tools/list" } };
    // The turn's own headers are accepted. A wrong bearer or none at all gets 401.
    EXPECT_EQ(programs.call_tools(tools, list)->status, 200);
    EXPECT_EQ(programs.call_tools({ { "headers", { { "Authorization", "Bearer wrong" } } } }, list)->status, 401);
    EXPECT_EQ(programs.call_tools(json::object(), list)->status, 401);
    // Any Origin header, even the app's own scheme, is refused with 403.
    EXPECT_EQ(programs.call_tools(tools, list, "fenk-app://localhost")->status, 403) << "never from a web page";

    auto const read = [&](std::string const& rel_path) {
        return mcp_reply(programs.call_tools(tools,
            { { "jsonrpc", "2.0" }, { "id", 2 }, { "method", "tools/call" },
                { "params",
                    { { "name", "read_workspace_file" },
                        { "arguments", { { "rel_path", rel_path } } } } } }))["result"];
    };
    // A file inside the root is read from its first line.
    EXPECT_EQ(read("main.tex")["structuredContent"]["start_line"], 1);
    // A path that climbs out of the root is answered as a tool error, not an HTTP error.
    auto const outside = read("../outside.txt");
    EXPECT_EQ(outside["isError"], true);
    EXPECT_EQ(outside["structuredContent"]["error"], "path escapes the project root");

    programs.engine->renderer("POST", "/v1/agent/sessions/chat-workspace-7/interrupt", json::object());
    ASSERT_TRUE(stream.wait_for("done").is_object());
    // After done, the turn's Authorization no longer opens /mcp.
    EXPECT_EQ(programs.call_tools(tools, list)->status, 401) << "the secret ends with the turn";
}

TEST(AgentPrograms, a_huge_tool_argument_is_kept_as_the_chat_shows_it_and_written_once_at_most)
{
    ProgramEngine programs;
    auto const root = programs.open_project();
    auto body = turn("claude", "[[stand-in:slow]] wait");
    body["workingDirectory"] = root;
    TurnStream stream(programs.port(), "chat-workspace-huge", body);
    ASSERT_TRUE(stream.wait_for("stream-message").is_object()) << stream.raw();
    auto const tools = programs.last_turn_run()["tools"];
    auto const call = [&](json arguments) {
        return programs.call_tools(tools,
            { { "jsonrpc", "2.0" }, { "id", 3 }, { "method", "tools/call" },
                { "params", { { "name", "read_workspace_file" }, { "arguments", std::move(arguments) } } } });
    };
    // The engine's written-byte count is taken before the huge call, so the difference covers only
    // what follows.
    auto const pid = programs.engine->process.pid();
    auto const before = bytes_written(pid);
    // 32u << 20 is 33554432 bytes, 32 MiB of 'x' in an argument the tool does not use.
    std::size_t const huge = 32u << 20;
    // Taking in 32 MiB takes the engine half a minute on a busy machine.
    programs.engine->client.set_read_timeout(std::chrono::minutes(3));
    auto const big = call({ { "rel_path", "main.tex" }, { "note", std::string(huge, 'x') } });
    ASSERT_TRUE(big) << httplib::to_string(big.error());
    EXPECT_EQ(big->status, 200);
    // The turn goes on streaming and saving its answer while the later calls come.
    for (int i = 0; i < 20; ++i) {
        auto const small = call({ { "rel_path", "main.tex" } });
        ASSERT_TRUE(small);
        EXPECT_EQ(mcp_reply(small)["result"]["structuredContent"]["start_line"], 1);
        std::this_thread::sleep_for(100ms);
    }
    // The difference must be above zero and at most 32 MiB, so the huge argument is written no
    // more than once.
    auto const written = bytes_written(pid) - before;
    EXPECT_GT(written, 0);
    EXPECT_LE(written, static_cast<std::int64_t>(huge)) << "the engine wrote " << written << " bytes";

    // On a busy machine the turn's end and its save may take minutes.
    programs.engine->renderer("POST", "/v1/agent/sessions/chat-workspace-huge/interrupt", json::object());
    ASSERT_TRUE(stream.wait_for("done", 3min).is_object()) << stream.raw().substr(0, 2000);
    // The answer is saved whole just after its stream ends.
    json transcript;
    for (auto const deadline = std::chrono::steady_clock::now() + 3min; std::chrono::steady_clock::now() < deadline;) {
        transcript = json_body(
            programs.engine->renderer("GET", "/v1/agent/conversations/chat-workspace-huge/transcript"))["messages"];
        // The loop waits until the transcript holds two messages and the second ends with done.
        if (transcript.size() == 2 && transcript[1]["events"].back()["kind"] == "done")
            break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(transcript.size(), 2u) << transcript.dump().substr(0, 2000);
    auto const& events = transcript[1]["events"];
    auto const start = std::ranges::find_if(events, [](json const& e) { return e["kind"] == "tool-use-start"; });
    ASSERT_NE(start, events.end());
    // The transcript keeps the note cut to 2000 characters plus "…", not the full 32 MiB.
    auto const& note = (*start)["args"]["note"].get_ref<std::string const&>();
    EXPECT_EQ(note, std::string(2000, 'x') + "…");
    EXPECT_EQ((*start)["args"]["rel_path"], "main.tex");
    // 21 results: the huge call plus the 20 small ones.
    EXPECT_EQ(std::ranges::count_if(events, [](json const& e) { return e["kind"] == "tool-result"; }), 21);
    // The whole transcript stays under 200000 bytes despite the huge argument.
    EXPECT_LT(transcript.dump().size(), 200000u);
}

// A value nested deeper than anything the app sends ends the thread that copies or prints it: it is refused on its
// way in, whichever way it comes, and the engine goes on.
TEST(AgentPrograms, json_nested_too_deeply_is_refused_on_every_way_in_and_the_engine_goes_on)
{
    ProgramEngine programs;
    auto const root = programs.open_project();
    auto body = turn("claude", "[[stand-in:slow]] wait");
    body["workingDirectory"] = root;
    TurnStream running(programs.port(), "chat-workspace-deep", body);
    ASSERT_TRUE(running.wait_for("stream-message").is_object()) << running.raw();
    auto const tools = programs.last_turn_run()["tools"];

    // Each caller brings its own credentials. The renderer sends the session bearer, the shell
    // adds X-WQ-Fs-Token, and a program sends its turn's Authorization.
    enum class Caller { Renderer, Shell, Program };
    struct Route {
        std::string method, path;
        Caller caller;
        std::string body; // "@" stands for the nested list.
    };
    // The routes cover renderer, shell and program ways in, including one MCP batch whose ping
    // carries the nesting.
    Route const routes[] = {
        { "POST", "/v1/agent/sessions/chat-deep/messages", Caller::Renderer,
            R"({"provider":"claude","prompt":"hi","turnId":"turn-1","appContext":{"k":@}})" },
        { "PATCH", "/v1/agent/config", Caller::Renderer, R"({"modelByProvider":@})" },
        { "POST", "/v1/references", Caller::Renderer, R"({"title":"Deep","authors":@})" },
        { "DELETE", "/v1/references/p-1", Caller::Renderer, "@" },
        { "POST", "/v1/fs/write", Caller::Shell, R"({"root":")" + root + R"(","rel_path":"a.tex","content":@})" },
        { "POST", "/mcp", Caller::Program,
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"read_workspace_file",)"
            R"("arguments":{"rel_path":"main.tex","k":@}}})" },
        { "POST", "/mcp", Caller::Program, R"([{"jsonrpc":"2.0","id":1,"method":"ping","params":{"k":@}}])" },
    };
    // At depth 3 the nesting would be "[[[]]]". Depths 1000 to 100000 must all be refused the same
    // way.
    for (std::size_t const depth : { 1000, 10000, 100000 }) {
        auto const nested = std::string(depth, '[') + std::string(depth, ']');
        for (auto const& route : routes) {
            httplib::Request request;
            request.method = route.method;
            request.path = route.path;
            request.body = route.body;
            // Only the first '@' is replaced, and each body holds exactly one.
            request.body.replace(request.body.find('@'), 1, nested);
            request.set_header("Content-Type", "application/json");
            if (route.caller == Caller::Program) {
                request.set_header("Authorization", tools["headers"]["Authorization"].get<std::string>());
            } else {
                request.set_header("Authorization", std::string("Bearer ") + test_session_token);
                if (route.caller == Caller::Shell)
                    request.set_header("X-WQ-Fs-Token", test_file_token);
            }
            auto const reply = programs.engine->client.send(request);
            // A missing reply means the engine died on the input, and the test stops there.
            ASSERT_TRUE(reply) << route.method << " " << route.path << " at depth " << depth << ": the engine is gone";
            EXPECT_EQ(reply->status, 400) << route.path << " at depth " << depth;
            auto const answer = json::parse(reply->body, nullptr, false);
            // MCP replies carry the message at /error/message, and the other routes carry it at
            // /detail.
            auto const where = route.caller == Caller::Program ? "/error/message"_json_pointer : "/detail"_json_pointer;
            EXPECT_EQ(answer.is_object() ? answer.value(where, json()) : json(), "JSON nested too deeply")
                << route.path << " at depth " << depth << ": " << reply->body.substr(0, 200);
        }
    }
    // A program's own output carries its model's tool calls: one nested as deep, printed and then sent.
    for (auto const* provider : { "claude", "codex" }) {
        TurnStream deep(programs.port(), std::string("chat-deep-") + provider, turn(provider, "[[stand-in:deep]] go"));
        EXPECT_EQ(final_text(deep), "The engine answered 400: JSON nested too deeply") << deep.raw().substr(0, 2000);
        auto const kinds = deep.kinds();
        EXPECT_EQ(kinds.empty() ? "" : kinds.back(), "done") << provider;
    }

    // wait(0ms) returning nullopt means the engine process is still running.
    EXPECT_EQ(programs.engine->process.wait(0ms), std::nullopt);
    // A normal read on the same turn still works after all the refusals.
    auto const read = programs.call_tools(tools,
        { { "jsonrpc", "2.0" }, { "id", 2 }, { "method", "tools/call" },
            { "params", { { "name", "read_workspace_file" }, { "arguments", { { "rel_path", "main.tex" } } } } } });
    EXPECT_EQ(mcp_reply(read)["result"]["structuredContent"]["start_line"], 1);
    programs.engine->renderer("POST", "/v1/agent/sessions/chat-workspace-deep/interrupt", json::object());
    EXPECT_EQ(running.wait_for("done")["usage"], (json { { "interrupted", true } })) << running.raw().substr(0, 2000);
}

// What one request may make the engine read and answer is bounded, each bound refused or cut with its name before
// the work is done; just within it, the call is answered as before.
TEST(AgentPrograms, every_bound_of_a_tool_call_and_a_batch_names_itself_just_over_it_and_the_engine_goes_on)
{
    ProgramEngine programs;
    auto const root = programs.open_project();
    // Files of 1025 lines of 1 KiB: one line more than a read answers.
    std::string const line = std::string(1023, 'w') + "\n";
    std::string long_file;
    for (int i = 0; i < 1025; ++i)
        long_file += line;
    for (int i = 1; i <= 5; ++i)
        write_file(programs.project.path / ("long" + std::to_string(i) + ".tex"), long_file);
    auto body = turn("claude", "[[stand-in:slow]] wait");
    body["workingDirectory"] = root;
    TurnStream running(programs.port(), "chat-workspace-bounds", body);
    ASSERT_TRUE(running.wait_for("stream-message").is_object()) << running.raw();
    auto const tools = programs.last_turn_run()["tools"];
    // id defaults to 1. The batch below passes each message's index instead.
    auto const call = [](std::string const& name, json arguments, int id = 1) {
        return json { { "jsonrpc", "2.0" }, { "id", id }, { "method", "tools/call" },
            { "params", { { "name", name }, { "arguments", std::move(arguments) } } } };
    };
    auto const result = [&](json const& message) { return mcp_reply(programs.call_tools(tools, message))["result"]; };
    // The names cycle up to long5 and then repeat it: files(7, "long") gives long1 to long5, then
    // long5 twice.
    auto const files = [](int count, std::string const& stem) {
        json list = json::array();
        for (int i = 1; i <= count; ++i)
            list.push_back({ { "rel_path", stem + std::to_string(std::min(i, 5)) + ".tex" } });
        return list;
    };

    // One read: 1 MiB, and where to read on.
    auto const read = result(call("read_workspace_file", { { "rel_path", "long1.tex" } }))["structuredContent"];
    EXPECT_EQ(read["content"].get<std::string>().size(), 1u << 20);
    EXPECT_EQ(read["end_line"], 1024);
    EXPECT_EQ(read["truncated"], true);
    EXPECT_EQ(read["notice"], "This read stops at 1 MiB, what one read answers: read on from line 1025.");
    // Reading from the offset the notice gives returns the one remaining line.
    auto const rest = result(call("read_workspace_file", { { "rel_path", "long1.tex" }, { "offset", 1025 } }));
    EXPECT_EQ(rest["structuredContent"]["content"], line);

    // A read-many: 4 MiB in all; the file after them is left for another call.
    auto const many = result(call("workspace_read_many", { { "files", files(5, "long") } }))["structuredContent"];
    ASSERT_EQ(many["files"].size(), 5u) << many.dump().substr(0, 400);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(many["files"][i]["content"].get<std::string>().size(), 1u << 20) << i;
    EXPECT_EQ(many["files"][4]["error"], "not read: this call's reads reached 4 MiB in all; read it in another call");

    // Files checked at once.
    EXPECT_EQ(result(call("check_workspace_files", { { "files", files(200, "long") } }))["isError"], false);
    auto const checked = result(call("check_workspace_files", { { "files", files(201, "long") } }));
    EXPECT_EQ(checked["isError"], true);
    EXPECT_EQ(checked["structuredContent"]["error"], "at most 200 files at once");

    // Members of one list or object, and values in all, refused before the message is parsed.
    auto const keys = [](std::size_t count) {
        json arguments { { "rel_path", "main.tex" } };
        for (std::size_t i = 1; i < count; ++i)
            arguments["k" + std::to_string(i)] = 0;
        return arguments;
    };
    EXPECT_EQ(result(call("read_workspace_file", keys(10000)))["structuredContent"]["start_line"], 1);
    auto const too_many_keys = programs.call_tools(tools, call("read_workspace_file", keys(10001)));
    ASSERT_TRUE(too_many_keys);
    EXPECT_EQ(too_many_keys->status, 400);
    EXPECT_EQ(json_body(too_many_keys)["error"]["message"], "a list or object holds more than 10000 members");
    // Ten lists of 10000 zeros stay within the per-list limit. Together they hold 100000 values,
    // which with the rest of the message is more than the request limit.
    json lists = json::array();
    for (int i = 0; i < 10; ++i)
        lists.push_back(json(std::vector<int>(10000, 0)));
    auto const too_many_values
        = programs.call_tools(tools, call("check_workspace_files", { { "files", files(1, "long") }, { "k", lists } }));
    ASSERT_TRUE(too_many_values);
    EXPECT_EQ(too_many_values->status, 400);
    EXPECT_EQ(json_body(too_many_values)["error"]["message"], "the request holds more than 100000 values");

    // Messages of a batch, and what its answers hold: those after 16 MiB are not run.
    auto const pings = [](int count) {
        json batch = json::array();
        for (int i = 0; i < count; ++i)
            batch.push_back({ { "jsonrpc", "2.0" }, { "id", i }, { "method", "ping" } });
        return batch;
    };
    // Sixteen pings get sixteen answers. Seventeen are refused whole with 400.
    EXPECT_EQ(json_body(programs.call_tools(tools, pings(16))).size(), 16u);
    auto const long_batch = programs.call_tools(tools, pings(17));
    ASSERT_TRUE(long_batch);
    EXPECT_EQ(long_batch->status, 400);
    EXPECT_EQ(json_body(long_batch)["error"]["message"], "a batch takes at most 16 messages");
    // Sixteen read-manys of four 1 MiB reads each. Only the first two run, so two such answers
    // already pass 16 MiB while one alone does not.
    json reads = json::array();
    for (int i = 0; i < 16; ++i)
        reads.push_back(call("workspace_read_many", { { "files", files(4, "long") } }, i));
    auto const answers = json_body(programs.call_tools(tools, reads));
    ASSERT_EQ(answers.size(), 16u) << answers.dump().substr(0, 400);
    EXPECT_EQ(answers[0]["result"]["isError"], false);
    EXPECT_EQ(answers[1]["result"]["isError"], false);
    for (int i = 2; i < 16; ++i) {
        // Each message that is not run still gets an answer with its own id.
        EXPECT_EQ(answers[i]["id"], i);
        EXPECT_EQ(answers[i]["error"]["message"],
            "not run: the answers before it in this batch passed 16 MiB; send it again on its own");
    }

    // The engine must still be running after every refusal.
    EXPECT_EQ(programs.engine->process.wait(0ms), std::nullopt);
    programs.engine->renderer("POST", "/v1/agent/sessions/chat-workspace-bounds/interrupt", json::object());
    EXPECT_EQ(running.wait_for("done")["usage"], (json { { "interrupted", true } })) << running.raw().substr(0, 2000);
}
