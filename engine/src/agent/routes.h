#pragma once
// The assistant's "/v1/agent/*" routes besides the configuration: providers, probe, models, sessions and their
// streamed turns, interrupts, permission answers, and conversations with transcripts and titles; and the MCP
// endpoint through which a turn's agent program calls the engine's tools.
#include "agent/conversations.h"
#include "agent/host_tools.h"
#include "agent/providers.h"
#include "agent/sessions.h"
#include "agent/tool_turns.h"
#include "agent/turn.h"
#include "agent/turn_tools.h"
#include "agent_config/agent_config.h"
#include "db/erase_gate.h"
#include "fs/authorised_roots.h"
#include "http/router.h"

namespace fenk::engine {

struct AgentArea {
    // `scripted`: the scripted provider's states; nullopt: the user's own programs. `tools_url`: the engine's MCP
    // endpoint; `private_root`: a folder of the engine's own for the programs' files.
    AgentArea(Database& database, EraseGate& gate, std::optional<std::map<std::string, ProviderState>> scripted,
        AuthorisedRoots& roots, AgentConfigStore& config, EvidenceCount evidence, VenueFinder venues,
        ResearchLibrary library, std::string tools_url, std::filesystem::path private_root)
        : gate(gate)
        , conversations(database)
        , providers(std::move(scripted), detect_agent_program)
        , roots(roots)
        , config(config)
        , evidence(std::move(evidence))
        , venues(std::move(venues))
        , library(library)
        , host_tools(HostTools::from_environment())
        , tools_url(std::move(tools_url))
        , private_root(std::move(private_root))
    {
    }

    EraseGate& gate; // Every turn runs under a pass of it.
    ConversationStore conversations;
    AgentProviders providers;
    AgentSessions sessions;
    AuthorisedRoots& roots;
    AgentConfigStore& config;
    EvidenceCount evidence;
    VenueFinder venues;
    TurnTiming timing;
    ResearchLibrary library;
    ToolTurns tool_turns;
    std::optional<HostTools> host_tools;
    std::string tools_url;
    std::filesystem::path private_root;
};

void register_agent_routes(Router&, AgentArea&);

}
