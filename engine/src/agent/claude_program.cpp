// `claude -p` as its documentation describes it (Claude Code 2.1, 2026: the CLI reference, headless mode and the
// Agent SDK's message types): stream-json lines, token deltas with --include-partial-messages, the session id to
// resume with, MCP servers from a file given with --mcp-config.
#include "agent/agent_program.h"
#include "agent/conversations.h"
#include "agent/mcp.h"
#include "base/text.h"
#include "http/bounded_json.h"
#include <set>

namespace fenk::engine {

using nlohmann::json;

namespace {

std::string text_of(json const& object, char const* name)
{
    auto const found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

json const& member(json const& object, char const* name)
{
    static json const none;
    if (!object.is_object())
        return none;
    auto const found = object.find(name);
    return found == object.end() ? none : *found;
}

std::string const own_tool_prefix = "mcp__" + std::string(mcp_server_name) + "__";

// A tool result's content as text: a text, or the text blocks of a list.
std::string result_text(json const& content)
{
    if (content.is_string())
        return content.get<std::string>();
    std::string text;
    if (content.is_array())
        for (auto const& block : content)
            if (text_of(block, "type") == "text")
                text += (text.empty() ? "" : "\n") + text_of(block, "text");
    return text;
}

class ClaudeStream final : public ProgramStream {
public:
    explicit ClaudeStream(bool offered_tools)
        : m_offered_tools(offered_tools)
    {
    }

    void line(json const& line, ProgramEvents& events) override
    {
        auto const type = text_of(line, "type");
        if (type == "system" && text_of(line, "subtype") == "init") {
            if (auto const id = text_of(line, "session_id"); !id.empty())
                events.session(id);
            if (auto const why = m_offered_tools ? tools_missing(line) : std::nullopt)
                events.give_up(
                    "Claude could not use Fenk's tools (" + *why + "), so it was stopped before answering without them.");
        } else if (type == "system" && text_of(line, "subtype") == "api_retry") {
            // The program waits before it asks again: say why, or the panel only shows it thinking.
            events.event({ { "kind", "thinking-start" }, { "label", retry_notice(line) } });
        } else if (type == "stream_event") {
            partial(member(line, "event"), events);
        } else if (type == "assistant") {
            assistant(line, events);
        } else if (type == "user") {
            tool_results(member(member(line, "message"), "content"), events);
        } else if (type == "result") {
            if (auto const id = text_of(line, "session_id"); !id.empty())
                events.session(id);
            if (!member(line, "is_error").is_boolean() || !line["is_error"].get<bool>()) {
                auto const& usage = member(line, "usage");
                events.completed({ { "input_tokens", usage.is_object() ? usage.value("input_tokens", 0) : 0 },
                    { "output_tokens", usage.is_object() ? usage.value("output_tokens", 0) : 0 } });
                return;
            }
            events.failed(failure_of(line));
        }
    }

    std::optional<std::string> last_error() const override { return m_last_error; }

private:
    // Why the engine's tools are not usable, as the init line tells: the server not connected, or none of its tools
    // listed (Claude Code drops a server's whole list when one schema does not validate).
    static std::optional<std::string> tools_missing(json const& init)
    {
        std::string status = "missing";
        if (auto const& servers = member(init, "mcp_servers"); servers.is_array())
            for (auto const& server : servers)
                if (text_of(server, "name") == mcp_server_name)
                    status = text_of(server, "status");
        if (status != "connected")
            return "their server is " + (status.empty() ? std::string("missing") : status);
        if (auto const& tools = member(init, "tools"); tools.is_array())
            for (auto const& tool : tools)
                if (tool.is_string() && tool.get<std::string>().starts_with(own_tool_prefix))
                    return std::nullopt;
        return "it listed none of them";
    }

    static std::string retry_notice(json const& line)
    {
        auto const count = [&line](char const* name) {
            auto const& value = member(line, name);
            return value.is_number_integer() ? std::to_string(value.get<long long>()) : std::string("?");
        };
        auto const attempt = "retrying (attempt " + count("attempt") + " of " + count("max_retries") + ")";
        auto const& status = member(line, "error_status");
        if (!status.is_number_integer())
            return "Claude cannot reach its service; " + attempt;
        if (status.get<int>() == 429)
            return "Claude is rate-limited; " + attempt;
        return "Claude's service answered " + std::to_string(status.get<int>()) + "; " + attempt;
    }

    void partial(json const& event, ProgramEvents& events)
    {
        auto const type = text_of(event, "type");
        if (type == "message_start") {
            m_message = text_of(member(event, "message"), "id");
        } else if (type == "content_block_delta") {
            auto const& delta = member(event, "delta");
            auto const kind = text_of(delta, "type");
            if (kind == "text_delta") {
                m_streamed.insert(m_message);
                events.text(text_of(delta, "text"));
            } else if (kind == "thinking_delta") {
                m_streamed.insert(m_message);
                m_thinking += text_of(delta, "thinking");
            }
        } else if (type == "content_block_stop" && !m_thinking.empty()) {
            events.event(
                { { "kind", "thinking" }, { "text", std::exchange(m_thinking, {}) }, { "node", "reasoning" } });
        }
    }

    void assistant(json const& line, ProgramEvents& events)
    {
        auto const& message = member(line, "message");
        bool const streamed = m_streamed.contains(text_of(message, "id"));
        auto const& content = member(message, "content");
        if (auto const error = text_of(line, "error"); !error.empty()) {
            // The program's own message about a failed request ("API Error: 429 …"): the turn's failure, which the
            // result line repeats, and no part of the answer.
            auto const said = result_text(content);
            m_last_error = !said.empty()        ? said
                : error == "authentication_failed" ? "Not logged in: authentication_failed"
                                                   : error;
            return;
        }
        if (!content.is_array())
            return;
        for (auto const& block : content) {
            auto const kind = text_of(block, "type");
            if (kind == "text" && !streamed) {
                events.text(text_of(block, "text"));
            } else if (kind == "thinking" && !streamed) {
                if (auto const text = text_of(block, "thinking"); !text.empty())
                    events.event({ { "kind", "thinking" }, { "text", text }, { "node", "reasoning" } });
            } else if (kind == "tool_use") {
                auto const name = text_of(block, "name");
                if (name.starts_with(own_tool_prefix))
                    continue; // The engine's own tools show from the engine's side of the call.
                auto const id = events.next_tool_id();
                m_tools[text_of(block, "id")] = { id, name };
                json start { { "kind", "tool-use-start" }, { "id", id }, { "tool", name } };
                if (block.contains("input"))
                    start["args"] = block["input"];
                events.event(std::move(start));
            }
        }
    }

    void tool_results(json const& content, ProgramEvents& events)
    {
        if (!content.is_array())
            return;
        for (auto const& block : content) {
            if (text_of(block, "type") != "tool_result")
                continue;
            auto const known = m_tools.find(text_of(block, "tool_use_id"));
            if (known == m_tools.end())
                continue;
            auto const& [id, name] = known->second;
            bool const failed = member(block, "is_error").is_boolean() && block["is_error"].get<bool>();
            auto const text = first_characters(result_text(member(block, "content")), 2000);
            json result { { "kind", "tool-result" }, { "id", id }, { "tool", name },
                { "result", failed ? json { { "error", text } } : json { { "text", text } } } };
            if (failed)
                result["isError"] = true;
            events.event(std::move(result));
        }
    }

    std::string failure_of(json const& result)
    {
        if (auto const text = text_of(result, "result"); !text.empty())
            return text;
        std::string joined;
        if (auto const& errors = member(result, "errors"); errors.is_array())
            for (auto const& error : errors)
                if (error.is_string())
                    joined += (joined.empty() ? "" : "; ") + error.get<std::string>();
        if (!joined.empty())
            return joined;
        return m_last_error.value_or("claude could not finish the turn (" + text_of(result, "subtype") + ")");
    }

    bool m_offered_tools; // The engine's tools were offered: a run without them must not go on.
    std::string m_message; // The API message whose deltas stream now.
    std::set<std::string> m_streamed; // Messages whose text came as deltas: their whole copy is not shown again.
    std::string m_thinking;
    std::map<std::string, std::pair<std::string, std::string>> m_tools; // tool_use id → (tool id, name)
    std::optional<std::string> m_last_error;
};

class Claude final : public AgentProgram {
public:
    std::string_view id() const override { return "claude"; }
    std::string_view display_name() const override { return "Claude"; }

    std::optional<bool> signed_in_by_files(
        std::filesystem::path const& home, Environment const& environment) const override
    {
        for (auto const* variable : { "ANTHROPIC_API_KEY", "CLAUDE_CODE_OAUTH_TOKEN" })
            if (auto const value = environment(variable); value && !value->empty())
                return true;
        auto const config = environment("CLAUDE_CONFIG_DIR");
        auto const folder = config && !config->empty() ? std::filesystem::path(*config) : home / ".claude";
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / ".credentials.json", error))
            return true;
        return std::nullopt;
    }

