// How the agent programs' documented output reads as turn events, and the command lines a turn starts them with.
#include "agent/agent_program.h"
#include "agent/program_turn.h"
#include <algorithm>
#include <gtest/gtest.h>

using namespace fenk::engine;
using nlohmann::json;

namespace {

struct Recorded final : ProgramEvents {
    std::vector<json> seen; // {"text": …} for text, else the event; then the session, completion, failure.
    int tools = 0;
    void text(std::string_view chunk) override { seen.push_back({ { "text", chunk } }); }
    void event(json event) override { seen.push_back(std::move(event)); }
    std::string next_tool_id() override { return "t" + std::to_string(++tools); }
    void session(std::string const& id) override { seen.push_back({ { "session", id } }); }
    void completed(json usage) override { seen.push_back({ { "completed", usage } }); }
    void failed(std::string const& message) override { seen.push_back({ { "failed", message } }); }
    void give_up(std::string const& message) override { seen.push_back({ { "gave up", message } }); }
};

ProgramTurn const with_tools { .tools_url = "http://127.0.0.1:4000/mcp" };

std::vector<json> read(
    AgentProgram const& program, std::vector<char const*> const& lines, ProgramTurn const& turn = with_tools)
{
    Recorded recorded;
    auto stream = program.stream(turn);
    for (auto const* line : lines)
        stream->line(json::parse(line), recorded);
    return recorded.seen;
}

bool has(std::vector<std::string> const& arguments, std::string const& argument)
{
    return std::ranges::find(arguments, argument) != arguments.end();
}

}

TEST(CodexStream, reads_the_documented_exec_events_and_leaves_the_engines_own_tools_to_the_engine)
{
    auto const seen = read(*codex_program(),
        {
            R"({"type":"thread.started","thread_id":"0199a213-81c0-7800-8aa1-bbab2a035a53"})",
            R"({"type":"turn.started"})",
            R"({"type":"item.completed","item":{"id":"item_0","type":"reasoning","text":"**Searching**"}})",
            R"({"type":"item.started","item":{"id":"item_1","type":"mcp_tool_call","server":"fenk","tool":"search_papers","arguments":{},"status":"in_progress"}})",
            R"({"type":"item.started","item":{"id":"item_2","type":"web_search","query":"graph transformers"}})",
            R"({"type":"item.completed","item":{"id":"item_2","type":"web_search","query":"graph transformers"}})",
            R"({"type":"item.completed","item":{"id":"item_3","type":"mcp_tool_call","server":"zotero","tool":"find","arguments":{"q":"x"},"status":"failed","error":{"message":"offline"}}})",
            R"({"type":"item.completed","item":{"id":"item_4","type":"agent_message","text":"Three papers discuss them."}})",
            R"({"type":"turn.completed","usage":{"input_tokens":24763,"cached_input_tokens":24448,"output_tokens":122}})",
        });
    std::vector<json> const expected {
        { { "session", "0199a213-81c0-7800-8aa1-bbab2a035a53" } },
        { { "kind", "thinking-start" }, { "node", "reasoning" } },
        { { "kind", "thinking" }, { "text", "**Searching**" }, { "node", "reasoning" } },
        { { "kind", "tool-use-start" }, { "id", "t1" }, { "tool", "web_search" },
            { "args", { { "query", "graph transformers" } } } },
        { { "kind", "tool-result" }, { "id", "t1" }, { "tool", "web_search" } },
        { { "kind", "tool-use-start" }, { "id", "t2" }, { "tool", "find" }, { "server", "zotero" },
            { "args", { { "q", "x" } } } },
        { { "kind", "tool-result" }, { "id", "t2" }, { "tool", "find" }, { "server", "zotero" }, { "isError", true },
            { "result", { { "error", "offline" } } } },
        { { "text", "Three papers discuss them." } },
        { { "completed", { { "input_tokens", 24763 }, { "output_tokens", 122 } } } },
    };
    EXPECT_EQ(seen, expected);
}

TEST(CodexStream, a_failed_turn_says_why_and_retry_notices_explain_a_run_that_just_ends)
{
    EXPECT_EQ(
        read(*codex_program(), { R"({"type":"turn.failed","error":{"message":"unexpected status 401 Unauthorized"}})" })
            .back(),
        (json { { "failed", "unexpected status 401 Unauthorized" } }));
    auto stream = codex_program()->stream(with_tools);
    Recorded recorded;
    stream->line(json::parse(R"({"type":"error","message":"Reconnecting... 2/5"})"), recorded);
    EXPECT_TRUE(recorded.seen.empty());
    EXPECT_EQ(stream->last_error(), "Reconnecting... 2/5");
}

