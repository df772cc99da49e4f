#pragma once
// The scripted provider: deterministic turns (no clock, no randomness in what they say) that drive every screen of
// the assistant in tests and demos. The prompt chooses the script; a marker "[[script:<name>]]" picks one by name.
#include "agent/turn.h"
#include <string_view>

namespace fenk::engine {

enum class Script {
    Title,
    Venue,
    VenueEdge,
    Permission,
    Truncated,
    Create,
    Read,
    Web,
    Slow,
    Hang,
    NoDone,
    Error,
    ErrorRetryable,
    HttpError,
    BadCitation,
    Grounded,
    Default,
};

Script choose_script(std::string_view prompt);

inline constexpr std::string_view scripted_http_error = "The scripted provider failed before streaming.";

// Runs the script to its end or to a stop; the caller concludes the turn.
void run_script(Script, TurnRun&);

}
