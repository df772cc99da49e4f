#pragma once
// Reading a command's arguments from the renderer's JSON object, with the texts the renderer shows when a key is
// missing or has the wrong type ("invalid args `root` for command `project_tree`: …").
#include "contract/command.h"
#include "contract/managed_state.h"
#include "project/project_files.h"
#include "project/project_open.h"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk {

// How the JSON reader names a value it did not expect: "integer `5`", "string \"a\"", "null", "map".
std::string describe_json_value(nlohmann::json const&);

// The record readers on their own, giving the reader's cause text (without the invalid-args prefix).
Result<SearchOptions> read_search_options(nlohmann::json const&);
Result<std::vector<SeedFile>> read_seed_files(nlohmann::json const&);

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
    Result<std::optional<SearchOptions>> search_options(std::string_view key) const;
    Result<std::vector<SeedFile>> seed_files(std::string_view key) const;
    // Whole numbers of any sign (the caller filters them); a fraction or a text is a wrong type.
    Result<std::optional<std::vector<std::int64_t>>> optional_page_numbers(std::string_view key) const;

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
    template <typename Value>
    Result<std::optional<Value>> optional(std::string_view key, Result<Value> (*read)(nlohmann::json const&)) const;

    std::string_view m_command;
    CommandArguments const& m_arguments;
    ManagedState const& m_state;
};

}
