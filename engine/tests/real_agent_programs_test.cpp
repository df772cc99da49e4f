// The assistant with the real agent programs a user installs: `codex` and `claude` from npm, pinned in
// tests/agent-programs, signed in to a scripted model service on loopback (tests/agents/model_endpoint.mjs) whose
// replies follow markers in the prompt. The engine finds, runs, resumes and stops them as it does for a user; what a
// real program cannot be made to do (crash, forget its session) stays with the stand-ins of agent_programs_test.
#include "base/child_process.h"
#include "agent_engine_support.h"
#include "running_engine.h"
#include "turn_stream.h"
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <sstream>

using namespace fenk;
using namespace fenk::engine::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Runs the engine against the real agent programs over its HTTP API and checks both what reaches a
// scripted model service and what comes back on each turn's stream. ModelService starts that
// service, learns its port and parses its request log. RealPrograms builds a throwaway home,
// points the programs at the port, can sign them in, then starts the engine with that environment.
// Tests read the log through answers_asked, user_text and engine_tools_offered, and find live
// programs by scanning /proc for the test's HOME. Each test runs once per instantiated provider;
// scripted_key is both the environment's API key and the key piped into the login.
std::string const scripted_key = "scripted-model-key";

// The real programs start slowly on a busy machine: what a test waits for from them may take minutes.
constexpr auto program_wait = 180s;

// The scripted model service, on a port of its own; every request it got is in its log.
class ModelService {
public:
    // The service is a node script run with its log path; the child is spawned to be killed when
    // this process exits, and its stderr goes to the test's own.
    explicit ModelService(std::filesystem::path log)
        : m_log(std::move(log))
    {
        auto node = find_program("node", std::getenv("PATH"));
        if (!node)
            throw std::runtime_error("node is not on PATH");
        auto spawned = ChildProcess::spawn({ .program = *node,
            .arguments = { FENK_MODEL_ENDPOINT, m_log.string() },
            .stderr_mode = OutputMode::Inherit,
            .on_parent_exit = OnParentExit::Kill });
        if (!spawned)
            throw std::runtime_error("cannot start the model service: " + spawned.error().text);
        m_process.emplace(std::move(*spawned));
        // The port arrives as the first stdout line, read one byte at a time so nothing past the
        // newline is consumed; each byte may wait up to 60 seconds (poll counts milliseconds), and
        // the loop also ends on a timeout, a poll error or end of output.
        std::string line;
        char c = 0;
        pollfd watched { m_process->stdout_pipe().get(), POLLIN, 0 };
        while (c != '\n' && ::poll(&watched, 1, 60000) > 0 && ::read(watched.fd, &c, 1) == 1)
            line += c;
        // The newline itself ends up in `line`, and atoi stops at it: "43521\n" gives 43521, while
        // silence or garbage gives 0, which the check below turns into an exception.
        port = std::atoi(line.c_str());
        if (port <= 0)
            throw std::runtime_error("the model service did not say its port");
    }

    // Both providers are pointed at this URL: one through the environment, the other through its
    // configuration file, with "/v1" appended.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

    // The requests that asked for an answer (not token counts), oldest first.
    std::vector<json> answers_asked() const
    {
        // The log is reread whole on every call, so each call sees every request made so far.
        std::vector<json> found;
        std::istringstream lines(read_all(m_log));
        for (std::string line; std::getline(lines, line);) {
            // Parsing without exceptions turns a line that is not valid JSON, such as one still
            // being written, into a discarded value; is_object then skips it.
            auto request = json::parse(line, nullptr, false);
            if (request.is_object() && (request["path"] == "/v1/messages" || request["path"] == "/v1/responses"))
                found.push_back(std::move(request));
        }
        return found;
    }

    // Set once by the constructor and never 0 afterwards, because the constructor throws instead.
    int port = 0;

private:
    std::filesystem::path m_log;
    // Optional only because a ChildProcess comes out of spawn's result; it is filled once spawn
    // has succeeded.
    std::optional<ChildProcess> m_process;
};

