#pragma once
// What a command receives and answers. Bodies return JSON, raw bytes or an error text; the dispatcher
// (commands/dispatcher.h) decodes arguments and sends the one reply.
#include "base/result.h"
#include "contract/managed_state.h"
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace fenk {

class Host;

using Bytes = std::vector<std::uint8_t>;
using CommandArguments = std::variant<nlohmann::json, Bytes>;

struct RawBytes {
    Bytes bytes;
};

// A JSON object with bytes beside it that would cost too much as text (a PDF as Base64): the page finds them under
// `member` of the object, as a Uint8Array.
struct JsonWithBytes {
    nlohmann::ordered_json json;
    std::string member;
    std::string bytes;
};

// Success as JSON, success as raw bytes, or the error text; a record with a declared layout answers its members in
// that order (nlohmann::json orders them by name).
using CommandReply = std::variant<nlohmann::json, RawBytes, Error, nlohmann::ordered_json, JsonWithBytes>;

struct Invocation {
    std::string command;
    CommandArguments arguments;
    std::string window_label; // the invoking window
    std::function<void(CommandReply)> reply; // called exactly once, from any thread
};

struct CommandContext {
    Host& host;
    ManagedState& state;
    std::string window_label;
};

template <typename T> CommandReply to_reply(Result<T> result)
{
    if (!result)
        return result.error();
    if constexpr (std::is_same_v<T, RawBytes>)
        return std::move(result).value();
    else
        return nlohmann::json(std::move(result).value());
}

template <typename T> CommandReply to_ordered_reply(Result<T> result)
{
    if (!result)
        return result.error();
    return nlohmann::ordered_json(std::move(result).value());
}

inline CommandReply to_reply(Result<void> result)
{
    if (!result)
        return result.error();
    return nlohmann::json(nullptr);
}

}
