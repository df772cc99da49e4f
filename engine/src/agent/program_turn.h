#pragma once
// One turn run by the user's own agent program: the program started in its own process group with the turn's
// prompt, its stream read into the turn's events, the engine's tools offered to it for the turn's length, its
// session kept to resume with, and the whole group ended when the user stops (term, then kill).
#include "agent/agent_program.h"
#include "agent/conversations.h"
#include "agent/providers.h"
#include "agent/tool_turns.h"
#include "agent/turn.h"
#include "agent/turn_tools.h"
#include <chrono>
#include <filesystem>
#include <string>

namespace fenk::engine {

struct ProgramTurnSetup {
    AgentProgram const& program;
    std::filesystem::path executable;
    std::string tools_url; // The engine's MCP endpoint.
    ToolTurns& tool_turns;
    ResearchLibrary library;
    HostTools const* host;
    ConversationStore& conversations;
    AgentProviders& providers;
    std::filesystem::path private_root; // The engine's own folder for the programs' files; made when missing.
    std::chrono::milliseconds stop_grace { 1000 }; // Between asking the program to end and killing it.
};

// Runs the turn to its end or to a stop; the caller concludes it.
void run_program_turn(ProgramTurnSetup const&, TurnRun&);

// The message a program printed on its error output: its last line that says "error" ("Error: unexpected argument
// '--x' found", with usage lines after it), else its last line that is not a warning or notice; never the backtrace
// that may follow it. Empty when it printed no such line: how the program ended then says more.
std::string program_error_line(std::string const& error_output);

// The saved messages of a conversation before this turn, as the background a fresh session of the program needs:
// the same block the renderer puts before a prompt after a restore. Empty when there are none.
std::string conversation_history_block(nlohmann::json const& messages);

}
