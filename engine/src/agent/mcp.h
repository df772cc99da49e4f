#pragma once
// The engine's tools as a Model Context Protocol server: JSON-RPC 2.0 messages in, replies out, as the Streamable
// HTTP transport carries them. Which turn a request belongs to, and whether it may ask, is the route's business.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace fenk::engine {

struct McpTool {
    std::string name;
    std::string description;
    nlohmann::json input_schema; // A JSON Schema object.
    bool read_only = false; // Told to the client, which may then run it without asking.
};

struct ToolAnswer {
    nlohmann::json structured; // An object.
    bool is_error = false;

    static ToolAnswer failure(std::string text) { return { { { "error", std::move(text) } }, true }; }
};

// What the transport offers a call that may wait long (a permission card): a check, made while it waits, that
// answers false once nobody waits for the answer any more (the caller closed the call), and that may keep the
// caller waiting meanwhile (a progress notification).
using StillWanted = std::function<bool()>;

class McpTools {
public:
    virtual ~McpTools() = default;
    virtual std::vector<McpTool> const& tools() const = 0;
    // Called for listed tools only; may take long (a permission card waits for its answer).
    virtual ToolAnswer call(std::string const& name, nlohmann::json const& arguments, StillWanted const&) = 0;
};

inline constexpr std::string_view mcp_server_name = "fenk";

// The reply to one message; nothing for a notification or a response (the transport answers 202 to those).
std::optional<nlohmann::json> answer_mcp_message(
    nlohmann::json const& message, McpTools&, StillWanted const& still_wanted = [] { return true; });

// Whether the message is a call of a tool, which may wait long for its answer.
bool is_tool_call(nlohmann::json const& message);

// The progress notification that keeps a waiting caller from giving up, for a call that asked for progress with a
// token; nothing otherwise.
std::optional<nlohmann::json> progress_notification(nlohmann::json const& message, int progress, std::string text);

}
