#include "agent/mcp.h"
#include <algorithm>
#include <array>

namespace fenk::engine {

using nlohmann::json;

namespace {

// Newest first; a client asking for another version gets the newest.
constexpr std::array<std::string_view, 3> protocol_versions { "2025-06-18", "2025-03-26", "2024-11-05" };

constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;

json error_reply(json const& id, int code, std::string message)
{
    return { { "jsonrpc", "2.0" }, { "id", id }, { "error", { { "code", code }, { "message", std::move(message) } } } };
}

// Built member by member: a list of initialisers would copy the result, which may be megabytes.
json result_reply(json const& id, json result)
{
    json reply { { "jsonrpc", "2.0" }, { "id", id } };
    reply["result"] = std::move(result);
    return reply;
}

json initialize_result(json const& params)
{
    std::string version(protocol_versions.front());
    if (auto const asked = params.find("protocolVersion"); asked != params.end() && asked->is_string()
        && std::ranges::find(protocol_versions, asked->get<std::string>()) != protocol_versions.end())
        version = asked->get<std::string>();
    return { { "protocolVersion", version }, { "capabilities", { { "tools", { { "listChanged", false } } } } },
        { "serverInfo", { { "name", mcp_server_name }, { "version", "1.0.0" } } },
        { "instructions",
            "Tools of the user's Fenk research workstation: their reference library, and the manuscript folder this "
            "conversation works in. Writes ask the user first." } };
}

json tool_list(McpTools const& tools)
{
    json list = json::array();
    for (auto const& tool : tools.tools()) {
        json entry { { "name", tool.name }, { "description", tool.description }, { "inputSchema", tool.input_schema } };
        if (tool.read_only)
            entry["annotations"] = { { "readOnlyHint", true } };
        list.push_back(std::move(entry));
    }
    return { { "tools", std::move(list) } };
}

json call_result(ToolAnswer answer)
{
    // The text block repeats the structured result for clients that read only text.
    json block { { "type", "text" } };
    block["text"] = answer.is_error && answer.structured.contains("error") && answer.structured["error"].is_string()
        ? answer.structured["error"].get<std::string>()
        : answer.structured.dump(-1, ' ', false, json::error_handler_t::replace);
    json result { { "isError", answer.is_error } };
    result["content"] = json::array();
    result["content"].push_back(std::move(block));
    result["structuredContent"] = std::move(answer.structured);
    return result;
}

}

bool is_tool_call(json const& message)
{
    return message.is_object() && message.value("method", json()) == "tools/call" && message.contains("id");
}

std::optional<json> progress_notification(json const& message, int progress, std::string text)
{
    auto const params = message.find("params");
    if (params == message.end() || !params->is_object() || !params->contains("_meta")
        || !(*params)["_meta"].is_object())
        return std::nullopt;
    auto const token = (*params)["_meta"].find("progressToken");
    if (token == (*params)["_meta"].end() || !(token->is_string() || token->is_number_integer()))
        return std::nullopt;
    return json { { "jsonrpc", "2.0" }, { "method", "notifications/progress" },
        { "params", { { "progressToken", *token }, { "progress", progress }, { "message", std::move(text) } } } };
}

std::optional<json> answer_mcp_message(json const& message, McpTools& tools, StillWanted const& still_wanted)
{
    if (!message.is_object() || message.value("jsonrpc", "") != "2.0")
        return error_reply(nullptr, invalid_request, "not a JSON-RPC 2.0 message");
    auto const id = message.find("id");
    auto const method = message.find("method");
    if (method == message.end() || !method->is_string())
        return std::nullopt; // A response to a request of ours (we send none) or a malformed one: nothing to say.
    if (id == message.end())
        return std::nullopt; // A notification: initialized, cancelled, progress.
    if (!id->is_string() && !id->is_number_integer())
        return error_reply(nullptr, invalid_request, "the id must be a text or a whole number");
    static json const no_params = json::object();
    auto const found = message.find("params");
    json const& params = found != message.end() && found->is_object() ? *found : no_params;
    auto const name = method->get<std::string>();
    if (name == "initialize")
        return result_reply(*id, initialize_result(params));
    if (name == "ping")
        return result_reply(*id, json::object());
    if (name == "tools/list")
        return result_reply(*id, tool_list(tools));
    if (name == "tools/call") {
        auto const tool = params.find("name");
        if (tool == params.end() || !tool->is_string())
            return error_reply(*id, invalid_params, "tools/call needs the tool's name");
        auto const& listed = tools.tools();
        if (std::ranges::none_of(listed, [&](McpTool const& t) { return t.name == tool->get<std::string>(); }))
            return error_reply(*id, invalid_params, "Unknown tool: " + tool->get<std::string>());
        auto const arguments = params.find("arguments");
        json const& given = arguments != params.end() && arguments->is_object() ? *arguments : no_params;
        return result_reply(*id, call_result(tools.call(tool->get<std::string>(), given, still_wanted)));
    }
    if (name == "resources/list")
        return result_reply(*id, { { "resources", json::array() } });
    if (name == "prompts/list")
        return result_reply(*id, { { "prompts", json::array() } });
    return error_reply(*id, method_not_found, "Method not found: " + name);
}

}
