#pragma once
// Decoding request bodies into members, with the contract's texts; every error here is invalid input (400).
#include "base/result.h"
#include "http/request.h"
#include "http/router.h"
#include <functional>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

// An empty body counts as {}; bytes after the object refuse it. Errors: "request body is not a JSON object", and
// "JSON nested too deeply" before anything is parsed.
Result<nlohmann::json> parse_object(Request const&);

// The most bytes a text member holds unless its route allows more: names, titles, dates, notes, queries. Every text
// member is bounded, as the engine keeps and lists what it stores: a text over its bound is refused (413)
// "<name> is longer than <bound>".
inline constexpr std::size_t longest_text_member = 64u << 10;
// For a member that carries a whole file, bounded by the request body alone.
inline constexpr std::size_t file_text_member = std::size_t(-1);

// Errors: "<name> is required" (absent or null), "<name> must be a text", "<name> is longer than <longest>".
Result<std::string> text_member(
    nlohmann::json const& body, std::string_view name, std::size_t longest = longest_text_member);
// Absent and null alike give nullopt. Errors: "<name> must be a text or null", "<name> is longer than <longest>".
Result<std::optional<std::string>> optional_text_member(
    nlohmann::json const& body, std::string_view name, std::size_t longest = longest_text_member);
// A text naming a file or folder. Errors: those of text_member, "<name> must not contain U+0000".
Result<std::string> path_member(nlohmann::json const& body, std::string_view name);
// As optional_text_member, for a file or folder. Errors: those of it, "<name> must not contain U+0000".
Result<std::optional<std::string>> optional_path_member(nlohmann::json const& body, std::string_view name);
// Errors: "<name> is required", "<name> must be true or false".
Result<bool> bool_member(nlohmann::json const& body, std::string_view name);
// Absent and null alike give nullopt. Error: "<name> must be true or false".
Result<std::optional<bool>> optional_bool_member(nlohmann::json const& body, std::string_view name);
// A JSON integer (never 2.0); one beyond the 64-bit range saturates. Absent and null alike give nullopt.
// Error: "<name> must be a whole number".
Result<std::optional<std::int64_t>> optional_integer_member(nlohmann::json const& body, std::string_view name);

// For PATCH, where a member left out stays as it is: nullopt when absent. Error: "<name> must be a text", and that
// of the bound.
Result<std::optional<std::string>> text_update_member(
    nlohmann::json const& body, std::string_view name, std::size_t longest = longest_text_member);
// For PATCH, where a member left out stays as it is and null clears it: nullopt when absent, an empty inner value
// for null. Error: "<name> must be a text or null", and that of the bound.
using TextChange = std::optional<std::optional<std::string>>;
Result<TextChange> text_change_member(
    nlohmann::json const& body, std::string_view name, std::size_t longest = longest_text_member);
// As text_change_member, for a file or folder. Errors: those of it, "<name> must not contain U+0000".
Result<TextChange> path_change_member(nlohmann::json const& body, std::string_view name);

// Absent and null alike give nullopt. Errors: "<name> must be a list of texts", and that of the bound for an item.
Result<std::optional<std::vector<std::string>>> text_list_member(nlohmann::json const& body, std::string_view name);

// The handler of a route that reads nothing of its body: a body it is sent must still be empty or a JSON object, as
// on every other route, or the request is refused before the handler acts.
Handler without_body(std::function<Reply(RouteParams const&)>);

}
