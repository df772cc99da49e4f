#pragma once
// The assistant's "/v1/agent/*" routes besides the configuration: providers, probe, models, sessions and their
// streamed turns, interrupts, permission answers, and conversations with transcripts and titles.
#include "agent/conversations.h"
#include "agent/providers.h"
#include "agent/sessions.h"
#include "agent/turn.h"
#include "agent_config/agent_config.h"
#include "fs/authorised_roots.h"
#include "http/router.h"

namespace fenk::engine {

struct AgentArea {
    // `scripted`: the scripted provider's states; nullopt: detection on PATH.
    AgentArea(Database& database, std::optional<std::map<std::string, ProviderState>> scripted, AuthorisedRoots& roots,
        AgentConfigStore& config, EvidenceCount evidence, VenueFinder venues = {})
        : conversations(database)
        , providers(std::move(scripted), program_on_path)
        , roots(roots)
        , config(config)
        , evidence(std::move(evidence))
        , venues(std::move(venues))
    {
    }

    ConversationStore conversations;
    AgentProviders providers;
    AgentSessions sessions;
    AuthorisedRoots& roots;
    AgentConfigStore& config;
    EvidenceCount evidence;
    VenueFinder venues;
    TurnTiming timing;
};

void register_agent_routes(Router&, AgentArea&);

}
