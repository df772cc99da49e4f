#pragma once
// Everything the engine opens while it warms up, and the routes of every area over it. A new area adds its store
// here, opens it in `open_areas` and registers its routes in `register_area_routes`.
#include "agent/routes.h"
#include "agent_config/agent_config.h"
#include "annotations/store.h"
#include "app/config.h"
#include "citations/store.h"
#include "db/database.h"
#include "db/erase_gate.h"
#include "fs/authorised_roots.h"
#include "http/router.h"
#include "manuscripts/store.h"
#include "project_index/store.h"
#include "references/catalogues.h"
#include "references/import_rollback.h"
#include "references/index_worker.h"
#include "references/store.h"
#include "retrieval/store.h"
#include "reviews/store.h"
#include "translations/pdf_translator.h"
#include "venues/online_sources.h"
#include "venues/store.h"
#include <filesystem>
#include <memory>

namespace fenk::engine {

struct Areas {
    std::unique_ptr<EraseGate> erase_gate; // Long work of every area runs under its passes.
    std::unique_ptr<Database> database;
    std::unique_ptr<AuthorisedRoots> roots;
    std::unique_ptr<ManuscriptStore> manuscripts;
    std::unique_ptr<AgentConfigStore> agent_config;
    std::unique_ptr<PdfTranslator> pdf_translator; // Null unless the test translator is switched on.
    std::unique_ptr<ReferenceStore> references; // Before the agent, whose searches read it.
    std::unique_ptr<VenueStore> venues; // Before the agent too.
    std::unique_ptr<AnnotationStore> annotations;
    std::unique_ptr<ReviewStore> reviews;
    std::unique_ptr<OnlineSources> online_sources;
    std::int64_t venue_count = 0; // As loaded at warm-up.
    std::unique_ptr<ProjectIndexStore> project_index;
    std::unique_ptr<RetrievalStore> retrieval;
    std::unique_ptr<IndexWorker> index_worker; // After the stores it writes to: it stops before they go.
    std::vector<std::string> unfinished_imports; // As the engine found them, before any request.
    std::unique_ptr<ImportRollback> import_rollback; // Started once ready.
    std::unique_ptr<Catalogues> catalogues;
    std::unique_ptr<CitationStore> citations;
    std::filesystem::path data_dir;
    std::unique_ptr<AgentArea> agent; // Last: its tools read the stores above, so it goes first.
};

// Opens and migrates "engine.sqlite3" in the data folder, then each area's store. `port`: where the engine listens,
// for the assistant's tools.
Result<Areas> open_areas(EngineConfig const&, std::uint16_t port);

void register_area_routes(Router&, Areas&);

// Work that must not hold back readiness: removing the imports an earlier engine left unfinished.
void start_after_ready(Areas&);

}
