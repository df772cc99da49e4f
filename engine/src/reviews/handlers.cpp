#include "http/body.h"
#include "records/record_routes.h"
#include "references/ask.h"
#include "reviews/routes.h"
#include <filesystem>

namespace fenk::engine {

namespace {

nlohmann::json text_or_null(std::optional<std::string> const& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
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
    add_record_routes(router, "/v1/reviews", review_records(), store);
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
