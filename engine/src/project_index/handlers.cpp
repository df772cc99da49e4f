#include "http/body.h"
#include "project_index/index_project.h"
#include "project_index/routes.h"
#include "references/job_json.h"

namespace fenk::engine {

static Reply index_project_route(
    ProjectIndexStore& index, ReferenceStore& jobs, IndexWorker& worker, AuthorisedRoots& roots, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto root_text = path_member(*body, "project_root");
    if (!root_text)
        return Reply::failure(root_text.error());
    auto force = optional_bool_member(*body, "force");
    if (!force)
        return Reply::failure(force.error());
    auto root = open_project_root(roots, *root_text);
    if (!root)
        return Reply::failure(root.error());
    auto queued = index.queue(root->string(), force->value_or(false));
    if (!queued)
        return Reply::failure(queued.error(), FailedAs::EngineError);
    if (queued->is_new)
        worker.enqueue(queued->job_id);
    auto job = jobs.job(queued->job_id);
    if (!job || !*job)
        return Reply::failure(
            job ? Error { "job not found", ErrorKind::NotFound } : job.error(), FailedAs::EngineError);
    return Reply::json(job_json(**job));
}

Result<std::string> run_project_job(ProjectIndexStore& index, AuthorisedRoots& roots, Job const& job,
    std::function<void(std::string const&)> const& progress, std::function<bool()> const& stopped)
{
    auto root = open_project_root(roots, job.project_root.value_or(""));
    if (!root)
        return root.error();
    auto indexed = index_project(index, *root, job.force, progress, stopped);
    if (!indexed)
        return Error { "cannot index the project: " + indexed.error().text };
    return indexed;
}

void register_project_index_routes(
    Router& router, ProjectIndexStore& index, ReferenceStore& jobs, IndexWorker& worker, AuthorisedRoots& roots)
{
    router.add("POST", "/v1/index/project", [&](Request const& request, RouteParams const&) {
        return index_project_route(index, jobs, worker, roots, request);
    });
}

}
