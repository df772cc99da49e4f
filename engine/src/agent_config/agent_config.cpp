/*
 * Validates JSON requests that change an agent's provider, per-provider model choices and web
 * access flag, overlays them on the stored configuration, and persists the result in two database
 * tables. decode_agent_config_changes turns a request body into a partial change set,
 * apply_changes merges that set into a configuration, and agent_config_json renders a
 * configuration back as JSON. AgentConfigStore::update reads, applies and writes inside one
 * transaction while holding the database lock, and current reads while holding the value from
 * m_database.read(). Provider ids not in agent_provider_ids are dropped when decoding models and
 * when reading stored rows.
 */
#include "agent_config/agent_config.h"
#include <algorithm>

namespace fenk::engine {

bool is_agent_provider(std::string_view id)
{
    return std::ranges::find(agent_provider_ids, id) != agent_provider_ids.end();
}

// Also true for empty text, because find_first_not_of returns npos when there is nothing to
// search.
static bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

Result<AgentConfigChanges> decode_agent_config_changes(nlohmann::json const& body)
{
    AgentConfigChanges changes;
    // Every key is optional: an absent key leaves that part of the change set empty, so
    // apply_changes keeps the current value.
    if (auto const provider = body.find("provider"); provider != body.end()) {
        if (!provider->is_string())
            return Error { "provider must be a text", ErrorKind::InvalidInput };
        auto const id = provider->get<std::string>();
        if (!is_agent_provider(id))
            return Error { "Unknown provider: " + id, ErrorKind::Unprocessable };
        changes.provider = id;
    }
    if (auto const models = body.find("modelByProvider"); models != body.end()) {
        if (!models->is_object())
            return Error { "modelByProvider must be an object", ErrorKind::InvalidInput };
        for (auto const& [provider, model] : models->items()) {
            // Unknown provider keys here are skipped silently, while an unknown top-level provider
            // is rejected as Unprocessable.
            if (!is_agent_provider(provider))
                continue;
            if (model.is_null()) {
                changes.models[provider] = std::nullopt;
                continue;
            }
            if (!model.is_string())
                return Error { "modelByProvider values must be texts or null", ErrorKind::InvalidInput };
            auto text = model.get<std::string>();
            // A null or whitespace-only model such as "  " becomes nullopt, which apply_changes
            // and update treat as deleting that provider's model.
            changes.models[provider] = is_blank(text) ? std::nullopt : std::optional(std::move(text));
        }
    }
    if (auto const web = body.find("webAccessEnabled"); web != body.end()) {
        if (!web->is_boolean())
            return Error { "webAccessEnabled must be true or false", ErrorKind::InvalidInput };
        changes.web_access_enabled = web->get<bool>();
    }
    return changes;
}

AgentConfig apply_changes(AgentConfig config, AgentConfigChanges const& changes)
{
    if (changes.provider)
        config.provider = *changes.provider;
    // Providers named in the change set are set or erased; providers it does not mention keep
    // their existing entry.
    for (auto const& [provider, model] : changes.models) {
        if (model)
            config.model_by_provider[provider] = *model;
        else
            config.model_by_provider.erase(provider);
    }
    if (changes.web_access_enabled)
        config.web_access_enabled = *changes.web_access_enabled;
    return config;
}

nlohmann::json agent_config_json(AgentConfig const& config)
{
    auto models = nlohmann::json::object();
    for (auto const& [provider, model] : config.model_by_provider)
        models[provider] = model;
    return { { "provider", config.provider }, { "modelByProvider", std::move(models) },
        { "webAccessEnabled", config.web_access_enabled } };
}

Result<AgentConfig> AgentConfigStore::read()
{
    AgentConfig config;
    // The settings live in a single row with id 1; if that row is absent, config keeps its default
    // values.
    auto settings = m_database.prepare("SELECT provider, web_access_enabled FROM agent_config WHERE id = 1");
    if (!settings)
        return settings.error();
    auto stored
        = read_first(*settings, [](Statement const& row) { return std::pair(row.text(0), row.integer(1) != 0); });
    if (!stored)
        return stored.error();
    if (auto& settings_row = *stored) {
        // A stored provider that is no longer known is ignored, leaving the default provider, but
        // the stored web access flag still applies.
        if (is_agent_provider(settings_row->first))
            config.provider = std::move(settings_row->first);
        config.web_access_enabled = settings_row->second;
    }
    auto models = m_database.prepare("SELECT provider, model FROM agent_models");
    if (!models)
        return models.error();
    auto chosen = read_rows(*models, [](Statement const& row) { return std::pair(row.text(0), row.text(1)); });
    if (!chosen)
        return chosen.error();
    for (auto& [provider, model] : *chosen)
        if (is_agent_provider(provider))
            config.model_by_provider[provider] = std::move(model);
    return config;
}

Result<AgentConfig> AgentConfigStore::current()
{
    // The value returned by m_database.read() stays in scope until read() has finished.
    auto reading = m_database.read();
    return read();
}

Result<AgentConfig> AgentConfigStore::update(AgentConfigChanges const& changes)
{
    // The lock and the transaction stay alive for the whole read-modify-write; every early return
    // below leaves without calling commit.
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    auto before = read();
    if (!before)
        return before.error();
    auto const after = apply_changes(std::move(*before), changes);

    // The upsert creates row 1 on the first write and overwrites it afterwards; the flag is stored
    // as 0 or 1, matching read's integer(1) != 0 test.
    auto settings = m_database.prepare("INSERT INTO agent_config (id, provider, web_access_enabled) VALUES (1, ?1, ?2) "
                                       "ON CONFLICT (id) DO UPDATE SET provider = excluded.provider, "
                                       "web_access_enabled = excluded.web_access_enabled");
    if (!settings)
        return settings.error();
    settings->bind(1, after.provider).bind(2, std::int64_t { after.web_access_enabled ? 1 : 0 });
    if (auto written = settings->execute(); !written)
        return written.error();
    // Only providers named in the change set touch agent_models, and a nullopt model deletes its
    // row, mirroring apply_changes so that the stored rows match after.
    for (auto const& [provider, model] : changes.models) {
        auto statement = model ? m_database.prepare("INSERT INTO agent_models (provider, model) VALUES (?1, ?2) "
                                                    "ON CONFLICT (provider) DO UPDATE SET model = excluded.model")
                               : m_database.prepare("DELETE FROM agent_models WHERE provider = ?1");
        if (!statement)
            return statement.error();
        statement->bind(1, provider);
        if (model)
            statement->bind(2, *model);
        if (auto written = statement->execute(); !written)
            return written.error();
    }
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    // The merged configuration is returned without reading the database again after the commit.
    return after;
}

}
