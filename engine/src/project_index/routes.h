#pragma once
#include "fs/authorised_roots.h"
#include "http/router.h"
#include "project_index/store.h"
#include "references/index_worker.h"
#include "references/store.h"

namespace fenk::engine {

// "/v1/index/project": queues the indexing of an open project's text files, one job per root.
void register_project_index_routes(Router&, ProjectIndexStore&, ReferenceStore&, IndexWorker&, AuthorisedRoots&);

// How the worker runs a project job: the root must still be open, then its files are indexed.
Result<std::string> run_project_job(ProjectIndexStore&, AuthorisedRoots&, Job const&,
    std::function<void(std::string const&)> const& progress, std::function<bool()> const& stopped);

}
