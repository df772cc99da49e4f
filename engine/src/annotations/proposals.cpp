#include "annotations/routes.h"
#include "http/body.h"

namespace fenk::engine {

// This engine has no language model: it never proposes an annotation, so every list is empty and no proposal exists.
static Reply no_proposals() { return Reply::json({ { "proposals", nlohmann::json::array() } }); }

static Reply for_paper(ReferenceStore& references, std::string const& paper_id)
{
    auto paper = references.find(paper_id);
    if (!paper)
        return Reply::failure(paper.error(), FailedAs::EngineError);
    if (!*paper)
        return Reply::failure(Error { "reference not found", ErrorKind::NotFound });
    return no_proposals();
}

static Reply for_manuscript(ManuscriptStore& manuscripts, std::string const& id)
{
    auto manuscript = manuscripts.get(id);
    if (!manuscript)
        return Reply::failure(manuscript.error(), FailedAs::EngineError);
    if (!*manuscript)
        return Reply::failure(Error { "manuscript not found", ErrorKind::NotFound });
    return no_proposals();
}

static Reply propose(Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto paper_id = optional_text_member(*body, "paper_id");
    if (!paper_id)
        return Reply::failure(paper_id.error());
    auto manuscript_id = optional_text_member(*body, "manuscript_id");
    if (!manuscript_id)
        return Reply::failure(manuscript_id.error());
    if (!*paper_id && !*manuscript_id)
        return Reply::failure(Error { "paper_id or manuscript_id is required", ErrorKind::InvalidInput });
    return Reply::failure(
        Error { "AI annotation proposals need a language model, which this engine build does not include",
            ErrorKind::Unavailable });
}

static Reply decide(Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto state = text_member(*body, "state");
    if (!state)
        return Reply::failure(state.error());
    if (*state != "proposed" && *state != "accepted" && *state != "rejected")
        return Reply::failure(
            Error { "state must be \"proposed\", \"accepted\" or \"rejected\"", ErrorKind::InvalidInput });
    return Reply::failure(Error { "annotation proposal not found", ErrorKind::NotFound });
}

void register_annotation_proposal_routes(Router& router, ReferenceStore& references, ManuscriptStore& manuscripts)
{
    router.add("GET", "/v1/papers/{paperId}/annotations", [&references](Request const&, RouteParams const& params) {
        return for_paper(references, params.at("paperId"));
    });
    router.add("GET", "/v1/manuscripts/{id}/annotations", [&manuscripts](Request const&, RouteParams const& params) {
        return for_manuscript(manuscripts, params.at("id"));
    });
    router.add("POST", "/v1/annotations/proposals",
        [](Request const& request, RouteParams const&) { return propose(request); });
    router.add("PATCH", "/v1/annotations/proposals/{id}",
        [](Request const& request, RouteParams const&) { return decide(request); });
}

}
