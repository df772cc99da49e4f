#include "http/body.h"
#include "references/ask.h"
#include "reviews/routes.h"
#include <filesystem>

namespace fenk::engine {

namespace {

nlohmann::json text_or_null(std::optional<std::string> const& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json review_json(Review const& review)
{
    return {
        { "review_id", review.review_id },
        { "title", review.title },
        { "status", text_or_null(review.status) },
        { "venue_id", text_or_null(review.venue_id) },
        { "venue_name", text_or_null(review.venue_name) },
        { "due_date", text_or_null(review.due_date) },
        { "notes", text_or_null(review.notes) },
        { "created_at", review.created_at },
        { "updated_at", review.updated_at },
    };
}

nlohmann::json paper_json(ReviewPaper const& paper)
{
    return { { "paper_id", paper.paper_id }, { "title", text_or_null(paper.title) } };
}

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

Error const not_found { "review not found", ErrorKind::NotFound };

// "/in/Submission 12.PDF" → "Submission 12".
std::string title_from_path(std::string const& path)
{
    auto name = std::filesystem::path(path).filename().string();
    if (name.size() >= 4) {
        auto extension = name.substr(name.size() - 4);
        for (auto& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".pdf")
            name.resize(name.size() - 4);
    }
    return name;
}

Reply list(ReviewStore& store)
{
    auto reviews = store.list();
    if (!reviews)
        return Reply::failure(reviews.error(), FailedAs::EngineError);
    auto items = nlohmann::json::array();
    for (auto const& review : *reviews)
        items.push_back(review_json(review));
    return Reply::json({ { "reviews", std::move(items) } });
}

Reply create(ReviewStore& store, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto title = text_member(*body, "title");
    if (!title)
        return Reply::failure(title.error());
    if (is_blank(*title))
        return Reply::failure(Error { "title is required", ErrorKind::InvalidInput });
    NewReview review { .title = std::move(*title) };
    std::pair<char const*, std::optional<std::string>*> const members[] = {
        { "status", &review.status },
        { "venue_id", &review.venue_id },
        { "venue_name", &review.venue_name },
        { "due_date", &review.due_date },
    };
    for (auto const& [name, target] : members) {
        auto value = optional_text_member(*body, name);
        if (!value)
            return Reply::failure(value.error());
        *target = std::move(*value);
    }
    auto created = store.create(review);
    if (!created)
        return Reply::failure(created.error(), FailedAs::EngineError);
    return Reply::json(review_json(*created));
}

Reply update(ReviewStore& store, Request const& request, std::string const& id)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto title = text_update_member(*body, "title");
    if (!title)
        return Reply::failure(title.error());
    if (*title && is_blank(**title))
        return Reply::failure(Error { "title is required", ErrorKind::InvalidInput });
    ReviewChanges changes { .title = std::move(*title) };
    std::pair<char const*, ReviewChange*> const members[] = {
        { "status", &changes.status },
        { "venue_id", &changes.venue_id },
        { "venue_name", &changes.venue_name },
        { "due_date", &changes.due_date },
        { "notes", &changes.notes },
    };
    for (auto const& [name, change] : members) {
        auto value = text_change_member(*body, name);
        if (!value)
            return Reply::failure(value.error());
        *change = std::move(*value);
    }
    auto review = store.update(id, changes);
    if (!review)
        return Reply::failure(review.error(), FailedAs::EngineError);
    if (!*review)
        return Reply::failure(not_found);
    return Reply::json(review_json(**review));
}

Reply remove(ReviewStore& store, std::string const& id)
{
    if (auto removed = store.remove(id); !removed)
        return Reply::failure(removed.error(), FailedAs::EngineError);
    return Reply::no_content();
}

Reply list_papers(ReviewStore& store, std::string const& id)
{
    auto papers = store.papers(id);
    if (!papers)
        return Reply::failure(papers.error(), FailedAs::EngineError);
    if (!*papers)
        return Reply::failure(not_found);
    auto items = nlohmann::json::array();
    for (auto const& paper : **papers)
        items.push_back(paper_json(paper));
    return Reply::json({ { "papers", std::move(items) } });
}

// The file is not read here: it may lie anywhere, and the stored copy is registered later by indexing.
Reply attach(ReviewStore& store, Request const& request, std::string const& id)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto path = path_member(*body, "file_path");
    if (!path)
        return Reply::failure(path.error());
    auto title = optional_text_member(*body, "title");
    if (!title)
        return Reply::failure(title.error());
    auto paper = store.attach(id, *title && !is_blank(**title) ? **title : title_from_path(*path));
    if (!paper)
        return Reply::failure(paper.error(), FailedAs::EngineError);
    return Reply::json(paper_json(*paper));
}

Reply detach(ReviewStore& store, std::string const& id, std::string const& paper_id)
{
    if (auto detached = store.detach(id, paper_id); !detached)
        return Reply::failure(detached.error(), FailedAs::EngineError);
    return Reply::no_content();
}

Reply ask(ReviewStore& store, ReferenceStore& references, Request const& request, std::string const& id)
{
    auto question = question_of(request);
    if (!question)
        return Reply::failure(question.error());
    auto papers = store.papers(id);
    if (!papers)
        return Reply::failure(papers.error(), FailedAs::EngineError);
    if (!*papers)
        return Reply::failure(not_found);
    std::vector<std::string> paper_ids;
    for (auto const& paper : **papers)
        paper_ids.push_back(paper.paper_id);
    return answer(references, *question, paper_ids);
}

}

void register_review_routes(Router& router, ReviewStore& store, ReferenceStore& references)
{
    router.add("GET", "/v1/reviews", [&store](Request const&, RouteParams const&) { return list(store); });
    router.add(
        "POST", "/v1/reviews", [&store](Request const& request, RouteParams const&) { return create(store, request); });
    router.add("PATCH", "/v1/reviews/{id}", [&store](Request const& request, RouteParams const& params) {
        return update(store, request, params.at("id"));
    });
    router.add("DELETE", "/v1/reviews/{id}",
        without_body([&store](RouteParams const& params) { return remove(store, params.at("id")); }));
    router.add("GET", "/v1/reviews/{id}/papers",
        [&store](Request const&, RouteParams const& params) { return list_papers(store, params.at("id")); });
    router.add("POST", "/v1/reviews/{id}/papers", [&store](Request const& request, RouteParams const& params) {
        return attach(store, request, params.at("id"));
    });
    router.add("DELETE", "/v1/reviews/{id}/papers/{paperId}", without_body([&store](RouteParams const& params) {
        return detach(store, params.at("id"), params.at("paperId"));
    }));
    router.add(
        "POST", "/v1/reviews/{id}/ask", [&store, &references](Request const& request, RouteParams const& params) {
            return ask(store, references, request, params.at("id"));
        });
}

}
