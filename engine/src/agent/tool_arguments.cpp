#include "agent/tool_arguments.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace fenk::engine::tool_arguments {

using nlohmann::json;

static json const* member(json const& arguments, char const* name)
{
    auto const found = arguments.find(name);
    return found == arguments.end() || found->is_null() ? nullptr : &*found;
}

Result<std::string> text(json const& arguments, char const* name)
{
    auto const* value = member(arguments, name);
    if (!value)
        return Error { std::string(name) + " is required", ErrorKind::InvalidInput };
    if (!value->is_string())
        return Error { std::string(name) + " must be a text", ErrorKind::InvalidInput };
    return value->get<std::string>();
}

Result<std::optional<std::string>> optional_text(json const& arguments, char const* name)
{
    auto const* value = member(arguments, name);
    if (!value)
        return std::optional<std::string>();
    if (!value->is_string())
        return Error { std::string(name) + " must be a text", ErrorKind::InvalidInput };
    return std::optional(value->get<std::string>());
}

Result<std::int64_t> whole_number(
    json const& arguments, char const* name, std::int64_t low, std::int64_t high, std::int64_t fallback)
{
    auto const* value = member(arguments, name);
    if (!value)
        return fallback;
    // Models sometimes send "12" or 12.0 for 12.
    std::optional<double> number;
    if (value->is_number())
        number = value->get<double>();
    else if (value->is_string())
        number = std::strtod(value->get<std::string>().c_str(), nullptr);
    if (value->is_string() && value->get<std::string>().find_first_not_of("+-0123456789") != std::string::npos)
        number.reset();
    if (!number || *number != std::floor(*number))
        return Error { std::string(name) + " must be a whole number", ErrorKind::InvalidInput };
    return static_cast<std::int64_t>(std::clamp(*number, static_cast<double>(low), static_cast<double>(high)));
}

Result<Search> search(json const& arguments, char const* name, std::int64_t most, std::int64_t fallback)
{
    auto words = text(arguments, name);
    if (!words)
        return words.error();
    auto limit = whole_number(arguments, "limit", 1, most, fallback);
    if (!limit)
        return limit.error();
    return Search { std::move(*words), static_cast<int>(*limit) };
}

Result<bool> flag(json const& arguments, char const* name, bool fallback)
{
    auto const* value = member(arguments, name);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        return Error { std::string(name) + " must be true or false", ErrorKind::InvalidInput };
    return value->get<bool>();
}

}