// The engine's tools a model request offered, by their own names: claude's "mcp__fenk__<name>" functions, codex's
// functions inside the "mcp__fenk" namespace.
std::set<std::string> engine_tools_offered(json const& request)
{
    // Returns an empty set when the request has no "tools" key; the title test relies on this.
    std::set<std::string> names;
    auto const& body = request["body"];
    if (!body.contains("tools"))
        return names;
    for (auto const& tool : body["tools"]) {
        // value() with a default copes with tool entries that have no name or no type.
        auto const name = tool.value("name", "");
        // The prefix "mcp__fenk__" is 11 characters, so "mcp__fenk__search_papers" becomes
        // "search_papers".
        if (name.starts_with("mcp__fenk__"))
            names.insert(name.substr(11));
        // The other wire format nests the engine's functions: an entry of type "namespace" named
        // "mcp__fenk" holds its own "tools" array, and each inner name is taken as it stands.
        if (tool.value("type", "") == "namespace" && name == "mcp__fenk")
            for (auto const& inner : tool["tools"])
                names.insert(inner.value("name", ""));
    }
    return names;
}

// Every text a model request carried from the user's side.
std::string user_text(json const& request)
{
    // Each piece ends with a newline, so searches match inside a single message or part rather
    // than across two joined pieces.
    std::string text;
    // Content may be a plain string or an array of parts; only parts that are objects with a
    // string "text" count, so image or tool-result parts are skipped.
    auto const add = [&](json const& content) {
        if (content.is_string())
            text += content.get<std::string>() + "\n";
        else if (content.is_array())
            for (auto const& part : content)
                if (part.is_object() && part.contains("text") && part["text"].is_string())
                    text += part["text"].get<std::string>() + "\n";
    };
    auto const& body = request["body"];
    // The two wire formats keep the conversation under "messages" and under "input"; both are
    // scanned, and only entries whose role is "user" are read.
    for (auto const* list : { "messages", "input" })
        if (body.contains(list) && body[list].is_array())
            for (auto const& message : body[list])
                if (message.value("role", "") == "user")
                    add(message["content"]);
    return text;
}

// A /proc file of a process that may end while it is read: reading a gone process's file fails with ESRCH.
std::string read_process_file(std::filesystem::path const& path)
{
    // read_all reports failure by throwing ios_base::failure; an empty result makes the caller
    // skip the process as if it had no match.
    try {
        return read_all(path);
    } catch (std::ios_base::failure const&) {
        return {};
    }
}

// The processes whose environment carries `home`, other than `except`: the programs the engine started for a test.
std::vector<int> processes_with_home(std::filesystem::path const& home, int except)
{
    // The match is on the whole entry, so "HOME=/tmp/a" does not match "HOME=/tmp/ab".
    std::vector<int> found;
    auto const wanted = "HOME=" + home.string();
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        auto const name = entry.path().filename().string();
        // Only numeric /proc entries are processes. `except` is the engine's own pid, whose
        // environment holds the same HOME.
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == except)
            continue;
        auto const stat = read_process_file(entry.path() / "stat");
        // The state letter comes two characters after the last ')' in stat, because the command
        // name inside the parentheses may itself contain ')'. A zombie ("Z") has ended and is only
        // waiting to be reaped, so it does not count; an empty read finds no ')' and is skipped
        // too.
        if (auto const close = stat.rfind(')'); close == std::string::npos || stat.substr(close + 2, 1) == "Z")
            continue;
        auto const environment = read_process_file(entry.path() / "environ");
        std::size_t at = 0;
        // environ is a run of NUL-terminated "NAME=value" entries; each one is compared in turn,
        // and the last entry is also handled when it has no terminating NUL.
        while (at < environment.size()) {
            auto const end = environment.find('\0', at);
            if (environment.compare(at, (end == std::string::npos ? environment.size() : end) - at, wanted) == 0) {
                found.push_back(std::stoi(name));
                break;
            }
            at = end == std::string::npos ? environment.size() : end + 1;
        }
    }
    return found;
}

