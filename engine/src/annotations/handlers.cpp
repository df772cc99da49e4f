#include "annotations/routes.h"
#include "http/body.h"

namespace fenk::engine {

static nlohmann::json annotation_json(Annotation const& annotation)
{
    return {
        { "annotation_id", annotation.annotation_id },
        { "paper_id", annotation.paper_id },
        { "page_no", annotation.page_no },
        { "rects", annotation.rects },
        { "quoted_text", annotation.quoted_text },
        { "note_text", annotation.note_text },
        { "color", annotation.color },
        { "created_at", annotation.created_at },
        { "updated_at", annotation.updated_at },
    };
}

static Reply annotations_json(std::vector<Annotation> const& annotations)
{
    auto items = nlohmann::json::array();
    for (auto const& annotation : annotations)
        items.push_back(annotation_json(annotation));
    return Reply::json({ { "annotations", std::move(items) } });
}

static Reply not_found(char const* text) { return Reply::failure(Error { text, ErrorKind::NotFound }); }

// Only the five members of a rectangle are kept, so the stored list is exactly what the reader draws from.
static Result<nlohmann::json> rects_member(nlohmann::json const& body)
{
    auto const found = body.find("rects");
    if (found == body.end() || found->is_null())
        return Error { "rects is required", ErrorKind::InvalidInput };
    if (!found->is_array())
        return Error { "rects must be a list of rectangles", ErrorKind::InvalidInput };
    auto rects = nlohmann::json::array();
    for (std::size_t i = 0; i < found->size(); ++i) {
        auto const& rect = (*found)[i];
        Error const bad { "rects[" + std::to_string(i)
                + "] must have the numbers l, t, r and b and a coord_origin of \"TOPLEFT\" or \"BOTTOMLEFT\"",
            ErrorKind::InvalidInput };
        if (!rect.is_object())
            return bad;
        nlohmann::json kept = nlohmann::json::object();
        for (char const* side : { "l", "t", "r", "b" }) {
            auto const value = rect.find(side);
            if (value == rect.end() || !value->is_number())
                return bad;
            kept[side] = *value;
        }
        auto const origin = rect.find("coord_origin");
        if (origin == rect.end() || !origin->is_string() || (*origin != "TOPLEFT" && *origin != "BOTTOMLEFT"))
            return bad;
        kept["coord_origin"] = *origin;
        rects.push_back(std::move(kept));
    }
    return rects;
}

static Reply for_paper(AnnotationStore& store, std::string const& paper_id)
{
    auto annotations = store.for_paper(paper_id);
    if (!annotations)
        return Reply::failure(annotations.error(), FailedAs::EngineError);
    if (!*annotations)
        return not_found("reference not found");
    return annotations_json(**annotations);
}

static Reply create(AnnotationStore& store, Request const& request, std::string const& paper_id)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto const page = body->find("page_no");
    if (page == body->end() || page->is_null())
        return Reply::failure(Error { "page_no is required", ErrorKind::InvalidInput });
    if (!page->is_number_integer() || page->get<std::int64_t>() < 1)
        return Reply::failure(Error { "page_no must be a whole number from 1", ErrorKind::InvalidInput });
    auto rects = rects_member(*body);
    if (!rects)
        return Reply::failure(rects.error());
    NewAnnotation annotation { .page_no = page->get<std::int64_t>(), .rects = std::move(*rects) };
    std::pair<char const*, std::string*> const texts[] = {
        { "quoted_text", &annotation.quoted_text },
        { "note_text", &annotation.note_text },
        { "color", &annotation.color },
    };
    for (auto const& [name, target] : texts) {
        auto value = text_member(*body, name);
        if (!value)
            return Reply::failure(value.error());
        *target = std::move(*value);
    }
    auto created = store.create(paper_id, annotation);
    if (!created)
        return Reply::failure(created.error(), FailedAs::EngineError);
    if (!*created)
        return not_found("reference not found");
    return Reply::json(annotation_json(**created));
}

static Reply update(AnnotationStore& store, Request const& request, std::string const& id)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    AnnotationChanges changes;
    std::pair<char const*, std::optional<std::string>*> const members[] = {
        { "note_text", &changes.note_text },
        { "color", &changes.color },
    };
    // Absent stays as it is; null clears to the empty text (a missing colour draws in the highlight yellow).
    for (auto const& [name, change] : members) {
        auto value = text_change_member(*body, name);
        if (!value)
            return Reply::failure(value.error());
        if (*value)
            *change = (*value)->value_or("");
    }
    auto updated = store.update(id, changes);
    if (!updated)
        return Reply::failure(updated.error(), FailedAs::EngineError);
    if (!*updated)
        return not_found("annotation not found");
    return Reply::json(annotation_json(**updated));
}

static Reply remove(AnnotationStore& store, std::string const& id)
{
    if (auto removed = store.remove(id); !removed)
        return Reply::failure(removed.error(), FailedAs::EngineError);
    return Reply::no_content();
}

static Reply search(AnnotationStore& store, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto query = text_member(*body, "query");
    if (!query)
        return Reply::failure(query.error());
    auto paper_ids = text_list_member(*body, "paper_ids");
    if (!paper_ids)
        return Reply::failure(paper_ids.error());
    auto found = store.search(*query, *paper_ids);
    if (!found)
        return Reply::failure(found.error(), FailedAs::EngineError);
    return annotations_json(*found);
}

void register_annotation_routes(Router& router, AnnotationStore& store)
{
    router.add("GET", "/v1/papers/{paperId}/user-annotations",
        [&store](Request const&, RouteParams const& params) { return for_paper(store, params.at("paperId")); });
    router.add(
        "POST", "/v1/papers/{paperId}/user-annotations", [&store](Request const& request, RouteParams const& params) {
            return create(store, request, params.at("paperId"));
        });
    router.add("PATCH", "/v1/user-annotations/{id}", [&store](Request const& request, RouteParams const& params) {
        return update(store, request, params.at("id"));
    });
    router.add("DELETE", "/v1/user-annotations/{id}",
        without_body([&store](RouteParams const& params) { return remove(store, params.at("id")); }));
    router.add("POST", "/v1/user-annotations/search",
        [&store](Request const& request, RouteParams const&) { return search(store, request); });
}

}