    // Since 2.1.41: {"loggedIn": true, "authMethod": …} on standard output.
    std::vector<std::string> status_arguments() const override { return { "auth", "status" }; }

    bool signed_in(std::optional<int>, std::string const& output) const override
    {
        auto const status = parse_bounded_json(output);
        return status.is_object() && status.contains("loggedIn") && status["loggedIn"].is_boolean()
            && status["loggedIn"].get<bool>();
    }

    std::vector<ProgramModel> models() const override
    {
        return { { "default", "Claude", "The model your Claude account recommends" },
            { "opus", "Opus", "Claude's most capable model" }, { "sonnet", "Sonnet", "" },
            { "haiku", "Haiku", "Fastest" } };
    }

    ProgramLaunch launch(ProgramTurn const& turn) const override
    {
        ProgramLaunch launch;
        auto const config_name = "tools.json";
        json const config { { "mcpServers",
            { { std::string(mcp_server_name),
                { { "type", "http" }, { "url", turn.tools_url },
                    { "headers", { { "Authorization", "Bearer " + turn.tools_secret } } } } } } } };
        std::string allowed;
        for (auto const& name : turn.tool_names)
            allowed += (allowed.empty() ? "" : ",") + own_tool_prefix + name;
        std::string const web = "WebSearch,WebFetch";
        if (turn.web_tools)
            allowed += (allowed.empty() ? "" : ",") + web;
        // No server but the engine's, and that only when the turn offers its tools.
        launch.arguments = { "-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages",
            "--strict-mcp-config" };
        if (!turn.tools_url.empty()) {
            launch.private_file = { config_name, config.dump() };
            launch.arguments.insert(
                launch.arguments.end(), { "--mcp-config", (turn.private_folder / config_name).string() });
        }
        // Its own tools: none but the web ones, and those only with web access on.
        launch.arguments.insert(launch.arguments.end(),
            { "--tools", turn.web_tools ? web : "", "--disallowedTools",
                "Bash,Edit,Write,MultiEdit,NotebookEdit" + (turn.web_tools ? std::string() : "," + web) });
        if (!allowed.empty())
            launch.arguments.insert(launch.arguments.end(), { "--allowedTools", allowed });
        if (turn.model) {
            launch.arguments.push_back("--model");
            launch.arguments.push_back(*turn.model);
        }
        if (turn.resume)
            launch.arguments.push_back("--resume=" + *turn.resume);
        // A write waits for the user's answer on its permission card (milliseconds).
        launch.environment = { { "MCP_TOOL_TIMEOUT", "960000" }, { "MCP_TIMEOUT", "30000" } };
        return launch;
    }

    // "No conversation found with session ID: <id>" (2.1).
    bool is_lost_session(std::string_view failure) const override
    {
        return failure.find("No conversation found with session ID") != std::string_view::npos;
    }

    std::unique_ptr<ProgramStream> stream(ProgramTurn const& turn) const override
    {
        return std::make_unique<ClaudeStream>(!turn.tools_url.empty());
    }
};

}

std::unique_ptr<AgentProgram> claude_program() { return std::make_unique<Claude>(); }

bool is_sign_in_failure(std::string_view message)
{
    auto const lower = fold_case(message);
    for (auto const* sign : { "not logged in", "please run /login", "invalid api key", "authentication_failed",
             "401 unauthorized", "unauthorized", "not signed in", "login required", "token expired", "refresh token" })
        if (lower.find(sign) != std::string::npos)
            return true;
    return false;
}

}
