#include "app/health_routes.h"

namespace fenk::engine {

nlohmann::json capabilities(EngineConfig const& config, std::int64_t venue_count)
{
    auto notes = nlohmann::json::array();
    notes.push_back("Retrieval uses full-text search (BM25) over the text of indexed PDFs; embeddings are not "
                    "available in this build.");
    notes.push_back(config.network_catalogs
            ? "Online catalogues are on (Crossref, OpenAlex)."
            : "Online catalogues are off: DOI lookup and fetching cited works are unavailable.");
    notes.push_back(config.test_translator ? "Translation uses the deterministic test translator."
                                           : "Translation is unavailable: no translation model is installed.");
    notes.push_back(config.scripted_agent
            ? "The assistant runs the scripted test provider."
            : "The assistant runs your own codex or claude program when it is installed and signed in.");
    notes.push_back(venue_count > 0 ? "Venue catalogue: " + std::to_string(venue_count) + " venues."
                                    : std::string("No venue catalogue data file was found."));
    return {
        { "embeddings", false },
        { "retrieval", true },
        { "chat_streaming", true },
        { "reranking", false },
        { "notes", std::move(notes) },
        { "network_catalogs", config.network_catalogs },
        { "translation", config.test_translator },
        { "scripted_agent", config.scripted_agent },
        { "venue_count", venue_count },
    };
}

void register_health_routes(
    Router& router, HttpService const& service, EngineConfig const& config, std::int64_t venue_count)
{
    router.add("GET", "/health", [&service](Request const&, RouteParams const&) {
        return Reply::json({ { "ready", service.ready() } });
    });
    router.add("GET", "/v1/capabilities",
        [reply = capabilities(config, venue_count)](Request const&, RouteParams const&) { return Reply::json(reply); });
}

}