TEST(CodexStream, a_services_error_reply_quoted_whole_fails_with_its_message)
{
    struct Case {
        char const* said;
        char const* shown;
    };
    for (auto const& [said, shown] : {
             Case { R"({\"error\":{\"type\":\"invalid_request_error\",\"code\":null,\"message\":\"Scripted refusal\"}})",
                 "Scripted refusal" },
             Case { R"(unexpected status 400 Bad Request: {\"error\":{\"message\":\"Bad tool schema\"}})",
                 "unexpected status 400 Bad Request: Bad tool schema" },
             Case { R"(unexpected status 401 Unauthorized)", "unexpected status 401 Unauthorized" },
             Case { R"(stream error: {not json})", "stream error: {not json}" },
         }) {
        auto const line = std::string(R"({"type":"turn.failed","error":{"message":")") + said + R"("}})";
        Recorded recorded;
        codex_program()->stream(with_tools)->line(json::parse(line), recorded);
        EXPECT_EQ(recorded.seen.back(), (json { { "failed", shown } })) << said;
    }
}

TEST(ClaudeStream, a_retried_request_says_so_while_the_program_waits)
{
    auto const seen = read(*claude_program(),
        {
            R"({"type":"system","subtype":"api_retry","attempt":3,"max_retries":10,"retry_delay_ms":2170,"error_status":429,"error":"rate_limit","session_id":"s-1"})",
            R"({"type":"system","subtype":"api_retry","attempt":1,"max_retries":10,"retry_delay_ms":512,"error_status":529})",
            R"({"type":"system","subtype":"api_retry","attempt":2,"max_retries":10,"retry_delay_ms":1024,"error_status":null})",
        });
    std::vector<json> const expected {
        { { "kind", "thinking-start" }, { "label", "Claude is rate-limited; retrying (attempt 3 of 10)" } },
        { { "kind", "thinking-start" }, { "label", "Claude's service answered 529; retrying (attempt 1 of 10)" } },
        { { "kind", "thinking-start" }, { "label", "Claude cannot reach its service; retrying (attempt 2 of 10)" } },
    };
    EXPECT_EQ(seen, expected);
}

TEST(ClaudeStream, streams_deltas_once_and_shows_other_tools_with_their_results)
{
    auto const seen = read(*claude_program(),
        {
            R"({"type":"system","subtype":"init","session_id":"s-1","tools":["mcp__fenk__search_papers"],"mcp_servers":[{"name":"fenk","status":"connected"}]})",
            R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"msg_1"}}})",
            R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"Let me "}}})",
            R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"look."}}})",
            R"({"type":"stream_event","event":{"type":"content_block_stop","index":0}})",
            R"({"type":"stream_event","event":{"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"Hel"}}})",
            R"({"type":"stream_event","event":{"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"lo"}}})",
            R"({"type":"assistant","message":{"id":"msg_1","content":[{"type":"thinking","thinking":"Let me look."},{"type":"text","text":"Hello"}]}})",
            R"({"type":"assistant","message":{"id":"msg_2","content":[{"type":"tool_use","id":"toolu_1","name":"mcp__fenk__search_papers","input":{"query":"x"}}]}})",
            R"({"type":"assistant","message":{"id":"msg_3","content":[{"type":"tool_use","id":"toolu_2","name":"WebSearch","input":{"query":"CFP"}}]}})",
            R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"toolu_1","content":"ignored"},{"type":"tool_result","tool_use_id":"toolu_2","content":[{"type":"text","text":"No results"}]}]}})",
            R"({"type":"assistant","message":{"id":"msg_4","content":[{"type":"text","text":"Done."}]}})",
            R"({"type":"result","subtype":"success","is_error":false,"result":"Hello","session_id":"s-1","usage":{"input_tokens":10,"output_tokens":3,"cache_read_input_tokens":100}})",
        });
    std::vector<json> const expected {
        { { "session", "s-1" } },
        { { "kind", "thinking" }, { "text", "Let me look." }, { "node", "reasoning" } },
        { { "text", "Hel" } },
        { { "text", "lo" } },
        { { "kind", "tool-use-start" }, { "id", "t1" }, { "tool", "WebSearch" }, { "args", { { "query", "CFP" } } } },
        { { "kind", "tool-result" }, { "id", "t1" }, { "tool", "WebSearch" },
            { "result", { { "text", "No results" } } } },
        { { "text", "Done." } },
        { { "session", "s-1" } },
        { { "completed", { { "input_tokens", 10 }, { "output_tokens", 3 } } } },
    };
    EXPECT_EQ(seen, expected);
}

