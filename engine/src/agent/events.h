#pragma once
// The events of an assistant turn as the renderer accepts them: each kind has a fixed set of members with fixed
// types, and anything else makes the whole event invalid. The engine checks every event before it writes it.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace fenk::engine {

bool is_valid_agent_event(nlohmann::json const& event);

// A value as far as the chat shows it: texts cut after 2,000 characters, lists after 50 items, nothing deeper than
// six levels.
nlohmann::json shown_value(nlohmann::json const& value);
// What a saved transcript keeps of an event: a tool's arguments and result, a permission's input and diff, an
// activity's data, as far as the chat shows them; the answer's own texts whole.
nlohmann::json transcript_event(nlohmann::json event);

// One block of the event stream: a single "data:" line with the compact envelope, then a blank line (LF only).
std::string event_block(std::string_view conversation_id, std::string_view turn_id, nlohmann::json const& event);

inline constexpr std::string_view keep_alive_block = ": keep-alive\n\n";

}
