// The research tools: what the library knows, read through the same stores the library's routes use.
#include "agent/conversations.h"
#include "agent/tool_arguments.h"
#include "agent/turn_tools.h"
#include "base/text.h"
#include "citations/manuscript_terms.h"
#include "venues/venue.h"
#include <set>

namespace fenk::engine {

using nlohmann::json;
namespace arguments = tool_arguments;

namespace {

json paper_json(Reference const& paper)
{
    json record { { "paper_id", paper.paper_id }, { "citekey", paper.citekey }, { "title", paper.title },
        { "authors", paper.authors } };
    if (paper.year)
        record["year"] = *paper.year;
    if (paper.venue)
        record["venue"] = *paper.venue;
    if (paper.doi)
        record["doi"] = *paper.doi;
    return record;
}

json passage_json(EvidencePassage const& passage)
{
    return { { "paper_id", passage.paper_id }, { "citekey", passage.citekey }, { "title", passage.title },
        { "page_no", passage.page_no }, { "text", passage.matched_text.empty() ? passage.text : passage.matched_text },
        { "confidence", passage.confidence } };
}

ToolAnswer failed(Error const& error) { return ToolAnswer::failure(error.text); }

}

ToolAnswer TurnTools::search_papers(json const& given)
{
    auto query = arguments::search(given, "query", 50, 10);
    if (!query)
        return failed(query.error());
    auto hits = m_library.references.search(query->text, query->limit);
    if (!hits)
        return failed(hits.error());
    json papers = json::array();
    std::set<std::string> listed;
    for (auto const& hit : *hits) {
        auto record = paper_json(hit.paper);
        record["score"] = hit.score;
        listed.insert(hit.paper.paper_id);
        papers.push_back(std::move(record));
    }
    // Papers whose text, not their record, holds the words.
    if (auto passages = m_library.references.find_evidence(query->text, query->limit * 2, std::nullopt)) {
        for (auto const& passage : *passages) {
            if (papers.size() >= static_cast<std::size_t>(query->limit) || !listed.insert(passage.paper_id).second)
                continue;
            papers.push_back({ { "paper_id", passage.paper_id }, { "citekey", passage.citekey },
                { "title", passage.title }, { "matched_text", passage.matched_text }, { "page_no", passage.page_no } });
        }
    }
    return { { { "papers", std::move(papers) }, { "hits", listed.size() } } };
}

ToolAnswer TurnTools::suggest_citations(json const& given)
{
    auto text = arguments::search(given, "text", 50, 5);
    if (!text)
        return failed(text.error());
    auto suggestions = m_library.citations.suggest(content_words(text->text), cited_keys(text->text), text->limit);
    if (!suggestions)
        return failed(suggestions.error());
    json list = json::array();
    for (auto const& suggestion : *suggestions)
        list.push_back({ { "paper_id", suggestion.paper_id }, { "citekey", suggestion.citekey },
            { "title", suggestion.title }, { "matched_words", suggestion.matched_words } });
    return { { { "suggestions", std::move(list) } } };
}

ToolAnswer TurnTools::find_evidence(json const& given)
{
    auto claim = arguments::text(given, "claim");
    if (!claim) // Models often call the claim a query.
        claim = arguments::text(given, "query");
    if (!claim)
        return failed(Error { "claim is required" });
    auto limit = arguments::whole_number(given, "limit", 1, 40, 8);
    if (!limit)
        return failed(limit.error());
    std::optional<std::vector<std::string>> only;
    if (auto const ids = given.find("paper_ids"); ids != given.end() && ids->is_array() && !ids->empty()) {
        only.emplace();
        for (auto const& id : *ids)
            if (id.is_string())
                only->push_back(id.get<std::string>());
    }
    auto passages = m_library.references.find_evidence(*claim, static_cast<int>(*limit), only);
    if (!passages)
        return failed(passages.error());
    json list = json::array();
    for (auto const& passage : *passages)
        list.push_back(passage_json(passage));
    return { { { "passages", std::move(list) } } };
}

ToolAnswer TurnTools::list_project_papers(json const& given)
{
    auto limit = arguments::whole_number(given, "limit", 1, 500, 100);
    if (!limit)
        return failed(limit.error());
    auto const& folder = m_run.request().working_directory;
    if (folder) {
        auto manuscripts = m_library.manuscripts.list();
        if (!manuscripts)
            return failed(manuscripts.error());
        for (auto const& manuscript : *manuscripts) {
            if (!manuscript.root || !same_folder(*manuscript.root, *folder))
                continue;
            auto linked = m_library.manuscripts.linked_papers(manuscript.manuscript_id);
            if (!linked)
                return failed(linked.error());
            json papers = json::array();
            for (auto const& paper : linked->value_or(std::vector<LinkedPaper>())) {
                if (papers.size() >= static_cast<std::size_t>(*limit))
                    break;
                json record { { "paper_id", paper.paper_id }, { "citekey", paper.citekey }, { "title", paper.title } };
                if (paper.year)
                    record["year"] = *paper.year;
                papers.push_back(std::move(record));
            }
            return { { { "manuscript", manuscript.title }, { "papers", std::move(papers) } } };
        }
    }
    auto library = m_library.references.list();
    if (!library)
        return failed(library.error());
    json papers = json::array();
    for (std::size_t i = 0; i < library->size() && i < static_cast<std::size_t>(*limit); ++i)
        papers.push_back(paper_json((*library)[i]));
    return { { { "library_size", library->size() }, { "papers", std::move(papers) } } };
}

static Result<std::optional<Reference>> paper_named(ReferenceStore& references, json const& given)
{
    auto id = arguments::optional_text(given, "paper_id");
    if (!id)
        return id.error();
    if (*id)
        return references.find(**id);
    auto key = arguments::optional_text(given, "citekey");
    if (!key)
        return key.error();
    if (!*key)
        return Error { "paper_id or citekey is required" };
    auto library = references.list();
    if (!library)
        return library.error();
    for (auto& paper : *library)
        if (paper.citekey == **key)
            return std::optional(std::move(paper));
    return std::optional<Reference>();
}

ToolAnswer TurnTools::get_paper_context(json const& given)
{
    auto paper = paper_named(m_library.references, given);
    if (!paper)
        return failed(paper.error());
    if (!*paper)
        return ToolAnswer::failure("reference not found");
    auto query = arguments::optional_text(given, "query");
    if (!query)
        return failed(query.error());
    auto record = paper_json(**paper);
    if ((*paper)->abstract)
        record["abstract"] = *(*paper)->abstract;
    record["index_status"] = (*paper)->index_status.value_or("none");
    auto passages = m_library.references.top_passages({ (*paper)->paper_id }, query->value_or(""), 6);
    json shown = json::array();
    if (passages) {
        for (auto const& passage : (*passages)[(*paper)->paper_id])
            shown.push_back({ { "page_no", passage.page_no }, { "text", passage.text } });
    }
    record["passages"] = std::move(shown);
    return { std::move(record) };
}

ToolAnswer TurnTools::get_full_document_text(json const& given)
{
    auto id = arguments::text(given, "paper_id");
    if (!id)
        return failed(id.error());
    auto first = arguments::whole_number(given, "start_page", 1, 100000, 1);
    auto last = arguments::whole_number(given, "end_page", 1, 100000, 100000);
    auto max_chars = arguments::whole_number(given, "max_chars", 1000, 200000, 60000);
    for (auto const* checked : { &first, &last, &max_chars })
        if (!*checked)
            return failed(checked->error());
    auto paper = m_library.references.find(*id);
    if (!paper)
        return failed(paper.error());
    if (!*paper)
        return ToolAnswer::failure("reference not found");
    auto passages = m_library.references.top_passages({ *id }, "", 100000);
    if (!passages)
        return failed(passages.error());
    std::string text;
    int shown_first = 0, shown_last = 0, page = 0;
    bool truncated = false;
    for (auto const& passage : (*passages)[*id]) {
        if (passage.page_no < *first || passage.page_no > *last)
            continue;
        auto const heading = passage.page_no != page ? "\n\n[page " + std::to_string(passage.page_no) + "]\n" : "\n\n";
        if (text.size() + heading.size() + passage.text.size() > static_cast<std::size_t>(*max_chars)) {
            truncated = true;
            break;
        }
        text += heading + passage.text;
        page = passage.page_no;
        shown_first = shown_first ? shown_first : page;
        shown_last = page;
    }
    if (text.empty() && !truncated)
        return ToolAnswer::failure(
            "This paper has no indexed text" + std::string(*first > 1 || *last < 100000 ? " on those pages." : "."));
    return { { { "paper_id", *id }, { "title", (*paper)->title }, { "start_page", shown_first },
        { "end_page", shown_last }, { "text", std::string(trim_white_space(text)) }, { "truncated", truncated } } };
}

ToolAnswer TurnTools::discover_papers(json const& given)
{
    auto query = arguments::search(given, "query", 25, 10);
    if (!query)
        return failed(query.error());
    if (!m_library.catalogues.enabled())
        return ToolAnswer::failure(
            "Online catalogues are off in Fenk's settings, so only the library can be searched.");
    auto works = m_library.catalogues.search_works(query->text, query->limit);
    if (!works)
        return failed(works.error());
    json list = json::array();
    for (auto const& work : *works) {
        json record { { "title", work.title }, { "authors", work.authors } };
        if (work.year)
            record["year"] = *work.year;
        if (work.venue)
            record["venue"] = *work.venue;
        if (work.doi)
            record["doi"] = *work.doi;
        if (work.cited_by_count)
            record["cited_by_count"] = *work.cited_by_count;
        if (work.abstract)
            record["abstract"] = first_characters(*work.abstract, 1200);
        list.push_back(std::move(record));
    }
    return { { { "papers", std::move(list) } } };
}

ToolAnswer TurnTools::search_venues(json const& given)
{
    auto query = arguments::search(given, "query", 50, 10);
    if (!query)
        return failed(query.error());
    auto hits = m_library.venues.search(query->text, query->limit, {});
    if (!hits)
        return failed(hits.error());
    json list = json::array();
    for (auto const& hit : *hits)
        list.push_back(venue_json(hit.venue));
    return { { { "venues", std::move(list) }, { "candidates", list.size() } } };
}

}
