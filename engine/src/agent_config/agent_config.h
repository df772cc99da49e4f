#pragma once
// The assistant settings the renderer mirrors: provider, model per provider, web access. Kept in the engine's
// store so turns can read them; the renderer sends partial updates and takes the whole reply as the new state.
#include "base/result.h"
#include "db/database.h"
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace fenk::engine {

inline constexpr std::array<std::string_view, 2> agent_provider_ids { "codex", "claude" };

bool is_agent_provider(std::string_view);

struct AgentConfig {
    std::string provider = "codex";
    std::map<std::string, std::string> model_by_provider; // Provider ids only; models never blank.
    bool web_access_enabled = true;
};

struct AgentConfigChanges {
    std::optional<std::string> provider;
    std::map<std::string, std::optional<std::string>> models; // Nullopt removes the provider's model.
    std::optional<bool> web_access_enabled;
};

// The body of PATCH, validated whole before anything changes. Keys other than the provider ids are dropped from
// `modelByProvider`; a blank model counts as null. Errors: "Unknown provider: <p>" (a 422), else member texts (400).
Result<AgentConfigChanges> decode_agent_config_changes(nlohmann::json const& body);

AgentConfig apply_changes(AgentConfig, AgentConfigChanges const&);

nlohmann::json agent_config_json(AgentConfig const&);

class AgentConfigStore {
public:
    explicit AgentConfigStore(Database& database)
        : m_database(database)
    {
    }

    // The defaults until something was stored.
    Result<AgentConfig> current();
    // Applies the changes in one transaction and answers the whole new configuration.
    Result<AgentConfig> update(AgentConfigChanges const&);

private:
    Result<AgentConfig> read();
    Database& m_database;
};

}
