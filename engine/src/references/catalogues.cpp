#include "references/catalogues.h"
#include "http/bounded_json.h"
#include "net/http_get.h"
#include "references/latex_text.h"
#include "references/reference_identity.h"
#include <algorithm>
#include <map>

namespace fenk::engine {

namespace {

using nlohmann::json;

std::optional<std::string> text_at(json const& value)
{
    if (value.is_string() && !value.get<std::string>().empty())
        return value.get<std::string>();
    return std::nullopt;
}

std::optional<std::string> first_text(json const& object, char const* name)
{
    auto const found = object.find(name);
    if (found == object.end())
        return std::nullopt;
    if (found->is_array())
        return found->empty() ? std::nullopt : text_at(found->front());
    return text_at(*found);
}

std::optional<std::int64_t> count_at(json const& object, char const* name)
{
    auto const found = object.find(name);
    if (found == object.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<std::int64_t>();
}

std::optional<int> year_at(json const& value)
{
    if (!value.is_number_integer())
        return std::nullopt;
    auto const year = value.get<std::int64_t>();
    if (year < 1 || year > 9999)
        return std::nullopt;
    return static_cast<int>(year);
}

json const& member(json const& object, char const* name)
{
    static json const null;
    if (!object.is_object())
        return null;
    auto const found = object.find(name);
    return found == object.end() ? null : *found;
}

// "https://openalex.org/W2741809807" → "W2741809807".
std::optional<std::string> short_openalex_id(json const& value)
{
    auto const text = text_at(value);
    if (!text)
        return std::nullopt;
    return text->substr(text->rfind('/') + 1);
}

struct Outcome {
    std::optional<json> found; // The catalogue's record.
    bool answered = false; // Found, or a definite "no such work".
    std::string cause; // Why it did not answer.
};

Outcome fetch(std::string const& url, std::chrono::milliseconds timeout)
{
    auto response = http_get(url, { .timeout = timeout });
    if (!response)
        return { std::nullopt, false, response.error().text };
    if (response->status == 404)
        return { std::nullopt, true, {} };
    if (response->status != 200)
        return { std::nullopt, false, "the catalogue answered HTTP " + std::to_string(response->status) };
    auto parsed = parse_bounded_json(response->body);
    if (!parsed.is_object())
        return { std::nullopt, false, "the catalogue's reply is not JSON" };
    return { std::move(parsed), true, {} };
}

// The time one engine request may spend on outside calls, shared by its requests.
class Budget {
public:
    Budget(std::chrono::milliseconds total, std::chrono::milliseconds per_request)
        : m_deadline(std::chrono::steady_clock::now() + total)
        , m_per_request(per_request)
    {
    }
    bool spent() const { return std::chrono::steady_clock::now() >= m_deadline; }
    std::chrono::milliseconds next_timeout() const
    {
        auto const left
            = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
        return std::clamp(left, std::chrono::milliseconds(1), m_per_request);
    }

private:
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::milliseconds m_per_request;
};

}

std::optional<NewReference> reference_from_crossref(json const& message)
{
    if (!message.is_object())
        return std::nullopt;
    auto const title = first_text(message, "title");
    if (!title)
        return std::nullopt;
    NewReference reference;
    reference.title = markup_text(*title);
    for (auto const& author : member(message, "author")) {
        auto const given = text_at(member(author, "given"));
        auto const family = text_at(member(author, "family"));
        auto const name = text_at(member(author, "name")); // Organisations.
        if (given && family)
            reference.authors.push_back(*given + " " + *family);
        else if (family || name || given)
            reference.authors.push_back(family ? *family : name ? *name : *given);
    }
    auto const& parts = member(member(message, "issued"), "date-parts");
    if (parts.is_array() && !parts.empty() && parts.front().is_array() && !parts.front().empty())
        reference.year = year_at(parts.front().front());
    reference.venue = first_text(message, "container-title");
    reference.doi = first_text(message, "DOI");
    reference.abstract = first_text(message, "abstract");
    reference.cited_by_count = count_at(message, "is-referenced-by-count");
    return reference;
}

// The abstract OpenAlex stores as word → positions, as text.
static std::string abstract_from_inverted_index(json const& index)
{
    if (!index.is_object())
        return {};
    std::map<std::int64_t, std::string> words;
    for (auto const& [word, positions] : index.items())
        if (positions.is_array())
            for (auto const& position : positions)
                if (position.is_number_integer() && position.get<std::int64_t>() >= 0
                    && position.get<std::int64_t>() < 100000)
                    words[position.get<std::int64_t>()] = word;
    std::string text;
    for (auto const& [position, word] : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

void add_openalex_links(json const& work, NewReference& reference)
{
    if (auto const id = short_openalex_id(member(work, "id")))
        reference.openalex_id = id;
    if (auto const count = count_at(work, "cited_by_count"))
        reference.cited_by_count = count;
    if (auto const url = text_at(member(member(work, "open_access"), "oa_url"))) {
        reference.url = url;
        reference.url_open_access = true;
    }
}

std::optional<NewReference> reference_from_openalex(json const& work)
{
    auto const title = text_at(member(work, "display_name"));
    if (!title)
        return std::nullopt;
    NewReference reference;
    reference.title = markup_text(*title);
    for (auto const& authorship : member(work, "authorships"))
        if (auto const name = text_at(member(member(authorship, "author"), "display_name")))
            reference.authors.push_back(*name);
    reference.year = year_at(member(work, "publication_year"));
    reference.venue = text_at(member(member(member(work, "primary_location"), "source"), "display_name"));
    if (auto const doi = text_at(member(work, "doi")))
        reference.doi = doi;
    if (auto const abstract = abstract_from_inverted_index(member(work, "abstract_inverted_index")); !abstract.empty())
        reference.abstract = abstract;
    add_openalex_links(work, reference);
    return reference;
}

Result<std::optional<NewReference>> Catalogues::work_by_doi(std::string const& doi) const
{
    Budget const budget(m_settings.budget, m_settings.timeout);
    auto const path = percent_encoded(doi, "/");
    auto const crossref = fetch(m_settings.crossref_url + "/works/" + path, budget.next_timeout());
    auto const openalex = !budget.spent() ? fetch(openalex_url("/works/doi:" + path), budget.next_timeout())
                                          : Outcome { std::nullopt, false, "the lookup took too long" };

    json const none;
    auto const& openalex_work = openalex.found && !member(*openalex.found, "id").is_null() ? *openalex.found : none;
    std::optional<NewReference> reference;
    if (crossref.found)
        reference = reference_from_crossref(member(*crossref.found, "message"));
    if (reference && !openalex_work.is_null())
        add_openalex_links(openalex_work, *reference);
    if (!reference && !openalex_work.is_null())
        reference = reference_from_openalex(openalex_work);
    if (reference) {
        reference->doi = doi;
        return reference;
    }
    if (crossref.answered && openalex.answered)
        return std::optional<NewReference>();
    return Error { "could not reach the online catalogues: " + (!crossref.answered ? crossref.cause : openalex.cause),
        ErrorKind::Unavailable };
}

Result<std::vector<NewReference>> Catalogues::search_works(std::string const& query, int count) const
{
    auto const found = fetch(openalex_url("/works?search=" + percent_encoded(query)
                                 + "&per-page=" + std::to_string(std::clamp(count, 1, 50))),
        m_settings.timeout);
    if (!found.found)
        return Error { "could not reach OpenAlex: " + (found.cause.empty() ? "it found nothing" : found.cause) };
    std::vector<NewReference> works;
    for (auto const& result : member(*found.found, "results"))
        if (auto work = reference_from_openalex(result))
            works.push_back(std::move(*work));
    return works;
}

std::string Catalogues::openalex_url(std::string const& path_and_query) const
{
    auto url = m_settings.openalex_url + path_and_query;
    if (m_settings.openalex_api_key)
        url += (path_and_query.find('?') == std::string::npos ? "?api_key=" : "&api_key=")
            + percent_encoded(*m_settings.openalex_api_key);
    return url;
}

std::optional<CitedWork> cited_work_from_openalex(json const& work, int position)
{
    auto reference = reference_from_openalex(work);
    if (!reference)
        return std::nullopt;
    return CitedWork {
        .citing_paper_id = {},
        .openalex_id = std::move(reference->openalex_id),
        .doi = reference->doi ? normalise_doi(*reference->doi) : std::nullopt,
        .title = std::move(reference->title),
        .position = position,
        .authors = std::move(reference->authors),
        .year = reference->year,
        .venue = std::move(reference->venue),
        .cited_by_count = reference->cited_by_count,
    };
}

Result<CitedWorksLookup> Catalogues::cited_works(
    std::optional<std::string> const& openalex_id, std::optional<std::string> const& doi) const
{
    constexpr std::size_t batch_size = 50;
    Budget const budget(m_settings.budget, m_settings.timeout);
    auto const path = openalex_id ? "/works/" + percent_encoded(*openalex_id)
                                  : "/works/doi:" + percent_encoded(doi.value_or(""), "/");
    auto const citing = fetch(openalex_url(path), budget.next_timeout());
    if (!citing.answered)
        return Error { "could not reach OpenAlex: " + citing.cause, ErrorKind::Unavailable };
    CitedWorksLookup lookup;
    if (!citing.found || member(*citing.found, "id").is_null())
        return lookup;
    lookup.found = true;
    lookup.openalex_id = short_openalex_id(member(*citing.found, "id"));

    std::vector<std::string> referenced;
    for (auto const& id : member(*citing.found, "referenced_works"))
        if (auto const short_id = short_openalex_id(id))
            referenced.push_back(*short_id);
    for (std::size_t first = 0; first < referenced.size(); first += batch_size) {
        if (budget.spent()) { // What was fetched so far is the answer.
            lookup.complete = false;
            break;
        }
        std::map<std::string, int> positions;
        std::string filter;
        for (std::size_t index = first; index < std::min(referenced.size(), first + batch_size); ++index) {
            positions.emplace(referenced[index], static_cast<int>(index) + 1);
            if (!filter.empty())
                filter += '|';
            filter += referenced[index];
        }
        auto const batch = fetch(openalex_url("/works?filter=" + percent_encoded("openalex:" + filter, ":")
                                     + "&per-page=" + std::to_string(batch_size)),
            budget.next_timeout());
        if (!batch.answered) {
            lookup.complete = false;
            lookup.failure = Error { "could not reach OpenAlex: " + batch.cause, ErrorKind::Unavailable };
            break;
        }
        if (!batch.found)
            continue;
        for (auto const& result : member(*batch.found, "results")) {
            auto const id = short_openalex_id(member(result, "id"));
            auto const position = id ? positions.find(*id) : positions.end();
            if (position == positions.end())
                continue; // Not one that was asked for.
            if (auto work = cited_work_from_openalex(result, position->second))
                lookup.works.push_back(std::move(*work));
            positions.erase(position); // A work listed twice in the reply counts once.
        }
    }
    std::ranges::sort(lookup.works, {}, &CitedWork::position);
    return lookup;
}

}
