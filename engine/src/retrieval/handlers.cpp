#include "http/body.h"
#include "retrieval/routes.h"
#include <algorithm>

namespace fenk::engine {

static nlohmann::json optional_json(std::optional<std::string> const& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

static nlohmann::json case_json(EvaluationCase const& item)
{
    return { { "case_id", item.case_id }, { "query", item.query }, { "expected_paper_ids", item.expected_paper_ids },
        { "note", optional_json(item.note) }, { "created_at", item.created_at }, { "updated_at", item.updated_at } };
}

static Reply feedback(RetrievalStore& store, ReferenceStore& references, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    RetrievalFeedback input;
    auto query = text_member(*body, "query");
    if (!query)
        return Reply::failure(query.error());
    input.query = std::move(*query);
    auto paper_id = text_member(*body, "paper_id");
    if (!paper_id)
        return Reply::failure(paper_id.error());
    input.paper_id = std::move(*paper_id);
    auto helpful = bool_member(*body, "helpful");
    if (!helpful)
        return Reply::failure(helpful.error());
    input.helpful = *helpful;
    for (auto [name, target] : { std::pair { "file_id", &input.file_id }, std::pair { "note", &input.note } }) {
        auto value = optional_text_member(*body, name);
        if (!value)
            return Reply::failure(value.error());
        *target = std::move(*value);
    }
    auto page_no = optional_integer_member(*body, "page_no");
    if (!page_no)
        return Reply::failure(page_no.error());
    input.page_no = *page_no;
    auto paper = references.find(input.paper_id);
    if (!paper)
        return Reply::failure(paper.error(), FailedAs::EngineError);
    if (!*paper)
        return Reply::failure(Error { "reference not found", ErrorKind::NotFound });
    auto added = store.add_feedback(input);
    if (!added)
        return Reply::failure(added.error(), FailedAs::EngineError);
    return Reply::json({ { "feedback_id", added->first }, { "created_at", added->second } });
}

static Reply save_case(RetrievalStore& store, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto case_id = optional_text_member(*body, "case_id");
    if (!case_id)
        return Reply::failure(case_id.error());
    auto query = text_member(*body, "query");
    if (!query)
        return Reply::failure(query.error());
    auto expected = text_list_member(*body, "expected_paper_ids");
    if (!expected)
        return Reply::failure(expected.error());
    if (!*expected)
        return Reply::failure(Error { "expected_paper_ids is required", ErrorKind::InvalidInput });
    auto note = optional_text_member(*body, "note");
    if (!note)
        return Reply::failure(note.error());
    auto saved = store.save_case(*case_id, *query, **expected, *note);
    if (!saved)
        return Reply::failure(saved.error(), FailedAs::EngineError);
    if (!*saved)
        return Reply::failure(Error { "evaluation case not found", ErrorKind::NotFound });
    return Reply::json(case_json(**saved));
}

static Reply list_cases(RetrievalStore& store)
{
    auto cases = store.cases();
    if (!cases)
        return Reply::failure(cases.error(), FailedAs::EngineError);
    auto items = nlohmann::json::array();
    for (auto const& item : *cases)
        items.push_back(case_json(item));
    return Reply::json({ { "cases", std::move(items) } });
}

// Papers ranked by their best passage in the evidence search, the first `top_k` of them.
static Result<std::vector<std::string>> ranked_papers(ReferenceStore& references, std::string const& query, int top_k)
{
    // Enough passages that a few papers with many good passages cannot hide the others.
    auto passages = references.find_evidence(query, top_k * 20, std::nullopt);
    if (!passages)
        return passages.error();
    std::vector<std::string> papers;
    for (auto const& passage : *passages)
        if (static_cast<int>(papers.size()) < top_k && std::ranges::find(papers, passage.paper_id) == papers.end())
            papers.push_back(passage.paper_id);
    return papers;
}

static Reply evaluate(RetrievalStore& store, ReferenceStore& references, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto case_ids = text_list_member(*body, "case_ids");
    if (!case_ids)
        return Reply::failure(case_ids.error());
    auto top_k = optional_integer_member(*body, "top_k");
    if (!top_k || (*top_k && (**top_k < 1 || **top_k > 100)))
        return Reply::failure(Error { "top_k must be a whole number from 1 to 100", ErrorKind::InvalidInput });
    int const k = static_cast<int>(top_k->value_or(10));
    auto cases = store.cases(*case_ids);
    if (!cases)
        return Reply::failure(cases.error(), FailedAs::EngineError);
    auto items = nlohmann::json::array();
    double recall = 0;
    double reciprocal = 0;
    for (auto const& item : *cases) {
        auto found = ranked_papers(references, item.query, k);
        if (!found)
            return Reply::failure(found.error(), FailedAs::EngineError);
        auto const score = score_case(item.expected_paper_ids, *found);
        recall += score.recall_at_k;
        reciprocal += score.reciprocal_rank;
        items.push_back({ { "case_id", item.case_id }, { "query", item.query }, { "recall_at_k", score.recall_at_k },
            { "reciprocal_rank", score.reciprocal_rank }, { "found_paper_ids", *found } });
    }
    auto const count = static_cast<double>(std::max<std::size_t>(cases->size(), 1));
    return Reply::json({ { "top_k", k }, { "cases", std::move(items) }, { "mean_recall_at_k", recall / count },
        { "mean_reciprocal_rank", reciprocal / count } });
}

void register_retrieval_routes(Router& router, RetrievalStore& store, ReferenceStore& references)
{
    router.add("POST", "/v1/retrieval/feedback", [&store, &references](Request const& request, RouteParams const&) {
        return feedback(store, references, request);
    });
    router.add("POST", "/v1/retrieval/evaluation-cases",
        [&store](Request const& request, RouteParams const&) { return save_case(store, request); });
    router.add("GET", "/v1/retrieval/evaluation-cases",
        [&store](Request const&, RouteParams const&) { return list_cases(store); });
    router.add("POST", "/v1/retrieval/evaluate", [&store, &references](Request const& request, RouteParams const&) {
        return evaluate(store, references, request);
    });
}

}
