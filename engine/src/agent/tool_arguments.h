#pragma once
// Reading the arguments an agent program passes to a tool. Models get member types wrong now and then: the error
// says which member and what it should be, so the model can call again.
#include "base/result.h"
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace fenk::engine::tool_arguments {

// Error: "<name> is required" or "<name> must be a text".
Result<std::string> text(nlohmann::json const& arguments, char const* name);
// Absent or null: nothing. Error: "<name> must be a text".
Result<std::optional<std::string>> optional_text(nlohmann::json const& arguments, char const* name);
// Absent or null: `fallback`; a whole number outside [low, high] is clamped. Error: "<name> must be a whole number".
Result<std::int64_t> whole_number(
    nlohmann::json const& arguments, char const* name, std::int64_t low, std::int64_t high, std::int64_t fallback);
// A search's words (the member `name`) and how many results (the member "limit", 1 to `most`, default `fallback`).
struct Search {
    std::string text;
    int limit = 0;
};
Result<Search> search(nlohmann::json const& arguments, char const* name, std::int64_t most, std::int64_t fallback);

// Absent or null: `fallback`. Error: "<name> must be true or false".
Result<bool> flag(nlohmann::json const& arguments, char const* name, bool fallback);

}
