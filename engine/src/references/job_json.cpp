#include "references/job_json.h"

namespace fenk::engine {

static nlohmann::json text_or_null(std::optional<std::string> const& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json job_json(Job const& job)
{
    auto json = nlohmann::json {
        { "id", job.id },
        { "status", job.status },
        { "detail", text_or_null(job.detail) },
        { "kind", job.kind },
        { "paper_id", text_or_null(job.paper_id) },
        { "project_root", text_or_null(job.project_root) },
        { "created_at", job.created_at },
        { "finished_at", text_or_null(job.finished_at) },
    };
    if (job.kind == "paper") // Whether the finished job left anything to search: "none", "unreadable" or null.
        json["text_status"] = text_or_null(job.text_status);
    return json;
}

}