// Members are built in declaration order: the folders exist before the model service writes its
// log into home, and the service's port is known before the constructor writes configurations that
// name it. The engine is optional so that it starts last, in the constructor body, after sign-in;
// being declared last, it is also destroyed first.
struct RealPrograms {
    TemporaryFolder data { "real-programs-data" };
    TemporaryFolder home { "real-programs-home" };
    TemporaryFolder project { "real-programs-project" };
    ModelService model { home.path / "model-requests.jsonl" };
    std::optional<RunningEngine> engine;

    // With signed_in false the API key is empty and no login is run, leaving both programs without
    // credentials, which the signed-out test relies on.
    explicit RealPrograms(bool signed_in = true)
    {
        // Codex reads its service from its own configuration; the model is set so its tools come as plain functions.
        write_file(home.path / ".codex" / "config.toml",
            "model = \"gpt-5.4\"\nmodel_provider = \"scripted\"\ncheck_for_update_on_startup = false\n\n"
            "[model_providers.scripted]\nname = \"Scripted\"\nbase_url = \""
                + model.url()
                + "/v1\"\nwire_api = \"responses\"\nrequires_openai_auth = true\n"
                  "supports_websockets = false\n");
        // The pinned programs' folder comes first in PATH, so they are found before any copy
        // installed elsewhere.
        std::string const path = std::string(FENK_AGENT_PROGRAMS_DIR) + ":" + std::getenv("PATH");
        std::map<std::string, std::string> environment { { "PATH", path }, { "HOME", home.path.string() },
            { "ANTHROPIC_BASE_URL", model.url() }, { "ANTHROPIC_API_KEY", signed_in ? scripted_key : "" },
            { "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1" }, { "DISABLE_AUTOUPDATER", "1" } };
        if (signed_in)
            sign_in_to_codex(environment);
        // The engine starts only once the login has written its credentials under the test's home.
        engine.emplace(data.path, environment);
    }

    // As a user with an API key signs in: `codex login --with-api-key`, the key on standard input.
    void sign_in_to_codex(std::map<std::string, std::string> const& environment)
    {
        // The login gets this process's environment with HOME and PATH replaced, so it writes
        // under the test's home and runs the pinned program; the map's other variables are not
        // passed to it.
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry)
            if (!std::string_view(*entry).starts_with("HOME=") && !std::string_view(*entry).starts_with("PATH="))
                variables.emplace_back(*entry);
        variables.push_back("HOME=" + environment.at("HOME"));
        variables.push_back("PATH=" + environment.at("PATH"));
        auto login = ChildProcess::spawn({ .program = std::filesystem::path(FENK_AGENT_PROGRAMS_DIR) / "codex",
            .arguments = { "login", "--with-api-key" },
            .environment = variables,
            .stdin_mode = StdinMode::Pipe,
            .stdout_mode = OutputMode::Null,
            .stderr_mode = OutputMode::Null });
        // An ASSERT here returns from this helper only: the test is already marked failed, but the
        // constructor still goes on to start the engine.
        ASSERT_TRUE(login) << login.error().text;
        auto const key = scripted_key + "\n";
        ASSERT_EQ(::write(login->stdin_pipe().get(), key.data(), key.size()), static_cast<ssize_t>(key.size()));
        // Resetting the pipe closes its write end, so the login sees the end of its input; this
        // has to come before wait, which could otherwise wait on a program still reading.
        login->stdin_pipe().reset();
        ASSERT_TRUE(login->wait().success());
    }

    int port() const { return engine->port; }
    std::string open_project() { return open_manuscript(*engine, project.path); }
    json answer(std::string const& conversation, std::string const& request_id, std::string const& decision)
    {
        return answer_permission(*engine, conversation, request_id, decision);
    }
    // The programs this engine started that are still running.
    std::vector<int> programs_running() { return processes_with_home(home.path, engine->process.pid()); }
    // Polls every 50 ms for up to program_wait; the result comes from one last check after the
    // loop, so a program that ends exactly at the deadline still counts as gone.
    bool no_program_left()
    {
        auto const deadline = std::chrono::steady_clock::now() + program_wait;
        while (!programs_running().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return programs_running().empty();
    }
    // Whether the program has asked the model a question holding `text`, waiting for it.
    bool model_asked(std::string const& text)
    {
        // The log grows while the program runs, so it is reread on every 100 ms pass until the
        // text shows up or program_wait runs out.
        auto const deadline = std::chrono::steady_clock::now() + program_wait;
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto const& request : model.answers_asked())
                if (user_text(request).find(text) != std::string::npos)
                    return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // The last request the program sent that offered the engine's tools: the one a turn's answer came from.
    json last_turn_request()
    {
        // Walks from the newest request back. Requests that offered none of the engine's tools are
        // passed over; returns null when no request offered any.
        auto const asked = model.answers_asked();
        for (auto request = asked.rbegin(); request != asked.rend(); ++request)
            if (!engine_tools_offered(*request).empty())
                return *request;
        return nullptr;
    }
};

