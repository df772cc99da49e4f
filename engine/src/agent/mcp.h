#pragma once
// The engine's tools as a Model Context Protocol server: JSON-RPC 2.0 messages in, replies out, as the Streamable
// HTTP transport carries them. Which turn a request belongs to, and whether it may ask, is the route's business.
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

class McpTools {
public:
    virtual ~McpTools() = default;
    virtual std::vector<McpTool> const& tools() const = 0;
    // Called for listed tools only; may take long (a permission card waits for its answer).
    virtual ToolAnswer call(std::string const& name, nlohmann::json const& arguments) = 0;
};

inline constexpr std::string_view mcp_server_name = "fenk";

// The reply to one message; nothing for a notification or a response (the transport answers 202 to those).
std::optional<nlohmann::json> answer_mcp_message(nlohmann::json const& message, McpTools&);

}
