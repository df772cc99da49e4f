#include "app/areas.h"
#include "admin/routes.h"
#include "agent_config/routes.h"
#include "annotations/routes.h"
#include "citations/routes.h"
#include "db/migrations.h"
#include "fs/routes.h"
#include "manuscripts/routes.h"
#include "references/routes.h"
#include "reviews/routes.h"
#include "translations/routes.h"

namespace fenk::engine {

Result<Areas> open_areas(EngineConfig const& config)
{
    Areas areas;
    auto database = Database::open(config.data_dir / "engine.sqlite3", engine_migrations());
    if (!database)
        return database.error();
    areas.database = std::move(*database);
    auto roots = AuthorisedRoots::load(*areas.database);
    if (!roots)
        return roots.error();
    areas.roots = std::move(*roots);
    areas.manuscripts = std::make_unique<ManuscriptStore>(*areas.database);
    areas.agent_config = std::make_unique<AgentConfigStore>(*areas.database);
    auto scripted
        = config.scripted_agent ? std::optional(parse_scripted_states(config.scripted_providers)) : std::nullopt;
    areas.references = std::make_unique<ReferenceStore>(*areas.database);
    auto evidence = [references = areas.references.get()](std::string_view claim) -> std::size_t {
        auto found = references->find_evidence(claim, 40, std::nullopt);
        return found ? found->size() : 0;
    };
    areas.agent = std::make_unique<AgentArea>(
        *areas.database, std::move(scripted), *areas.roots, *areas.agent_config, std::move(evidence));
    if (config.test_translator)
        areas.pdf_translator = std::make_unique<PdfTranslator>(config.data_dir / "translations");
    areas.annotations = std::make_unique<AnnotationStore>(*areas.database);
    areas.reviews = std::make_unique<ReviewStore>(*areas.database, *areas.references);
    areas.index_worker = std::make_unique<IndexWorker>(*areas.references);
    areas.catalogues = std::make_unique<Catalogues>(CatalogueSettings {
        .enabled = config.network_catalogs,
        .crossref_url = config.crossref_url,
        .openalex_url = config.openalex_url,
        .openalex_api_key = config.openalex_api_key,
        .timeout = config.network_timeout,
    });
    areas.citations = std::make_unique<CitationStore>(*areas.database);
    areas.data_dir = config.data_dir;
    return areas;
}

void register_area_routes(Router& router, Areas& areas)
{
    register_fs_routes(router, *areas.roots);
    register_manuscript_routes(router, *areas.manuscripts, *areas.references, *areas.roots);
    register_agent_config_routes(router, *areas.agent_config);
    register_agent_routes(router, *areas.agent);
    register_translation_routes(router, *areas.roots, areas.pdf_translator.get());
    register_reference_routes(router, *areas.references, *areas.index_worker, *areas.roots, *areas.catalogues);
    register_citation_routes(router, *areas.citations, *areas.references, *areas.catalogues);
    register_annotation_routes(router, *areas.annotations);
    register_review_routes(router, *areas.reviews, *areas.references);
    register_admin_routes(router,
        { .database = *areas.database,
            .index_worker = *areas.index_worker,
            .pdf_translator = areas.pdf_translator.get(),
            .data_dir = areas.data_dir });
}

}
