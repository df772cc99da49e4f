#include "http/body.h"
#include "venues/routes.h"
#include "venues/venue_query.h"
#include <algorithm>
#include <set>

namespace fenk::engine {

namespace {

struct Candidate {
    Venue venue;
    double score;
    char const* source;
};

bool has_field(Venue const& venue, std::vector<std::string> const& fields)
{
    if (fields.empty())
        return true;
    for (auto const& field : venue.fields.value_or(std::vector<std::string>()))
        for (auto const& wanted : fields)
            if (venue_name_key(field) == venue_name_key(wanted))
                return true;
    return false;
}

// The online venues not already listed (nor twice among themselves), by ISSN and then by name.
std::vector<Venue> new_venues(std::vector<Candidate> const& listed, std::vector<Venue> found)
{
    std::set<std::string> issns;
    std::set<std::string> names;
    auto const note = [&](Venue const& venue) {
        for (auto const& issn : venue.issns.value_or(std::vector<std::string>()))
            if (auto const normalised = normalised_issn(issn))
                issns.insert(*normalised);
        names.insert(venue_name_key(venue.name));
    };
    for (auto const& candidate : listed)
        note(candidate.venue);
    std::vector<Venue> kept;
    for (auto& venue : found) {
        auto const& own = venue.issns.value_or(std::vector<std::string>());
        auto const known_issn = std::ranges::any_of(own, [&](std::string const& issn) {
            auto const normalised = normalised_issn(issn);
            return normalised && issns.contains(*normalised);
        });
        if (known_issn || names.contains(venue_name_key(venue.name)))
            continue;
        note(venue);
        kept.push_back(std::move(venue));
    }
    return kept;
}

Reply search(VenueStore& store, OnlineSources const& online, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto query = text_member(*body, "query");
    if (!query)
        return Reply::failure(query.error());
    auto include_external = optional_bool_member(*body, "include_external");
    if (!include_external)
        return Reply::failure(include_external.error());
    auto top_k = optional_integer_member(*body, "top_k");
    if (!top_k)
        return Reply::failure(top_k.error());
    auto fields = text_list_member(*body, "fields");
    if (!fields)
        return Reply::failure(fields.error());
    auto mailto = optional_text_member(*body, "mailto");
    if (!mailto)
        return Reply::failure(mailto.error());
    auto const count = static_cast<int>(std::clamp<std::int64_t>(top_k->value_or(20), 1, 100));
    auto const wanted_fields = fields->value_or(std::vector<std::string>());

    auto hits = store.search(*query, count, wanted_fields);
    if (!hits)
        return Reply::failure(hits.error(), FailedAs::EngineError);
    std::vector<Candidate> candidates;
    for (auto& hit : *hits)
        candidates.push_back({ std::move(hit.venue), hit.score, "local" });

    nlohmann::json external_error = nullptr;
    auto const first = query->find_first_not_of(" \t\r\n");
    if (include_external->value_or(false) && first != std::string::npos) {
        auto const trimmed = query->substr(first, query->find_last_not_of(" \t\r\n") - first + 1);
        auto found = online.search(trimmed, count, *mailto);
        if (!found) {
            external_error = found.error().text;
        } else {
            std::erase_if(*found, [&](Venue const& venue) { return !has_field(venue, wanted_fields); });
            auto added = new_venues(candidates, std::move(*found));
            // A venue of the catalogue is offered as itself, by a search that finds it, never twice.
            std::vector<Venue> unknown;
            for (auto& venue : added) {
                auto known = store.in_catalogue(venue);
                if (!known)
                    return Reply::failure(known.error(), FailedAs::EngineError);
                if (!*known)
                    unknown.push_back(std::move(venue));
            }
            added = std::move(unknown);
            if (auto remembered = store.remember(added); !remembered)
                return Reply::failure(remembered.error(), FailedAs::EngineError);
            for (auto& venue : added)
                candidates.push_back({ std::move(venue), 0.0, "openalex" });
        }
    }

    auto items = nlohmann::json::array();
    for (auto const& candidate : candidates)
        items.push_back({ { "venue", venue_json(candidate.venue) }, { "score", candidate.score },
            { "source", candidate.source } });
    return Reply::json({ { "candidates", std::move(items) }, { "external_error", std::move(external_error) } });
}

Reply get(VenueStore& store, std::string const& id)
{
    auto venue = store.find(id);
    if (!venue)
        return Reply::failure(venue.error(), FailedAs::EngineError);
    if (!*venue)
        return Reply::failure(Error { "venue not found", ErrorKind::NotFound });
    return Reply::json(venue_json(**venue));
}

Reply facets(VenueStore& store)
{
    auto facets = store.facets();
    if (!facets)
        return Reply::failure(facets.error(), FailedAs::EngineError);
    auto items = nlohmann::json::array();
    for (auto const& facet : *facets)
        items.push_back({ { "field", facet.field }, { "count", facet.count } });
    return Reply::json({ { "facets", std::move(items) } });
}

}

void register_venue_routes(Router& router, VenueStore& store, OnlineSources const& online)
{
    router.add("POST", "/v1/venues/search",
        [&store, &online](Request const& request, RouteParams const&) { return search(store, online, request); });
    router.add("GET", "/v1/venues/facets", [&store](Request const&, RouteParams const&) { return facets(store); });
    router.add("GET", "/v1/venues/{id}",
        [&store](Request const&, RouteParams const& params) { return get(store, params.at("id")); });
}

}
