#pragma once
// JSON from outside the engine (request bodies, MCP messages, the agent programs' output, catalogue replies) is
// taken only when it nests no deeper than a fixed bound. The parser itself keeps its own stack, but copying,
// printing and comparing a value recurse once a level: a list nested 100,000 deep ends the thread that copies it.
#include <nlohmann/json.hpp>
#include <string_view>

namespace fenk::engine {

inline constexpr std::size_t deepest_json_nesting = 256;
inline constexpr char json_nested_too_deeply[] = "JSON nested too deeply";

// Whether `text` opens more than `deepest_json_nesting` lists and objects inside each other. Brackets inside texts do
// not count; `text` need not be valid JSON.
bool nested_too_deeply(std::string_view text);

// Which bound `text` passes first, if any: a list or object of more than `most_members` members, or more than
// `most_values` members in all. Counted as `nested_too_deeply` counts, without parsing: a parsed value takes tens of
// times the bytes of its text.
enum class JsonSizeExcess { None, Members, Values };
JsonSizeExcess json_size_excess(std::string_view text, std::size_t most_members, std::size_t most_values);

// As `nlohmann::json::parse(text, nullptr, false)`, and discarded as well when `text` nests too deeply.
nlohmann::json parse_bounded_json(std::string_view text);

}
