#include "agent/events.h"
#include "agent/conversations.h"
#include <map>
#include <set>

namespace fenk::engine {

using nlohmann::json;

namespace {

enum class Type {
    Text, // Required text.
    OptionalText,
    OptionalBool,
    OptionalStatus,
    OptionalScope,
    OptionalDiff,
    Any, // Optional, any value.
    Present, // Required, any value (null too).
};

using Schema = std::map<std::string, Type, std::less<>>;

std::map<std::string, Schema, std::less<>> const& schemas()
{
    static std::map<std::string, Schema, std::less<>> const table {
        { "stream-message", { { "text", Type::Text } } },
        { "final-message", { { "text", Type::Text } } },
        { "thinking-start", { { "node", Type::OptionalText }, { "label", Type::OptionalText } } },
        { "thinking", { { "text", Type::Text }, { "node", Type::OptionalText } } },
        { "progress",
            { { "text", Type::Text }, { "node", Type::OptionalText }, { "status", Type::OptionalStatus },
                { "label", Type::OptionalText } } },
        { "activity",
            { { "text", Type::Text }, { "node", Type::OptionalText }, { "status", Type::OptionalStatus },
                { "label", Type::OptionalText }, { "data", Type::Any } } },
        { "tool-use-start",
            { { "id", Type::OptionalText }, { "server", Type::OptionalText }, { "tool", Type::Text },
                { "args", Type::Any }, { "label", Type::OptionalText }, { "dispatchReady", Type::OptionalBool } } },
        { "tool-use-delta",
            { { "id", Type::OptionalText }, { "server", Type::OptionalText }, { "tool", Type::Text },
                { "args", Type::Any }, { "argsDelta", Type::OptionalText }, { "label", Type::OptionalText },
                { "dispatchReady", Type::OptionalBool } } },
        { "tool-result",
            { { "id", Type::OptionalText }, { "server", Type::OptionalText }, { "tool", Type::Text },
                { "result", Type::Any }, { "isError", Type::OptionalBool } } },
        { "permission-request",
            { { "id", Type::Text }, { "tool", Type::Text }, { "input", Type::Present }, { "title", Type::OptionalText },
                { "description", Type::OptionalText }, { "blockedPath", Type::OptionalText },
                { "scope", Type::OptionalScope }, { "diff", Type::OptionalDiff }, { "suggestions", Type::Any } } },
        { "done", { { "usage", Type::Any } } },
        { "error", { { "message", Type::Text } } },
    };
    return table;
}

bool is_count(json const& value) { return value.is_number_integer() && value.get<std::int64_t>() >= 0; }

bool is_scope(json const& value)
{
    static std::set<std::string_view> const kinds { "workspace-file-write", "workspace-file-create",
        "workspace-file-import" };
    return value.is_object() && value.size() == 3 && value.contains("kind") && value["kind"].is_string()
        && kinds.contains(value["kind"].get_ref<std::string const&>()) && value.contains("root")
        && value["root"].is_string() && value.contains("path") && value["path"].is_string();
}

bool is_diff(json const& value)
{
    return value.is_object() && value.size() == 5 && value.contains("path") && value["path"].is_string()
        && value.contains("unified") && value["unified"].is_string() && value.contains("addedLines")
        && is_count(value["addedLines"]) && value.contains("removedLines") && is_count(value["removedLines"])
        && value.contains("truncated") && value["truncated"].is_boolean();
}

bool member_valid(Type type, json const& value)
{
    switch (type) {
    case Type::Text:
    case Type::OptionalText:
        return value.is_string();
    case Type::OptionalBool:
        return value.is_boolean();
    case Type::OptionalStatus:
        return value.is_string()
            && (value == "started" || value == "completed" || value == "failed" || value == "waiting");
    case Type::OptionalScope:
        return is_scope(value);
    case Type::OptionalDiff:
        return is_diff(value);
    case Type::Any:
    case Type::Present:
        return true;
    }
    return false;
}

}

bool is_valid_agent_event(json const& event)
{
    if (!event.is_object() || !event.contains("kind") || !event["kind"].is_string())
        return false;
    auto const schema = schemas().find(event["kind"].get_ref<std::string const&>());
    if (schema == schemas().end())
        return false;
    for (auto const& [name, value] : event.items()) {
        if (name == "kind")
            continue;
        auto const member = schema->second.find(name);
        if (member == schema->second.end() || !member_valid(member->second, value))
            return false;
    }
    for (auto const& [name, type] : schema->second) {
        if ((type == Type::Text || type == Type::Present) && !event.contains(name))
            return false;
    }
    if (event["kind"] == "tool-use-delta" && !event.contains("args")
        && !(event.contains("argsDelta") && event["argsDelta"].is_string()))
        return false;
    return true;
}

static json shown_value(json const& value, int depth)
{
    constexpr std::size_t characters = 2000;
    constexpr std::size_t items = 50;
    constexpr int deepest = 6;
    if (value.is_string()) {
        auto const& text = value.get_ref<std::string const&>();
        // Bytes are never fewer than characters: a text this short is shown whole.
        if (text.size() <= characters)
            return value;
        auto cut = first_characters(text, characters);
        return cut.size() == text.size() ? value : json(cut + "…");
    }
    if (value.is_array()) {
        json list = json::array();
        for (std::size_t i = 0; i < value.size() && i < items; ++i)
            list.push_back(depth < deepest ? shown_value(value[i], depth + 1) : json(nullptr));
        return list;
    }
    if (value.is_object()) {
        json object = json::object();
        for (auto const& [key, item] : value.items())
            object[key] = depth < deepest ? shown_value(item, depth + 1) : json(nullptr);
        return object;
    }
    return value;
}

json shown_value(json const& value) { return shown_value(value, 0); }

json transcript_event(json event)
{
    for (auto const* member : { "args", "argsDelta", "result", "input", "diff", "data", "suggestions" }) {
        if (auto const found = event.find(member); found != event.end())
            *found = shown_value(*found);
    }
    return event;
}

std::string event_block(std::string_view conversation_id, std::string_view turn_id, json const& event)
{
    json const envelope { { "conversationId", conversation_id }, { "turnId", turn_id }, { "event", event } };
    // Compact JSON escapes every line feed inside texts, so the block stays one line.
    return "data: " + envelope.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
}

}