// The body of a turn POST; turn_id defaults so that tests with a single turn need not name one.
json turn(std::string const& provider, std::string const& prompt, std::string const& turn_id = "turn-1")
{
    return { { "provider", provider }, { "prompt", prompt }, { "turnId", turn_id } };
}

// Reads every envelope that arrives within program_wait and keeps the text of the last
// "final-message"; the result is empty when none arrives.
std::string final_text(TurnStream& stream)
{
    std::string text;
    for (auto const& envelope : stream.envelopes(program_wait))
        if (envelope["event"]["kind"] == "final-message")
            text = envelope["event"]["text"];
    return text;
}

// The exact set expected for a conversation that has no working directory; tests compare with
// equality, so an extra tool offered fails too.
std::set<std::string> const chat_tools { "search_papers", "suggest_citations", "find_evidence", "list_project_papers",
    "get_paper_context", "get_full_document_text", "discover_papers", "search_venues", "get_current_app_context" };

// The chat set plus the workspace tools, expected once a turn carries a workingDirectory.
std::set<std::string> project_tools()
{
    auto tools = chat_tools;
    for (auto const* name : { "list_authorized_workspaces", "workspace_info", "list_workspace_files",
             "search_workspace_files", "stat_workspace_file", "check_workspace_files", "read_workspace_file",
             "workspace_read_many", "create_workspace_file", "apply_workspace_edit", "write_workspace_file",
             "import_workspace_attachment", "compile_workspace_latex", "save_workspace_version",
             "list_workspace_versions", "get_workspace_version_diff", "workspace_revert" })
        tools.insert(name);
    return tools;
}

// The provider's status once its status command has answered: on a busy machine the engine's check of a signed-out
// program can run out of time ("did not answer"), and is asked again, as Settings' "Refresh" does.
json provider_status(RealPrograms& programs, std::string const& provider)
{
    // A provider missing from the list leaves `found` null, so no retry is made and null is
    // returned.
    json found;
    for (auto const& status : json_body(programs.engine->renderer("GET", "/v1/agent/providers")))
        if (status["id"] == provider)
            found = status;
    // Only a status whose detail ends with "did not answer" is asked again; any other status,
    // ready or not, is returned as first read.
    auto const unanswered = [&] { return found.is_object() && found.value("detail", "").ends_with("did not answer"); };
    for (auto const deadline = std::chrono::steady_clock::now() + program_wait;
         unanswered() && std::chrono::steady_clock::now() < deadline;) {
        // A forced probe of one provider is expected to reply with a one-element array; any other
        // reply becomes null, which ends the loop. After program_wait the last status seen is
        // returned, whatever it says.
        auto const probed = json_body(
            programs.engine->renderer("POST", "/v1/agent/probe", json { { "provider", provider }, { "force", true } }));
        found = probed.is_array() && probed.size() == 1 ? probed[0] : json();
    }
    return found;
}

// The test parameter is the provider name, which is passed on in every turn body and status
// lookup.
class RealProgram : public ::testing::TestWithParam<std::string> { };

}

