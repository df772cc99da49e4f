#pragma once
// The events of an assistant turn as the renderer accepts them: each kind has a fixed set of members with fixed
// types, and anything else makes the whole event invalid. The engine checks every event before it writes it.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace fenk::engine {

bool is_valid_agent_event(nlohmann::json const& event);

// One block of the event stream: a single "data:" line with the compact envelope, then a blank line (LF only).
std::string event_block(std::string_view conversation_id, std::string_view turn_id, nlohmann::json const& event);

inline constexpr std::string_view keep_alive_block = ": keep-alive\n\n";

}
