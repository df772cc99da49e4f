/*
 * Turns a request body into a JSON object and reads typed members from it, each reader returning a
 * Result that holds either the value or an Error with its message and kind. parse_object runs
 * first, refusing NUL bytes and excess nesting before the parser builds anything; the member
 * readers then work on the parsed object. Through member(), the required and optional readers
 * treat null as absent, while text_update_member and text_change_member look members up directly
 * so that null can carry its own meaning. The path readers wrap the text readers and add a NUL
 * check, and without_body applies parse_object for routes that ignore their body.
 */
#include "http/body.h"
#include "http/bounded_json.h"

namespace fenk::engine {

Result<nlohmann::json> parse_object(Request const& request)
{
    if (request.body.empty())
        return nlohmann::json::object();
    // The parser takes a NUL for the end of its input, so "{…}\0anything" would pass; JSON text never holds one.
    if (request.body.find('\0') != std::string::npos)
        return Error { "request body is not a JSON object", ErrorKind::InvalidInput };
    // Checked before parsing, so a deeply nested value is never built.
    if (nested_too_deeply(request.body))
        return Error { json_nested_too_deeply, ErrorKind::InvalidInput };
    // With exceptions off, a syntax error gives a discarded value, which is not an object and so
    // meets the error below.
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object())
        return Error { "request body is not a JSON object", ErrorKind::InvalidInput };
    return body;
}

// Null counts as absent here. The pointer points into `body` and is valid only while `body` lives.
static nlohmann::json const* member(nlohmann::json const& body, std::string_view name)
{
    auto const found = body.find(name);
    if (found == body.end() || found->is_null())
        return nullptr;
    return &*found;
}

