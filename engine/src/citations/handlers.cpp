#include "citations/manuscript_terms.h"
#include "citations/routes.h"
#include "http/body.h"
#include <limits>

namespace fenk::engine {

namespace {

// A whole manuscript, a book's length and more; far beyond it the suggestions would outlast their caller's wait.
constexpr std::size_t manuscript_text_limit = 4u << 20;

nlohmann::json text_or_null(std::optional<std::string> const& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

template <typename Number> nlohmann::json number_or_null(std::optional<Number> const& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json cited_work_json(CitedWork const& work)
{
    return {
        { "citing_paper_id", work.citing_paper_id },
        { "openalex_id", text_or_null(work.openalex_id) },
        { "doi", text_or_null(work.doi) },
        { "title", text_or_null(work.title) },
        { "position", work.position },
        { "authors", work.authors },
        { "year", number_or_null(work.year) },
        { "venue", text_or_null(work.venue) },
        { "cited_by_count", number_or_null(work.cited_by_count) },
    };
}

// Each work says whether the library holds it, by the rule that makes an import or a save the same paper.
Reply cited_works_reply(ReferenceStore& references, std::vector<CitedWork> const& works)
{
    auto items = nlohmann::json::array();
    for (auto const& work : works) {
        auto held = references.find_duplicate(
            { .doi = work.doi, .title = work.title.value_or(""), .authors = work.authors, .year = work.year });
        if (!held)
            return Reply::failure(held.error(), FailedAs::EngineError);
        items.push_back(cited_work_json(work));
        items.back()["in_local_library"] = held->has_value();
    }
    return Reply::json({ { "references", std::move(items) } });
}

// A whole number in [low, high], `fallback` when absent or null.
Result<int> bounded_int_member(nlohmann::json const& body, std::string_view name, int low, int high, int fallback)
{
    auto const found = body.find(name);
    if (found == body.end() || found->is_null())
        return fallback;
    if (!found->is_number_integer() || found->get<std::int64_t>() < low || found->get<std::int64_t>() > high)
        return Error { std::string(name)
                + (high == std::numeric_limits<int>::max()
                        ? " must be a whole number of at least " + std::to_string(low)
                        : " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high)),
            ErrorKind::InvalidInput };
    return static_cast<int>(found->get<std::int64_t>());
}

Reply list_cited_works(CitationStore& citations, ReferenceStore& references, std::string const& paper_id)
{
    auto paper = references.find(paper_id);
    if (!paper)
        return Reply::failure(paper.error(), FailedAs::EngineError);
    if (!*paper)
        return Reply::failure(Error { "reference not found", ErrorKind::NotFound });
    auto works = citations.cited_works(paper_id);
    if (!works)
        return Reply::failure(works.error(), FailedAs::EngineError);
    return cited_works_reply(references, *works);
}

Reply fetch_cited_works(CitationStore& citations, ReferenceStore& references, Catalogues const& catalogues,
    EraseGate& gate, std::string const& paper_id)
{
    auto const erases = gate.erases_so_far();
    auto paper = references.find(paper_id);
    if (!paper)
        return Reply::failure(paper.error(), FailedAs::EngineError);
    if (!*paper)
        return Reply::failure(Error { "reference not found", ErrorKind::NotFound });
    auto const& found = **paper;
    auto const openalex_id = found.openalex_id && !found.openalex_id->empty() ? found.openalex_id : std::nullopt;
    if (!openalex_id && !found.doi)
        return Reply::failure(
            Error { "This reference has no DOI, so its cited works cannot be looked up", ErrorKind::Unprocessable });
    if (!catalogues.enabled())
        return Reply::failure(
            Error { "Fetching cited works needs the online catalogues, which are turned off", ErrorKind::Unavailable });
    auto lookup = catalogues.cited_works(openalex_id, found.doi);
    if (!lookup)
        return Reply::failure(lookup.error());
    for (auto& work : lookup->works)
        work.citing_paper_id = paper_id;
    auto const pass = gate.enter();
    if (pass.overtaken(erases))
        return Reply::failure(Error { erased_meanwhile, ErrorKind::Conflict });
    if (auto stored = citations.store_cited_works(paper_id, lookup->works, lookup->complete, lookup->openalex_id);
        !stored)
        return Reply::failure(stored.error(), FailedAs::EngineError);
    if (lookup->failure) // What came before the failure is stored and kept.
        return Reply::failure(*lookup->failure);
    if (lookup->complete)
        return cited_works_reply(references, lookup->works);
    auto works = citations.cited_works(paper_id); // Cut short in time: the new works with the earlier list.
    if (!works)
        return Reply::failure(works.error(), FailedAs::EngineError);
    return cited_works_reply(references, *works);
}

Reply common_citations(CitationStore& citations, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto min_count = bounded_int_member(*body, "min_count", 1, std::numeric_limits<int>::max(), 2);
    if (!min_count)
        return Reply::failure(min_count.error());
    auto paper_ids = text_list_member(*body, "paper_ids");
    if (!paper_ids)
        return Reply::failure(paper_ids.error());
    auto scope = citations.scope(*paper_ids);
    if (!scope)
        return Reply::failure(scope.error(), FailedAs::EngineError);
    auto items = nlohmann::json::array();
    for (auto const& common : group_common_citations(scope->works, scope->citing_titles, *min_count, scope->library))
        items.push_back({
            { "key", common.key },
            { "title", text_or_null(common.title) },
            { "authors", common.authors },
            { "year", number_or_null(common.year) },
            { "venue", text_or_null(common.venue) },
            { "doi", text_or_null(common.doi) },
            { "openalex_id", text_or_null(common.openalex_id) },
            { "cited_by_count", number_or_null(common.cited_by_count) },
            { "citing_paper_ids", common.citing_paper_ids },
            { "citing_paper_titles", common.citing_paper_titles },
            { "in_local_library", common.in_local_library },
        });
    return Reply::json({ { "citations", std::move(items) } });
}

Reply suggest(CitationStore& citations, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto text = text_member(*body, "manuscript_text", manuscript_text_limit);
    if (!text)
        return Reply::failure(text.error());
    auto top_k = bounded_int_member(*body, "top_k", 1, 50, 5);
    if (!top_k)
        return Reply::failure(top_k.error());
    auto suggestions = citations.suggest(content_words(*text), cited_keys(*text), *top_k);
    if (!suggestions)
        return Reply::failure(suggestions.error(), FailedAs::EngineError);
    auto items = nlohmann::json::array();
    double const best = suggestions->empty() ? 0 : suggestions->front().score;
    for (auto const& suggestion : *suggestions) {
        std::string why = "Shares the terms ";
        for (std::size_t index = 0; index < suggestion.matched_words.size() && index < 3; ++index)
            why.append(index == 0 ? "" : ", ").append(suggestion.matched_words[index]);
        items.push_back({
            { "paper_id", suggestion.paper_id },
            { "citekey", suggestion.citekey.empty() ? nlohmann::json(nullptr) : nlohmann::json(suggestion.citekey) },
            { "title", suggestion.title },
            { "strength", suggestion.score >= 0.6 * best ? "strong" : "related" },
            { "why", std::move(why) },
        });
    }
    return Reply::json({ { "suggestions", std::move(items) } });
}

}

void register_citation_routes(
    Router& router, CitationStore& citations, ReferenceStore& references, Catalogues const& catalogues, EraseGate& gate)
{
    router.add(
        "GET", "/v1/references/{id}/citations", [&citations, &references](Request const&, RouteParams const& params) {
            return list_cited_works(citations, references, params.at("id"));
        });
    router.add("POST", "/v1/references/{id}/citations/fetch",
        without_body([&citations, &references, &catalogues, &gate](RouteParams const& params) {
            return fetch_cited_works(citations, references, catalogues, gate, params.at("id"));
        }));
    router.add("POST", "/v1/citations/common",
        [&citations](Request const& request, RouteParams const&) { return common_citations(citations, request); });
    router.add("POST", "/v1/citations/suggest",
        [&citations](Request const& request, RouteParams const&) { return suggest(citations, request); });
}

}