// Without credentials the provider must be installed but reported as not signed in, must list no
// models, and must refuse a turn with 503 and a message naming it.
TEST_P(RealProgram, signed_out_it_is_told_apart_and_its_turns_are_refused)
{
    auto const provider = GetParam();
    RealPrograms programs(false);
    auto const status = provider_status(programs, provider);
    EXPECT_EQ(status["status"], "not-authenticated") << status;
    EXPECT_EQ(status["installed"], true);
    EXPECT_EQ(
        status["detail"], provider == "claude" ? "Sign in: run `claude auth login`" : "Sign in: run `codex login`");
    for (auto const& model : json_body(programs.engine->renderer("GET", "/v1/agent/models")))
        EXPECT_NE(model["provider"], provider) << model;
    // The 503 is checked against a new session, so the refusal comes before any program is started
    // for the turn.
    auto const refused
        = programs.engine->renderer("POST", "/v1/agent/sessions/chat-plan-1/messages", turn(provider, "hello"));
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(json_body(refused)["detail"],
        std::string(provider == "claude" ? "Claude" : "Codex") + " is not available: it is not signed in");
}

TEST_P(RealProgram, streams_its_answer_and_resumes_its_own_session_on_the_next_turn)
{
    auto const provider = GetParam();
    RealPrograms programs;
    auto const status = provider_status(programs, provider);
    EXPECT_EQ(status["status"], "ready") << status;
    auto const models = json_body(programs.engine->renderer("GET", "/v1/agent/models"));
    // The provider's first listed model must have the id "default".
    auto const first = std::ranges::find_if(models, [&](json const& m) { return m["provider"] == provider; });
    ASSERT_NE(first, models.end());
    EXPECT_EQ((*first)["id"], "default");

    {
        TurnStream stream(programs.port(), "chat-plan-2", turn(provider, "Where do quokkas live?", "turn-1"));
        EXPECT_EQ(final_text(stream), "Scripted answer: Where do quokkas live?") << stream.raw();
        EXPECT_EQ(stream.streamed_so_far(), "Scripted answer: Where do quokkas live?");
        EXPECT_EQ(stream.last_kind(program_wait), "done");
    }
    TurnStream second(programs.port(), "chat-plan-2", turn(provider, "And what do they eat?", "turn-2"));
    EXPECT_EQ(final_text(second), "Scripted answer: And what do they eat?") << second.raw();
    // The program went on with its session: the model saw the first question again, though the engine sent only the
    // second.
    auto const request = programs.last_turn_request();
    EXPECT_NE(user_text(request).find("Where do quokkas live?"), std::string::npos) << user_text(request);
    // After two finished turns no program may still be running under the test's home.
    EXPECT_TRUE(programs.no_program_left());
}

TEST_P(RealProgram, offers_the_model_every_tool_the_engine_lists_and_finds_a_paper_with_one)
{
    auto const provider = GetParam();
    RealPrograms programs;
    // The reference gives search_papers something to find; the prompt's [[model:call ...]] marker
    // makes the scripted model ask for that tool.
    auto const added
        = programs.engine->renderer("POST", "/v1/references", json { { "title", "Quokkas of Rottnest Island" } });
    ASSERT_TRUE(added->status == 200 || added->status == 201) << added->body;

    TurnStream chat(programs.port(), "chat-references-3",
        turn(provider, R"([[model:call search_papers {"query":"quokkas"}]] What do my papers say about quokkas?)"));
    auto const tool = chat.wait_for("tool-use-start", program_wait);
    EXPECT_EQ(tool["tool"], "search_papers") << chat.raw();
    EXPECT_EQ(tool["server"], "fenk");
    EXPECT_NE(final_text(chat).find("Quokkas of Rottnest Island"), std::string::npos) << chat.raw();
    // The chat conversation must be offered exactly chat_tools, and the later turn in the project
    // exactly project_tools.
    EXPECT_EQ(engine_tools_offered(programs.last_turn_request()), chat_tools);

    auto body = turn(provider, "What is in this project?");
    body["workingDirectory"] = programs.open_project();
    TurnStream project(programs.port(), "chat-workspace-3", body);
    EXPECT_EQ(project.last_kind(program_wait), "done") << project.raw();
    EXPECT_EQ(engine_tools_offered(programs.last_turn_request()), project_tools());
}

