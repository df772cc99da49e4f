#include "commands/command_args.h"

namespace fenk {

Error invalid_type(nlohmann::json const& value, std::string_view expected)
{
    return Error { "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected) };
}

Error invalid_length(std::size_t count, std::string_view expected)
{
    return Error { "invalid length " + std::to_string(count) + ", expected " + std::string(expected) };
}

// A repeated key never reaches here: nlohmann keeps only the last, so the bridge refuses repeats while parsing.
Result<bool> read_flag(nlohmann::json const& value)
{
    if (!value.is_boolean())
        return invalid_type(value, "a boolean");
    return value.get<bool>();
}

Result<std::string> read_text(nlohmann::json const& value)
{
    if (!value.is_string())
        return invalid_type(value, "a string");
    return value.get<std::string>();
}

std::string describe_json_value(nlohmann::json const& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
        return "string " + value.dump();
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    case nlohmann::json::value_t::binary:
        return "byte array";
    case nlohmann::json::value_t::discarded:
        return "unit value";
    }
    return "unit value";
}

Error ArgumentReader::invalid(std::string_view key, std::string const& cause) const
{
    return Error { "invalid args `" + std::string(key) + "` for command `" + std::string(m_command) + "`: " + cause };
}

Result<nlohmann::json const*> ArgumentReader::lookup(std::string_view key) const
{
    auto const* object = std::get_if<nlohmann::json>(&m_arguments);
    if (!object)
        return invalid(key,
            "command " + std::string(m_command) + " expected a value for key " + std::string(key)
                + " but the IPC call used a bytes payload");
    if (!object->is_object())
        return static_cast<nlohmann::json const*>(nullptr);
    auto it = object->find(key);
    if (it == object->end())
        return static_cast<nlohmann::json const*>(nullptr);
    return &*it;
}

Result<std::string> ArgumentReader::text(std::string_view key) const { return required(key, read_text); }

Result<std::optional<std::string>> ArgumentReader::optional_text(std::string_view key) const
{
    return optional(key, read_text);
}

static bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

Result<std::string> ArgumentReader::path(std::string_view key) const
{
    auto text = this->text(key);
    if (text && holds_nul(*text))
        return invalid(key, "path must not contain U+0000");
    return text;
}

Result<std::optional<std::string>> ArgumentReader::optional_path(std::string_view key) const
{
    auto text = optional_text(key);
    if (text && *text && holds_nul(**text))
        return invalid(key, "path must not contain U+0000");
    return text;
}

Result<std::optional<bool>> ArgumentReader::optional_flag(std::string_view key) const
{
    return optional(key, read_flag);
}

Result<std::optional<std::vector<std::int64_t>>> ArgumentReader::optional_page_numbers(std::string_view key) const
{
    auto value = lookup(key);
    if (!value)
        return value.error();
    auto const* json = value.value();
    if (!json || json->is_null())
        return std::optional<std::vector<std::int64_t>>();
    if (!json->is_array())
        return invalid(key, invalid_type(*json, "a sequence").text);
    std::vector<std::int64_t> pages;
    for (auto const& element : *json) {
        // The reader keeps non-negative numbers as unsigned: one past the signed range is a wrong type, not a wrap.
        if (element.is_number_unsigned() && element.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
            pages.push_back(static_cast<std::int64_t>(element.get<std::uint64_t>()));
        else if (element.is_number_integer() && !element.is_number_unsigned())
            pages.push_back(element.get<std::int64_t>());
        else
            return invalid(key, invalid_type(element, "i64").text);
    }
    return std::optional(std::move(pages));
}

}
