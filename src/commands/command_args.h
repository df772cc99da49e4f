#pragma once
// Reading a command's arguments from the renderer's JSON object, with the texts the renderer shows when a key is
// missing or has the wrong type ("invalid args `root` for command `project_tree`: …").
#include "contract/command.h"
#include "contract/managed_state.h"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk {

// How the JSON reader names a value it did not expect: "integer `5`", "string \"a\"", "null", "map".
std::string describe_json_value(nlohmann::json const&);

// The value readers, giving the reader's cause text (without the invalid-args prefix).
Error invalid_type(nlohmann::json const&, std::string_view expected);
Error invalid_length(std::size_t count, std::string_view expected);
Result<bool> read_flag(nlohmann::json const&);
Result<std::string> read_text(nlohmann::json const&);

class ArgumentReader {
public:
    ArgumentReader(std::string_view command, CommandArguments const& arguments, ManagedState const& state)
        : m_command(command)
        , m_arguments(arguments)
        , m_state(state)
    {
    }

    Result<std::string> text(std::string_view key) const;
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    // A text naming a file or folder; a NUL in it is refused, as the system would cut the path there.
    Result<std::string> path(std::string_view key) const;
    Result<std::optional<std::string>> optional_path(std::string_view key) const;
    Result<std::optional<bool>> optional_flag(std::string_view key) const;
    // Whole numbers of any sign (the caller filters them); a fraction or a text is a wrong type.
    Result<std::optional<std::vector<std::int64_t>>> optional_page_numbers(std::string_view key) const;

    // A key that must be present, read by `read`; its cause gets the invalid-args prefix.
    template <typename Value>
    Result<Value> required(std::string_view key, Result<Value> (*read)(nlohmann::json const&)) const
    {
        auto value = lookup(key);
        if (!value)
            return value.error();
        if (!value.value())
            return invalid(key, "command " + std::string(m_command) + " missing required key " + std::string(key));
        auto read_value = read(*value.value());
        if (!read_value)
            return invalid(key, read_value.error().text);
        return read_value;
    }

    // An optional key: absent or null is none; otherwise `read` decides, and its cause gets the invalid-args prefix.
    template <typename Value>
    Result<std::optional<Value>> optional(std::string_view key, Result<Value> (*read)(nlohmann::json const&)) const
    {
        auto value = lookup(key);
        if (!value)
            return value.error();
        if (!value.value() || value.value()->is_null())
            return std::optional<Value>();
        auto read_value = read(*value.value());
        if (!read_value)
            return invalid(key, read_value.error().text);
        return std::optional<Value>(std::move(read_value.value()));
    }

    // A managed state the command declares; `field` is its parameter name ("roots", "supervisor", "dropped").
    template <typename T> Result<std::shared_ptr<T>> state(std::string_view field) const
    {
        if (auto value = m_state.template get<T>())
            return value;
        return Error { "state not managed for field `" + std::string(field) + "` on command `" + std::string(m_command)
            + "`. Register the state before this command is used" };
    }

private:
    // The value of `key`, nothing when absent; an error when the call carried raw bytes.
    Result<nlohmann::json const*> lookup(std::string_view key) const;
    Error invalid(std::string_view key, std::string const& cause) const;

    std::string_view m_command;
    CommandArguments const& m_arguments;
    ManagedState const& m_state;
};

}