// "64 KiB", "4 MiB": bounds are whole KiB or MiB.
static std::string size_text(std::size_t bytes)
{
    // For example, 4194304 gives "4 MiB", 65536 gives "64 KiB" and 1536 (not a whole KiB) gives
    // "1536 bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// The member's text, refused past its bound.
static Result<std::string> bounded(nlohmann::json const& value, std::string_view name, std::size_t longest)
{
    // Callers check is_string first; get_ref on any other type throws.
    auto const& text = value.get_ref<std::string const&>();
    // The bound is in bytes, not characters. With file_text_member as the bound, no size exceeds
    // it.
    if (text.size() > longest)
        return Error { std::string(name) + " is longer than " + size_text(longest), ErrorKind::TooLarge };
    return text;
}

Result<std::string> text_member(nlohmann::json const& body, std::string_view name, std::size_t longest)
{
    auto const* value = member(body, name);
    if (!value)
        return Error { std::string(name) + " is required", ErrorKind::InvalidInput };
    if (!value->is_string())
        return Error { std::string(name) + " must be a text", ErrorKind::InvalidInput };
    return bounded(*value, name, longest);
}

Result<std::optional<std::string>> optional_text_member(
    nlohmann::json const& body, std::string_view name, std::size_t longest)
{
    auto const* value = member(body, name);
    if (!value)
        return std::optional<std::string>();
    if (!value->is_string())
        return Error { std::string(name) + " must be a text or null", ErrorKind::InvalidInput };
    auto text = bounded(*value, name, longest);
    if (!text)
        return text.error();
    return std::optional(std::move(*text));
}

// Unlike optional_text_member, null is refused here as "must be a text", since only absence means
// "unchanged".
Result<std::optional<std::string>> text_update_member(
    nlohmann::json const& body, std::string_view name, std::size_t longest)
{
    auto const found = body.find(name);
    if (found == body.end())
        return std::optional<std::string>();
    if (!found->is_string())
        return Error { std::string(name) + " must be a text", ErrorKind::InvalidInput };
    auto text = bounded(*found, name, longest);
    if (!text)
        return text.error();
    return std::optional(std::move(*text));
}

// Three outcomes: absent gives an empty outer optional, null gives an outer optional holding an
// empty inner one, and a text fills both.
Result<TextChange> text_change_member(nlohmann::json const& body, std::string_view name, std::size_t longest)
{
    auto const found = body.find(name);
    if (found == body.end())
        return TextChange();
    if (found->is_null())
        return TextChange(std::optional<std::string>());
    if (!found->is_string())
        return Error { std::string(name) + " must be a text or null", ErrorKind::InvalidInput };
    auto text = bounded(*found, name, longest);
    if (!text)
        return text.error();
    return TextChange(std::move(*text));
}

// The system would cut a path at the NUL: "main.tex\0.bak" would name main.tex.
static Result<void> free_of_nul(std::string_view name, std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return Error { std::string(name) + " must not contain U+0000", ErrorKind::InvalidInput };
    return {};
}

Result<std::string> path_member(nlohmann::json const& body, std::string_view name)
{
    auto text = text_member(body, name);
    if (!text)
        return text;
    if (auto free = free_of_nul(name, *text); !free)
        return free.error();
    return text;
}

Result<std::optional<std::string>> optional_path_member(nlohmann::json const& body, std::string_view name)
{
    auto text = optional_text_member(body, name);
    // An error and an absent member both pass through unchanged; only a present text is checked.
    if (!text || !*text)
        return text;
    if (auto free = free_of_nul(name, **text); !free)
        return free.error();
    return text;
}

Result<TextChange> path_change_member(nlohmann::json const& body, std::string_view name)
{
    auto change = text_change_member(body, name);
    // Three layers: the Result, the outer optional (absent) and the inner optional (null). Only a
    // text reaches the check, and `***` unwraps all three.
    if (!change || !*change || !**change)
        return change;
    if (auto free = free_of_nul(name, ***change); !free)
        return free.error();
    return change;
}

Handler without_body(std::function<Reply(RouteParams const&)> handle)
{
    return [handle = std::move(handle)](Request const& request, RouteParams const& params) {
        // The parsed body is dropped; the handler gets only the route's parameters.
        if (auto body = parse_object(request); !body)
            return Reply::failure(body.error());
        return handle(params);
    };
}

Result<bool> bool_member(nlohmann::json const& body, std::string_view name)
{
    auto const* value = member(body, name);
    if (!value)
        return Error { std::string(name) + " is required", ErrorKind::InvalidInput };
    if (!value->is_boolean())
        return Error { std::string(name) + " must be true or false", ErrorKind::InvalidInput };
    return value->get<bool>();
}

Result<std::optional<bool>> optional_bool_member(nlohmann::json const& body, std::string_view name)
{
    auto const* value = member(body, name);
    if (!value)
        return std::optional<bool>();
    if (!value->is_boolean())
        return Error { std::string(name) + " must be true or false", ErrorKind::InvalidInput };
    return std::optional(value->get<bool>());
}

Result<std::optional<std::int64_t>> optional_integer_member(nlohmann::json const& body, std::string_view name)
{
    auto const* value = member(body, name);
    if (!value)
        return std::optional<std::int64_t>();
    // A value written as 2.0 parses as a floating number and is refused.
    if (!value->is_number_integer())
        return Error { std::string(name) + " must be a whole number", ErrorKind::InvalidInput };
    // Above the signed range, for example 18446744073709551615, the result saturates to INT64_MAX.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return std::optional<std::int64_t>(INT64_MAX);
    return std::optional(value->get<std::int64_t>());
}

Result<std::optional<std::vector<std::string>>> text_list_member(nlohmann::json const& body, std::string_view name)
{
    auto const found = body.find(name);
    if (found == body.end() || found->is_null())
        return std::optional<std::vector<std::string>>();
    // The same error covers a non-list and a non-text item.
    Error const wrong { std::string(name) + " must be a list of texts", ErrorKind::InvalidInput };
    if (!found->is_array())
        return wrong;
    std::vector<std::string> texts;
    for (auto const& item : *found) {
        if (!item.is_string())
            return wrong;
        // Each item is bounded by longest_text_member, and the error names the list.
        auto text = bounded(item, name, longest_text_member);
        if (!text)
            return text.error();
        texts.push_back(std::move(*text));
    }
    return std::optional(std::move(texts));
}

}
