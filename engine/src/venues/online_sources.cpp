#include "venues/online_sources.h"
#include "http/bounded_json.h"
#include "net/http_get.h"
#include <algorithm>

namespace fenk::engine {

namespace {

using nlohmann::json;

json const& member(json const& object, char const* name)
{
    static json const null;
    if (!object.is_object())
        return null;
    auto const found = object.find(name);
    return found == object.end() ? null : *found;
}

std::optional<std::string> text_at(json const& value)
{
    if (value.is_string() && !value.get<std::string>().empty())
        return value.get<std::string>();
    return std::nullopt;
}

}

std::vector<Venue> venues_from_openalex_sources(json const& reply)
{
    std::vector<Venue> venues;
    for (auto const& source : member(reply, "results")) {
        auto const id = text_at(member(source, "id"));
        auto const name = text_at(member(source, "display_name"));
        if (!id || !name)
            continue;
        auto const short_id = id->substr(id->rfind('/') + 1); // "https://openalex.org/S137773608" → "S137773608".
        if (short_id.empty()
            || !std::ranges::all_of(short_id, [](unsigned char c) { return std::isalnum(c) != 0; }))
            continue;
        Venue venue { .venue_id = "openalex:" + short_id, .name = *name };
        venue.kind = text_at(member(source, "type"));
        if (auto const& issns = member(source, "issn"); issns.is_array()) {
            std::vector<std::string> texts;
            for (auto const& issn : issns)
                if (auto const text = text_at(issn))
                    texts.push_back(*text);
            venue.issns = std::move(texts);
        }
        if (auto const& h_index = member(member(source, "summary_stats"), "h_index"); h_index.is_number_integer())
            venue.h_index = h_index.get<std::int64_t>();
        if (auto const homepage = text_at(member(source, "homepage_url")); homepage && is_web_url(*homepage))
            venue.homepage = homepage;
        std::vector<std::string> fields;
        for (auto const& topic : member(source, "topics")) {
            auto const field = text_at(member(member(topic, "field"), "display_name"));
            if (field && std::ranges::find(fields, *field) == fields.end())
                fields.push_back(*field);
            if (fields.size() == 3)
                break;
        }
        if (!fields.empty())
            venue.fields = std::move(fields);
        venue.metrics_source = "OpenAlex";
        venues.push_back(std::move(venue));
    }
    return venues;
}

Result<std::vector<Venue>> OnlineSources::search(
    std::string const& query, int per_page, std::optional<std::string> const& mailto) const
{
    if (!m_settings.enabled)
        return Error { "Online catalogues are turned off", ErrorKind::Unavailable };
    auto url = m_settings.openalex_url + "/sources?search=" + percent_encoded(query)
        + "&per-page=" + std::to_string(per_page);
    if (mailto && !mailto->empty())
        url += "&mailto=" + percent_encoded(*mailto);
    if (m_settings.openalex_api_key)
        url += "&api_key=" + percent_encoded(*m_settings.openalex_api_key);
    auto const failed = [](std::string cause) {
        return Error { "could not reach OpenAlex: " + std::move(cause), ErrorKind::Unavailable };
    };
    auto response = http_get(url, { .timeout = m_settings.timeout });
    if (!response)
        return failed(response.error().text);
    if (response->status != 200)
        return failed("the catalogue answered HTTP " + std::to_string(response->status));
    auto const parsed = parse_bounded_json(response->body);
    if (!parsed.is_object())
        return failed("the catalogue's reply is not JSON");
    return venues_from_openalex_sources(parsed);
}

}