TEST_P(RealProgram, a_write_shows_the_card_and_only_allow_writes_it)
{
    auto const provider = GetParam();
    // A fresh RealPrograms for each decision, so deny starts from an untouched main.tex and not
    // from allow's edit.
    for (auto const* decision : { "allow", "deny" }) {
        RealPrograms programs;
        auto const root = programs.open_project();
        auto const before = read_all(programs.project.path / "main.tex");
        auto body = turn(provider,
            R"([[model:call apply_workspace_edit {"rel_path":"main.tex","edits":[{"old_text":"Hello.","new_text":"Hello, quokkas."}]}]] Greet the quokkas.)");
        body["workingDirectory"] = root;
        TurnStream stream(programs.port(), "chat-workspace-4", body);
        // The edit must wait at a permission card carrying a unified diff; until it is answered
        // the file stays as it was.
        auto const request = stream.wait_for("permission-request", program_wait);
        ASSERT_TRUE(request.is_object()) << stream.raw();
        EXPECT_EQ(request["tool"], "apply_workspace_edit");
        EXPECT_EQ(request["title"], "Edit main.tex?");
        EXPECT_NE(request["diff"]["unified"].get<std::string>().find("+Hello, quokkas."), std::string::npos);
        EXPECT_EQ(read_all(programs.project.path / "main.tex"), before) << "nothing is written before the answer";
        // "handled" true means the engine matched the card's id while it was still pending;
        // compare the false answer after the program is killed below.
        EXPECT_EQ(programs.answer("chat-workspace-4", request["id"], decision)["handled"], true);
        auto const text = final_text(stream);
        EXPECT_EQ(stream.last_kind(program_wait), "done") << stream.raw();
        auto const after = read_all(programs.project.path / "main.tex");
        // Allow writes the edit and the model gets the tool's answer; deny leaves the file byte
        // for byte and the model is told the user denied it.
        if (std::string(decision) == "allow") {
            EXPECT_EQ(after, "\\documentclass{article}\n\\begin{document}\nHello, quokkas.\n\\end{document}\n");
            EXPECT_NE(text.find("The tool answered:"), std::string::npos) << text;
        } else {
            EXPECT_EQ(after, before);
            EXPECT_NE(text.find("Permission denied by the user"), std::string::npos) << text;
        }
    }
}

TEST_P(RealProgram, stop_during_an_answer_or_at_a_card_leaves_no_process)
{
    auto const provider = GetParam();
    RealPrograms programs;
    // The [[model:slow]] marker keeps the answer going long enough for the stop to land in the
    // middle of it.
    TurnStream answering(programs.port(), "chat-plan-5", turn(provider, "[[model:slow]] Tell me everything."));
    // Codex hands over its answer whole, at the end: the model being asked is what shows the answer under way.
    ASSERT_TRUE(programs.model_asked("Tell me everything.")) << answering.raw();
    // While the model is being asked at least one program must be alive, so the check that none is
    // left afterwards shows the stop ended it.
    EXPECT_FALSE(programs.programs_running().empty());
    EXPECT_EQ(
        programs.engine->renderer("POST", "/v1/agent/sessions/chat-plan-5/interrupt", json::object())->status, 204);
    // A stopped turn ends with "done" whose usage is exactly {"interrupted": true}.
    EXPECT_EQ(answering.wait_for("done", program_wait)["usage"], (json { { "interrupted", true } }));
    EXPECT_TRUE(programs.no_program_left());

    // The second half stops at a permission card instead: the turn ends the same way and the file
    // the card asked about is never created.
    auto const root = programs.open_project();
    auto body
        = turn(provider, R"([[model:call create_workspace_file {"rel_path":"notes.md","content":"quokkas"}]] Notes.)");
    body["workingDirectory"] = root;
    TurnStream carding(programs.port(), "chat-workspace-5", body);
    ASSERT_TRUE(carding.wait_for("permission-request", program_wait).is_object()) << carding.raw();
    EXPECT_EQ(
        programs.engine->renderer("POST", "/v1/agent/sessions/chat-workspace-5/interrupt", json::object())->status,
        204);
    EXPECT_EQ(carding.wait_for("done", program_wait)["usage"], (json { { "interrupted", true } }));
    EXPECT_TRUE(programs.no_program_left());
    EXPECT_FALSE(std::filesystem::exists(programs.project.path / "notes.md"));
}