TEST(ClaudeStream, an_error_result_fails_with_the_programs_own_words)
{
    struct Case {
        char const* line;
        char const* message;
    };
    Case const cases[] = {
        { R"({"type":"result","subtype":"success","is_error":true,"result":"Not logged in · Please run /login"})",
            "Not logged in · Please run /login" },
        { R"({"type":"result","subtype":"error_during_execution","is_error":true,"errors":["No conversation found with session ID: abc"]})",
            "No conversation found with session ID: abc" },
        { R"({"type":"result","subtype":"error_max_turns","is_error":true})",
            "claude could not finish the turn (error_max_turns)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(read(*claude_program(), { c.line }).back(), (json { { "failed", c.message } })) << c.line;
    // The program's own message about a failed request is the failure, once: no part of the answer.
    EXPECT_EQ(read(*claude_program(),
                  { R"({"type":"assistant","message":{"id":"m","model":"<synthetic>","content":[{"type":"text","text":"API Error: 429 rate_limit_error"}]},"error":"rate_limit","is_api_error_message":true})",
                      R"({"type":"result","subtype":"success","is_error":true,"result":"API Error: 429 rate_limit_error"})" }),
        (std::vector<json> { { { "failed", "API Error: 429 rate_limit_error" } } }));
    EXPECT_TRUE(is_sign_in_failure("Not logged in · Please run /login"));
    EXPECT_TRUE(is_sign_in_failure("unexpected status 401 Unauthorized: Missing bearer"));
    EXPECT_FALSE(is_sign_in_failure("No conversation found with session ID: abc"));
}

TEST(AgentProgramLaunch, turns_off_the_programs_own_writes_commands_and_web_tools_unless_web_access_is_on)
{
    ProgramTurn turn { .model = "opus",
        .resume = "s-1",
        .folder = "/work/paper",
        .private_folder = "/data/turn-1",
        .tools_url = "http://127.0.0.1:4000/mcp",
        .tools_secret = "secret",
        .tool_names = { "search_papers" } };
    auto const claude = claude_program()->launch(turn);
    auto const& c = claude.arguments;
    EXPECT_TRUE(has(c, "--strict-mcp-config") && has(c, "--verbose") && has(c, "--include-partial-messages"));
    EXPECT_EQ(*(std::ranges::find(c, "--tools") + 1), "");
    EXPECT_EQ(*(std::ranges::find(c, "--allowedTools") + 1), "mcp__fenk__search_papers");
    EXPECT_EQ(
        *(std::ranges::find(c, "--disallowedTools") + 1), "Bash,Edit,Write,MultiEdit,NotebookEdit,WebSearch,WebFetch");
    EXPECT_EQ(*(std::ranges::find(c, "--mcp-config") + 1), "/data/turn-1/tools.json");
    EXPECT_TRUE(has(c, "--resume=s-1") && has(c, "opus"));
    // The secret is in the private file only, never on the command line.
    EXPECT_TRUE(std::ranges::none_of(c, [](std::string const& a) { return a.find("secret") != std::string::npos; }));
    EXPECT_NE(claude.private_file->second.find("Bearer secret"), std::string::npos);

    auto const codex = codex_program()->launch(turn);
    auto const& x = codex.arguments;
    EXPECT_TRUE(has(x, "web_search=\"disabled\"") && has(x, "features.shell_tool=false"));
    EXPECT_TRUE(has(x, "read-only") && has(x, "approval_policy=\"never\""));
    EXPECT_EQ(std::vector<std::string>(x.end() - 3, x.end()), (std::vector<std::string> { "resume", "s-1", "-" }));
    EXPECT_TRUE(std::ranges::none_of(x, [](std::string const& a) { return a.find("secret") != std::string::npos; }));
    EXPECT_EQ(codex.environment,
        (std::vector<std::pair<std::string, std::string>> { { "FENK_AGENT_TOOLS_TOKEN", "secret" } }));

    turn.web_tools = true;
    auto const web = claude_program()->launch(turn).arguments;
    EXPECT_EQ(*(std::ranges::find(web, "--tools") + 1), "WebSearch,WebFetch");
    EXPECT_EQ(*(std::ranges::find(web, "--allowedTools") + 1), "mcp__fenk__search_papers,WebSearch,WebFetch");
    EXPECT_TRUE(has(codex_program()->launch(turn).arguments, "web_search=\"live\""));
}

TEST(ClaudeStream, an_init_line_without_the_engines_tools_gives_up_before_any_answer)
{
    struct Case {
        char const* line;
        std::optional<std::string> gave_up;
    };
    Case const cases[] = {
        { R"({"type":"system","subtype":"init","session_id":"s","tools":["mcp__fenk__search_papers"],"mcp_servers":[{"name":"fenk","status":"connected"}]})",
            std::nullopt },
        // A schema the program refused drops the whole list, while the server still reads "connected".
        { R"({"type":"system","subtype":"init","session_id":"s","tools":["WebSearch"],"mcp_servers":[{"name":"fenk","status":"connected"}]})",
            "Claude could not use Fenk's tools (it listed none of them), so it was stopped before answering without "
            "them." },
        { R"({"type":"system","subtype":"init","session_id":"s","tools":[],"mcp_servers":[{"name":"fenk","status":"failed"}]})",
            "Claude could not use Fenk's tools (their server is failed), so it was stopped before answering without "
            "them." },
        { R"({"type":"system","subtype":"init","session_id":"s","tools":[],"mcp_servers":[]})",
            "Claude could not use Fenk's tools (their server is missing), so it was stopped before answering without "
            "them." },
    };
    for (auto const& c : cases) {
        auto const seen = read(*claude_program(), { c.line });
        if (c.gave_up)
            EXPECT_EQ(seen.back(), (json { { "gave up", *c.gave_up } })) << c.line;
        else
            EXPECT_EQ(seen, (std::vector<json> { { { "session", "s" } } })) << c.line;
        // A turn that offered no tools (a title) has nothing to miss.
        EXPECT_EQ(read(*claude_program(), { c.line }, ProgramTurn {}), (std::vector<json> { { { "session", "s" } } }));
    }
}

TEST(AgentProgramLaunch, a_turn_without_the_engines_tools_names_no_server_and_no_secret)
{
    ProgramTurn const turn { .folder = "/data/chats", .private_folder = "/data/turn-2" };
    auto const claude = claude_program()->launch(turn);
    EXPECT_FALSE(claude.private_file);
    EXPECT_FALSE(has(claude.arguments, "--mcp-config") || has(claude.arguments, "--allowedTools"));
    EXPECT_TRUE(has(claude.arguments, "--strict-mcp-config"));
    EXPECT_EQ(*(std::ranges::find(claude.arguments, "--tools") + 1), "");
    auto const codex = codex_program()->launch(turn);
    EXPECT_TRUE(std::ranges::none_of(
        codex.arguments, [](std::string const& a) { return a.starts_with("mcp_servers."); }));
    EXPECT_TRUE(codex.environment.empty());
}

TEST(AgentPrograms, only_the_programs_own_lost_session_answer_asks_for_a_fresh_session)
{
    auto const codex = codex_program();
    auto const claude = claude_program();
    EXPECT_TRUE(claude->is_lost_session("No conversation found with session ID: 4bd1c8e2"));
    EXPECT_TRUE(codex->is_lost_session(
        "Error: thread/resume: thread/resume failed: no rollout found for thread id 01a2 (code -32600)"));
    for (auto const* other : { "API Error: 429 rate_limit_error", "stream disconnected before completion",
             "unexpected status 503 Service Unavailable", "Not logged in · Please run /login" }) {
        EXPECT_FALSE(claude->is_lost_session(other)) << other;
        EXPECT_FALSE(codex->is_lost_session(other)) << other;
    }
}

TEST(AgentPrograms, a_failure_on_the_error_output_is_told_in_the_programs_own_error_line)
{
    struct Case {
        char const* output;
        char const* message;
    };
    Case const cases[] = {
        // A codex too old for an option the engine passes.
        { "Error: unexpected argument '--no-such-option' found\n\n  tip: to pass it as a value, use '--'\n\nUsage: "
          "codex "
          "exec [OPTIONS] [PROMPT]\n\nFor more information, try '--help'.\n",
            "Error: unexpected argument '--no-such-option' found" },
        { "Error: thread/resume: thread/resume failed: no rollout found for thread id 01a2 (code -32600)\n\nStack "
          "backtrace:\n   0: <unknown>\n   1: <unknown>\n",
            "Error: thread/resume: thread/resume failed: no rollout found for thread id 01a2 (code -32600)" },
        { "No conversation found with session ID: 4bd1\n", "No conversation found with session ID: 4bd1" },
        // What a program logs besides its work is no reason for its end: the turn says how it ended instead.
        { "WARNING: proceeding, even though we could not create PATH aliases: Refusing to create helper binaries\n",
            "" },
        { "(node:4121) Warning: an experimental feature\nInfo: retrying\n", "" },
        { "  \n", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(program_error_line(c.output), c.message) << c.output;
}
