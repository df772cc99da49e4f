#pragma once
// The desktop shell's compile and history commands, which the assistant's tools use rather than a second copy of
// them: one request a connection over the Unix socket the shell names when it starts the engine.
#include "base/result.h"
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace fenk::engine {

class HostTools {
public:
    HostTools(std::filesystem::path socket, std::string token)
        : m_socket(std::move(socket))
        , m_token(std::move(token))
    {
    }
    // From the variables the shell sets; nothing when it set none (an engine started by hand or by a test).
    static std::optional<HostTools> from_environment();

    // The command's reply, or its error text. Errors of the channel: "the Fenk window could not be reached: <why>".
    Result<nlohmann::json> invoke(
        std::string const& command, nlohmann::json const& arguments, std::chrono::milliseconds deadline) const;

private:
    std::filesystem::path m_socket;
    std::string m_token;
};

}