TEST_P(RealProgram, a_program_that_ends_while_its_card_waits_leaves_nothing_written_and_the_engine_serving)
{
    auto const provider = GetParam();
    RealPrograms programs;
    auto body
        = turn(provider, R"([[model:call create_workspace_file {"rel_path":"notes.md","content":"quokkas"}]] Notes.)");
    body["workingDirectory"] = programs.open_project();
    TurnStream stream(programs.port(), "chat-workspace-6", body);
    auto const request = stream.wait_for("permission-request", program_wait);
    ASSERT_TRUE(request.is_object()) << stream.raw();
    // Every program started for this test is killed with SIGKILL while its card waits, which gives
    // the "signal 9" in the expected message.
    for (auto pid : programs.programs_running())
        ::kill(pid, SIGKILL);
    // The card is withdrawn as expired, the turn says the program ended (not what it last logged), and a late Allow
    // writes nothing.
    EXPECT_EQ(stream.last_kind(program_wait), "error") << stream.raw();
    EXPECT_EQ(stream.wait_for("error", program_wait)["message"], provider + " stopped unexpectedly (signal 9)");
    json withdrawn;
    for (auto const& envelope : stream.envelopes())
        if (envelope["event"]["kind"] == "tool-result" && envelope["event"]["tool"] == "create_workspace_file")
            withdrawn = envelope["event"];
    EXPECT_EQ(withdrawn["result"], (json { { "error", "Permission request expired" } })) << stream.raw();
    // Once the card has expired its id is no longer pending, so an Allow is reported as not
    // handled and writes nothing.
    EXPECT_EQ(programs.answer("chat-workspace-6", request["id"], "allow")["handled"], false);
    EXPECT_FALSE(std::filesystem::exists(programs.project.path / "notes.md"));
    // The engine must still answer its health check after losing the program mid-card.
    EXPECT_EQ(programs.engine->client.Get("/health")->body, R"({"ready":true})");
    EXPECT_TRUE(programs.no_program_left());
}

TEST_P(RealProgram, an_attached_file_and_the_screen_reach_the_program)
{
    auto const provider = GetParam();
    RealPrograms programs;
    // The file name holds a space, and the path must still reach the program whole.
    auto const notes = programs.home.path / "field notes.txt";
    write_file(notes, "Quokkas smile for photographs.\n");

    // A message with only an attachment still tells the program what was attached.
    auto only = turn(provider, "");
    only["attachments"] = json::array({ notes.string() });
    TurnStream attached(programs.port(), "chat-plan-7", only);
    EXPECT_EQ(attached.last_kind(program_wait), "done") << attached.raw();
    EXPECT_NE(user_text(programs.last_turn_request()).find(notes.string()), std::string::npos);
    EXPECT_TRUE(engine_tools_offered(programs.last_turn_request()).contains("read_attachment"));

    // The path is put into the marker's JSON by string concatenation; a path containing a quote or
    // backslash would break that JSON.
    auto reading
        = turn(provider, "[[model:call read_attachment {\"path\":\"" + notes.string() + "\"}]] What is in it?");
    reading["attachments"] = json::array({ notes.string() });
    TurnStream read(programs.port(), "chat-plan-8", reading);
    EXPECT_NE(final_text(read).find("Quokkas smile for photographs."), std::string::npos) << read.raw();

    // get_current_app_context must report the appContext sent with the turn, and the manuscript's
    // details must also appear in the text sent to the model.
    auto planning = turn(provider, "[[model:call get_current_app_context]] Plan my week.");
    planning["appContext"] = { { "surface", "plan" },
        { "currentManuscript", { { "id", "m1" }, { "title", "Graphs of quokkas" }, { "deadline", "2027-01-10" } } } };
    TurnStream plan(programs.port(), "chat-plan-9", planning);
    EXPECT_NE(final_text(plan).find("Graphs of quokkas"), std::string::npos) << plan.raw();
    EXPECT_NE(user_text(programs.last_turn_request()).find("2027-01-10"), std::string::npos);
}

