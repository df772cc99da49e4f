// `codex exec` as its documentation describes it (codex CLI 0.1xx, 2026: docs/exec.md, the TypeScript SDK's event
// types): JSON Lines on standard output, whole items rather than token deltas, the thread id to resume with.
#include "agent/agent_program.h"
#include "agent/mcp.h"
#include "base/text.h"

namespace fenk::engine {

using nlohmann::json;

namespace {

constexpr char const* tools_token_variable = "FENK_AGENT_TOOLS_TOKEN";

std::string toml_text(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string text_of(json const& object, char const* name)
{
    auto const found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A failure that quotes the service's error reply whole ("{"error":{"message":…}}", after the program's own words or
// alone), told by the reply's message.
std::string readable_failure(std::string const& message)
{
    auto const brace = message.find('{');
    if (brace == std::string::npos)
        return message;
    auto const reply = json::parse(message.substr(brace), nullptr, false);
    if (!reply.is_object())
        return message;
    auto const& error = reply.contains("error") && reply["error"].is_object() ? reply["error"] : reply;
    auto const said = text_of(error, "message");
    if (said.empty())
        return message;
    auto const before = trim_white_space(std::string_view(message).substr(0, brace));
    return before.empty() ? said : std::string(before) + " " + said;
}

class CodexStream final : public ProgramStream {
public:
    void line(json const& line, ProgramEvents& events) override
    {
        auto const type = text_of(line, "type");
        if (type == "thread.started") {
            if (auto const id = text_of(line, "thread_id"); !id.empty())
                events.session(id);
        } else if (type == "turn.started") {
            events.event({ { "kind", "thinking-start" }, { "node", "reasoning" } });
        } else if (type == "item.started" || type == "item.updated" || type == "item.completed") {
            if (auto const item = line.find("item"); item != line.end() && item->is_object())
                this->item(*item, type == "item.completed", events);
        } else if (type == "turn.completed") {
            auto const& usage = line.contains("usage") && line["usage"].is_object() ? line["usage"] : json::object();
            events.completed({ { "input_tokens", usage.value("input_tokens", 0) },
                { "output_tokens", usage.value("output_tokens", 0) } });
        } else if (type == "turn.failed") {
            auto const& error = line.contains("error") && line["error"].is_object() ? line["error"] : json::object();
            auto message = text_of(error, "message");
            events.failed(
                message.empty() ? m_last_error.value_or("codex could not finish the turn") : readable_failure(message));
        } else if (type == "error") {
            // Also retry notices ("Reconnecting... 2/5"): only the reason if the run ends without a result.
            if (auto message = text_of(line, "message"); !message.empty())
                m_last_error = readable_failure(message);
        }
    }

    std::optional<std::string> last_error() const override { return m_last_error; }

private:
    void item(json const& item, bool completed, ProgramEvents& events)
    {
        auto const type = text_of(item, "type");
        auto const key = text_of(item, "id");
        if (type == "agent_message") {
            if (completed)
                events.text(text_of(item, "text"));
        } else if (type == "reasoning") {
            if (auto const text = text_of(item, "text"); completed && !text.empty())
                events.event({ { "kind", "thinking" }, { "text", text }, { "node", "reasoning" } });
        } else if (type == "command_execution") {
            auto const status = text_of(item, "status");
            events.event({ { "kind", "progress" }, { "text", text_of(item, "command") }, { "node", "command" },
                { "status",
                    !completed                  ? "started"
                        : status == "completed" ? "completed"
                                                : "failed" } });
        } else if (type == "mcp_tool_call") {
            // The engine's own tools show from the engine's side of the call.
            if (text_of(item, "server") != mcp_server_name)
                tool(key, text_of(item, "tool"), text_of(item, "server"), item.value("arguments", json()), item,
                    completed, events);
        } else if (type == "web_search") {
            tool(key, "web_search", "", { { "query", text_of(item, "query") } }, item, completed, events);
        } else if (type == "todo_list" && completed) {
            std::string text;
            if (auto const items = item.find("items"); items != item.end() && items->is_array())
                for (auto const& entry : *items)
                    text += (text.empty() ? "" : "\n") + std::string(entry.value("completed", false) ? "✓ " : "• ")
                        + text_of(entry, "text");
            if (!text.empty())
                events.event({ { "kind", "progress" }, { "text", text }, { "node", "plan" } });
        } else if (type == "file_change" && completed) {
            std::string paths;
            if (auto const changes = item.find("changes"); changes != item.end() && changes->is_array())
                for (auto const& change : *changes)
                    paths += (paths.empty() ? "" : ", ") + text_of(change, "path");
            events.event({ { "kind", "progress" }, { "text", paths }, { "node", "fileChange" },
                { "status", text_of(item, "status") == "completed" ? "completed" : "failed" } });
        }
    }

    void tool(std::string const& key, std::string const& name, std::string const& server, json const& arguments,
        json const& item, bool completed, ProgramEvents& events)
    {
        auto known = m_tools.find(key);
        if (known == m_tools.end()) {
            known = m_tools.emplace(key, events.next_tool_id()).first;
            json start { { "kind", "tool-use-start" }, { "id", known->second }, { "tool", name } };
            if (!server.empty())
                start["server"] = server;
            if (!arguments.is_null())
                start["args"] = arguments;
            events.event(std::move(start));
        }
        if (!completed)
            return;
        bool const failed
            = text_of(item, "status") == "failed" || (item.contains("error") && item["error"].is_object());
        json result { { "kind", "tool-result" }, { "id", known->second }, { "tool", name } };
        if (!server.empty())
            result["server"] = server;
        if (failed) {
            result["isError"] = true;
            result["result"] = { { "error", text_of(item.value("error", json::object()), "message") } };
        } else if (auto const found = item.find("result"); found != item.end() && !found->is_null()) {
            result["result"] = found->contains("structured_content") && !(*found)["structured_content"].is_null()
                ? json { { "structuredContent", (*found)["structured_content"] } }
                : *found;
        }
        events.event(std::move(result));
    }

    std::map<std::string, std::string> m_tools; // Item id → tool id of this turn.
    std::optional<std::string> m_last_error;
};

class Codex final : public AgentProgram {
public:
    std::string_view id() const override { return "codex"; }
    std::string_view display_name() const override { return "Codex"; }
    std::vector<std::string> status_arguments() const override { return { "login", "status" }; }

    // Its sign-in may sit in the system's keyring: only the program can tell.
    std::optional<bool> signed_in_by_files(std::filesystem::path const&, Environment const&) const override
    {
        return std::nullopt;
    }

    bool signed_in(std::optional<int> exit_code, std::string const&) const override
    {
        // "Logged in using ChatGPT" and exit 0; "Not logged in" and exit 1.
        return exit_code == 0;
    }

    std::vector<ProgramModel> models() const override
    {
        return { { "default", "Codex", "The model your Codex configuration chooses" }, { "gpt-5.5", "GPT-5.5", "" },
            { "gpt-5.4", "GPT-5.4", "" }, { "gpt-5.4-mini", "GPT-5.4 mini", "Faster" },
            { "gpt-5.3-codex", "GPT-5.3 Codex", "" } };
    }

    ProgramLaunch launch(ProgramTurn const& turn) const override
    {
        ProgramLaunch launch;
        auto& a = launch.arguments;
        a = { "exec", "--json", "--skip-git-repo-check", "--sandbox", "read-only", "--cd", turn.folder.string() };
        auto const set = [&](std::string const& key, std::string const& value) {
            a.push_back("-c");
            a.push_back(key + "=" + value);
        };
        // Its own writes are refused by the read-only sandbox without asking anybody; commands are gone altogether.
        set("approval_policy", "\"never\"");
        set("features.shell_tool", "false");
        set("check_for_update_on_startup", "false");
        set("web_search", turn.web_tools ? "\"live\"" : "\"disabled\"");
        if (!turn.tools_url.empty()) {
            std::string const server = "mcp_servers." + std::string(mcp_server_name);
            set(server + ".url", toml_text(turn.tools_url));
            set(server + ".bearer_token_env_var", toml_text(tools_token_variable));
            // Codex goes on without the tools when their handshake is late, and a starved machine can take long
            // to answer it: the engine is up while its program runs, so the wait costs nothing otherwise.
            set(server + ".startup_timeout_sec", "180");
            // A write waits for the user's answer on its permission card.
            set(server + ".tool_timeout_sec", "960");
            set(server + ".default_tools_approval_mode", "\"approve\"");
            launch.environment.emplace_back(tools_token_variable, turn.tools_secret);
        }
        if (turn.model) {
            a.push_back("--model");
            a.push_back(*turn.model);
        }
        if (turn.resume) {
            a.push_back("resume");
            a.push_back(*turn.resume);
        }
        a.push_back("-"); // The prompt comes on standard input.
        return launch;
    }

    // "thread/resume failed: no rollout found for thread id <id>" (0.169).
    bool is_lost_session(std::string_view failure) const override
    {
        return failure.find("no rollout found for thread id") != std::string_view::npos;
    }

    std::unique_ptr<ProgramStream> stream(ProgramTurn const&) const override { return std::make_unique<CodexStream>(); }
};

}

std::unique_ptr<AgentProgram> codex_program() { return std::make_unique<Codex>(); }

}
