#include "http/body.h"
#include "manuscripts/routes.h"

namespace fenk::engine {

static nlohmann::json text_or_null(std::optional<std::string> const& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

static nlohmann::json manuscript_json(Manuscript const& manuscript)
{
    return {
        { "manuscript_id", manuscript.manuscript_id },
        { "title", manuscript.title },
        { "root", text_or_null(manuscript.root) },
        { "status", text_or_null(manuscript.status) },
        { "venue_id", text_or_null(manuscript.venue_id) },
        { "venue_name", text_or_null(manuscript.venue_name) },
        { "deadline", text_or_null(manuscript.deadline) },
        { "deadline_source", text_or_null(manuscript.deadline_source) },
        { "deadline_source_url", text_or_null(manuscript.deadline_source_url) },
        { "created_at", manuscript.created_at },
        { "updated_at", manuscript.updated_at },
    };
}

// For `PATCH`: absent leaves the member alone, null clears it.
static Result<Change> change_member(nlohmann::json const& body, std::string_view name)
{
    auto const found = body.find(name);
    if (found == body.end())
        return Change();
    if (found->is_null())
        return Change(std::optional<std::string>());
    if (!found->is_string())
        return Error { std::string(name) + " must be a text or null", ErrorKind::InvalidInput };
    return Change(found->get<std::string>());
}

static bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

static Reply list(ManuscriptStore& store)
{
    auto manuscripts = store.list();
    if (!manuscripts)
        return Reply::failure(manuscripts.error(), FailedAs::EngineError);
    auto items = nlohmann::json::array();
    for (auto const& manuscript : *manuscripts)
        items.push_back(manuscript_json(manuscript));
    return Reply::json({ { "manuscripts", std::move(items) } });
}

static Reply create(ManuscriptStore& store, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto title = text_member(*body, "title");
    if (!title)
        return Reply::failure(title.error());
    if (is_blank(*title))
        return Reply::failure(Error { "title is required", ErrorKind::InvalidInput });
    auto root = optional_text_member(*body, "root");
    if (!root)
        return Reply::failure(root.error());
    auto status = optional_text_member(*body, "status");
    if (!status)
        return Reply::failure(status.error());
    auto manuscript
        = store.create({ .title = std::move(*title), .root = std::move(*root), .status = std::move(*status) });
    if (!manuscript)
        return Reply::failure(manuscript.error(), FailedAs::EngineError);
    return Reply::json(manuscript_json(*manuscript));
}

static Reply update(ManuscriptStore& store, Request const& request, std::string const& id)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    ManuscriptChanges changes;
    if (auto const title = body->find("title"); title != body->end()) {
        if (!title->is_string())
            return Reply::failure(Error { "title must be a text", ErrorKind::InvalidInput });
        changes.title = title->get<std::string>();
    }
    std::pair<char const*, Change*> const members[] = {
        { "root", &changes.root },
        { "status", &changes.status },
        { "venue_id", &changes.venue_id },
        { "venue_name", &changes.venue_name },
        { "deadline", &changes.deadline },
        { "deadline_source", &changes.deadline_source },
        { "deadline_source_url", &changes.deadline_source_url },
    };
    for (auto const& [name, change] : members) {
        auto value = change_member(*body, name);
        if (!value)
            return Reply::failure(value.error());
        *change = std::move(*value);
    }
    auto manuscript = store.update(id, changes);
    if (!manuscript)
        return Reply::failure(manuscript.error(), FailedAs::EngineError);
    if (!*manuscript)
        return Reply::failure(Error { "manuscript not found", ErrorKind::NotFound });
    return Reply::json(manuscript_json(**manuscript));
}

static Reply remove(ManuscriptStore& store, std::string const& id)
{
    if (auto removed = store.remove(id); !removed)
        return Reply::failure(removed.error(), FailedAs::EngineError);
    return Reply::no_content();
}

static Reply link_paper(ManuscriptStore& store, Request const& request, std::string const& id)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto paper_id = text_member(*body, "paper_id");
    if (!paper_id)
        return Reply::failure(paper_id.error());
    if (auto linked = store.link_paper(id, *paper_id); !linked)
        return Reply::failure(linked.error(), FailedAs::EngineError);
    return Reply::no_content();
}

static Reply unlink_paper(ManuscriptStore& store, std::string const& id, std::string const& paper_id)
{
    if (auto unlinked = store.unlink_paper(id, paper_id); !unlinked)
        return Reply::failure(unlinked.error(), FailedAs::EngineError);
    return Reply::no_content();
}

void register_manuscript_routes(Router& router, ManuscriptStore& store)
{
    router.add("GET", "/v1/manuscripts", [&store](Request const&, RouteParams const&) { return list(store); });
    router.add("POST", "/v1/manuscripts",
        [&store](Request const& request, RouteParams const&) { return create(store, request); });
    router.add("PATCH", "/v1/manuscripts/{id}", [&store](Request const& request, RouteParams const& params) {
        return update(store, request, params.at("id"));
    });
    router.add("DELETE", "/v1/manuscripts/{id}",
        [&store](Request const&, RouteParams const& params) { return remove(store, params.at("id")); });
    router.add("POST", "/v1/manuscripts/{id}/papers", [&store](Request const& request, RouteParams const& params) {
        return link_paper(store, request, params.at("id"));
    });
    router.add("DELETE", "/v1/manuscripts/{id}/papers/{paperId}", [&store](Request const&, RouteParams const& params) {
        return unlink_paper(store, params.at("id"), params.at("paperId"));
    });
}

}
