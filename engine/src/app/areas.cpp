#include "app/areas.h"
#include "admin/routes.h"
#include "agent_config/routes.h"
#include "annotations/routes.h"
#include "citations/routes.h"
#include "db/migrations.h"
#include "fs/routes.h"
#include "log/log.h"
#include "manuscripts/routes.h"
#include "overlays/routes.h"
#include "pages/routes.h"
#include "project_index/routes.h"
#include "references/routes.h"
#include "retrieval/routes.h"
#include "reviews/routes.h"
#include "translations/routes.h"
#include "venues/routes.h"

namespace fenk::engine {

static std::filesystem::path venue_catalogue_path(EngineConfig const& config)
{
    if (!config.venue_catalogue.empty())
        return config.venue_catalogue;
    std::error_code failure;
    auto const executable = std::filesystem::read_symlink("/proc/self/exe", failure);
    return (failure ? std::filesystem::current_path(failure) : executable.parent_path()) / "venues.json";
}

Result<Areas> open_areas(EngineConfig const& config, std::uint16_t port)
{
    Areas areas;
    areas.erase_gate = std::make_unique<EraseGate>();
    auto database = Database::open(config.data_dir / "engine.sqlite3", engine_migrations());
    if (!database)
        return database.error();
    areas.database = std::move(*database);
    auto roots = AuthorisedRoots::load(*areas.database);
    if (!roots)
        return roots.error();
    areas.roots = std::move(*roots);
    // Before anything reads the data: the user asked for none of it to stay.
    if (auto finished = finish_unfinished_erase(*areas.database, *areas.roots, config.data_dir); !finished)
        return finished.error();
    else if (*finished)
        log_line("[engine] finished erasing everything, as an earlier run was stopped while it erased");
    areas.manuscripts = std::make_unique<ManuscriptStore>(*areas.database);
    areas.agent_config = std::make_unique<AgentConfigStore>(*areas.database);
    auto scripted
        = config.scripted_agent ? std::optional(parse_scripted_states(config.scripted_providers)) : std::nullopt;
    areas.references = std::make_unique<ReferenceStore>(*areas.database);
    // An import the last engine did not finish (it was killed) leaves nothing of itself behind, once ready.
    auto unfinished = areas.references->unfinished_imports();
    if (!unfinished)
        return unfinished.error();
    areas.unfinished_imports = std::move(*unfinished);
    auto evidence = [references = areas.references.get()](std::string_view claim) -> std::size_t {
        auto found = references->find_evidence(claim, 40, std::nullopt);
        return found ? found->size() : 0;
    };
    areas.venues = std::make_unique<VenueStore>(*areas.database);
    // A catalogue that cannot be used leaves the search empty; the engine runs on.
    if (auto loaded = areas.venues->load_catalogue(venue_catalogue_path(config)); !loaded)
        log_line("[engine] " + loaded.error().text);
    if (auto count = areas.venues->count())
        areas.venue_count = *count;
    // The scripted venue turn proposes real catalogue venues: those matching the title, then the top ones.
    auto venue_finder = [venues = areas.venues.get()](std::string_view title, std::size_t count) {
        VenueSuggestions found;
        auto const add = [&](Result<std::vector<VenueHit>> const& hits) {
            if (!hits)
                return;
            for (auto const& hit : *hits)
                if (found.venues.size() < count && std::ranges::none_of(found.venues, [&](SuggestedVenue const& venue) {
                        return venue.venue_id == hit.venue.venue_id;
                    }))
                    found.venues.push_back({ hit.venue.venue_id, hit.venue.name, hit.venue.kind });
        };
        add(venues->search(title, static_cast<int>(count), {}));
        found.matches = found.venues.size();
        add(venues->search("", static_cast<int>(count), {}));
        return found;
    };
    if (config.test_translator)
        areas.pdf_translator = std::make_unique<PdfTranslator>(config.data_dir / "translations");
    areas.annotations = std::make_unique<AnnotationStore>(*areas.database);
    areas.reviews = std::make_unique<ReviewStore>(*areas.database, *areas.references);
    areas.online_sources = std::make_unique<OnlineSources>(OnlineSourceSettings {
        .enabled = config.network_catalogs,
        .openalex_url = config.openalex_url,
        .openalex_api_key = config.openalex_api_key,
        .timeout = config.network_timeout,
    });
    areas.project_index = std::make_unique<ProjectIndexStore>(*areas.database);
    areas.retrieval = std::make_unique<RetrievalStore>(*areas.database);
    areas.index_worker = std::make_unique<IndexWorker>(*areas.references, *areas.erase_gate,
        [index = areas.project_index.get(), roots = areas.roots.get()](Job const& job,
            std::function<void(std::string const&)> const& progress, std::function<bool()> const& stopped) {
            return run_project_job(*index, *roots, job, progress, stopped);
        });
    areas.catalogues = std::make_unique<Catalogues>(CatalogueSettings {
        .enabled = config.network_catalogs,
        .crossref_url = config.crossref_url,
        .openalex_url = config.openalex_url,
        .openalex_api_key = config.openalex_api_key,
        .timeout = config.network_timeout,
    });
    areas.citations = std::make_unique<CitationStore>(*areas.database);
    areas.data_dir = config.data_dir;
    // Last: the assistant's tools read every store above.
    areas.agent = std::make_unique<AgentArea>(*areas.database, *areas.erase_gate, std::move(scripted), *areas.roots,
        *areas.agent_config, std::move(evidence), venue_finder,
        ResearchLibrary { *areas.references, *areas.citations, *areas.venues, *areas.manuscripts, *areas.catalogues },
        "http://" + config.host + ":" + std::to_string(port) + std::string(mcp_path), config.data_dir / "agent");
    if (auto marked = areas.agent->conversations.mark_interrupted_answers(); !marked)
        log_line("[agent] cannot mark the answers an earlier run left unfinished: " + marked.error().text);
    else if (*marked > 0)
        log_line("[agent] " + std::to_string(*marked) + " answers an earlier run left unfinished are interrupted");
    return areas;
}

void start_after_ready(Areas& areas)
{
    areas.import_rollback = std::make_unique<ImportRollback>(
        *areas.references, *areas.erase_gate, std::exchange(areas.unfinished_imports, {}));
}

void register_area_routes(Router& router, Areas& areas)
{
    register_fs_routes(router, *areas.roots);
    register_manuscript_routes(router, *areas.manuscripts, *areas.references, *areas.roots);
    register_agent_config_routes(router, *areas.agent_config);
    register_agent_routes(router, *areas.agent);
    register_translation_routes(router, *areas.roots, areas.pdf_translator.get());
    register_reference_routes(
        router, *areas.references, *areas.index_worker, *areas.roots, *areas.catalogues, *areas.erase_gate);
    register_project_index_routes(router, *areas.project_index, *areas.references, *areas.index_worker, *areas.roots);
    register_citation_routes(router, *areas.citations, *areas.references, *areas.catalogues, *areas.erase_gate);
    register_annotation_routes(router, *areas.annotations);
    register_annotation_proposal_routes(router, *areas.references, *areas.manuscripts);
    register_page_routes(router, *areas.references, *areas.roots);
    register_retrieval_routes(router, *areas.retrieval, *areas.references);
    register_overlay_routes(router);
    register_review_routes(router, *areas.reviews, *areas.references);
    register_venue_routes(router, *areas.venues, *areas.online_sources);
    register_admin_routes(router,
        { .database = *areas.database,
            .roots = *areas.roots,
            .index_worker = *areas.index_worker,
            .gate = *areas.erase_gate,
            .pdf_translator = areas.pdf_translator.get(),
            .data_dir = areas.data_dir });
}

}