TEST_P(RealProgram, a_stop_on_the_first_turn_keeps_the_session_the_program_named_for_the_next_turns)
{
    auto const provider = GetParam();
    RealPrograms programs;
    TurnStream first(programs.port(), "chat-plan-10", turn(provider, "[[model:slow]] Tell me about wombats."));
    ASSERT_TRUE(programs.model_asked("Tell me about wombats.")) << first.raw();
    // The interrupt's reply is not checked; the next turn is sent at once, while the stopped
    // program may still be ending.
    programs.engine->renderer("POST", "/v1/agent/sessions/chat-plan-10/interrupt", json::object());
    // Continue, at once as a click on it comes while the stopped program still ends, then the next question: each
    // goes on with the stopped turn's session.
    for (auto const* question : { "Continue.", "And where do they sleep?" }) {
        // The question doubles as the turn id, so each turn in the loop gets its own.
        TurnStream next(programs.port(), "chat-plan-10", turn(provider, question, question));
        EXPECT_EQ(next.last_kind(program_wait), "done") << next.raw();
        auto const asked = user_text(programs.last_turn_request());
        EXPECT_NE(asked.find(question), std::string::npos) << asked;
        // Seeing the stopped first question without a "<conversation_history>" block shows the
        // program resumed its own session rather than being retold the conversation.
        EXPECT_NE(asked.find("Tell me about wombats."), std::string::npos) << question << ": " << asked;
        EXPECT_EQ(asked.find("<conversation_history>"), std::string::npos) << "retold, not resumed: " << asked;
    }
    // The first stream's "done" is read only after both later turns, and it must still report the
    // stop.
    EXPECT_EQ(first.wait_for("done", program_wait)["usage"], (json { { "interrupted", true } }));
    EXPECT_TRUE(programs.no_program_left());
}

TEST_P(RealProgram, a_refusal_of_the_model_service_is_told_once_as_the_turns_failure)
{
    auto const provider = GetParam();
    RealPrograms programs;
    // The [[model:refuse 400]] marker makes the service reject the request with status 400 and the
    // text "Scripted refusal".
    TurnStream stream(programs.port(), "chat-plan-11", turn(provider, "[[model:refuse 400]] Hello?"));
    EXPECT_EQ(stream.last_kind(program_wait), "error") << stream.raw();
    auto const failure = stream.wait_for("error", program_wait)["message"].get<std::string>();
    EXPECT_NE(failure.find("Scripted refusal"), std::string::npos) << failure;
    // The exact message is checked for one provider only; the other must just carry the refusal
    // text.
    if (provider == "claude") {
        EXPECT_EQ(failure, "API Error: 400 Scripted refusal");
    }
    // Nothing may have been streamed as answer text, so the failure shows only as the turn's
    // error.
    EXPECT_EQ(stream.streamed_so_far(), "") << "the failure was also shown as the answer";
}

TEST_P(RealProgram, a_title_turn_offers_the_program_no_tools)
{
    auto const provider = GetParam();
    RealPrograms programs;
    // A session id beginning "title-" together with this prompt is the title case: the last
    // request must offer no engine tools, and the manuscript title from appContext must stay out
    // of it.
    auto body = turn(provider, "Give a SHORT title for: quokkas at dawn");
    body["appContext"] = { { "surface", "plan" }, { "currentManuscript", { { "title", "Secret draft" } } } };
    TurnStream stream(programs.port(), "title-12", body);
    EXPECT_EQ(stream.last_kind(program_wait), "done") << stream.raw();
    // asked.back() is the very last request of any kind, not last_turn_request, which would skip a
    // request that offered no tools.
    auto const asked = programs.model.answers_asked();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(engine_tools_offered(asked.back()), std::set<std::string>());
    EXPECT_EQ(user_text(asked.back()).find("Secret draft"), std::string::npos) << user_text(asked.back());
}

// Every TEST_P above runs once with "codex" and once with "claude" as its parameter.
INSTANTIATE_TEST_SUITE_P(Programs, RealProgram, ::testing::Values("codex", "claude"));
