#pragma once
// The prompt an agent program gets for a turn: the user's text as the renderer sent it, then what the program
// cannot see by itself: the files attached to the message and what the user has on screen in Fenk.
#include "agent/turn.h"
#include <string>

namespace fenk::engine {

std::string program_prompt(TurnRequest const&);

}
