#include "venues/venue.h"
#include <algorithm>
#include <cmath>
#include <set>

namespace fenk::engine {

namespace {

using nlohmann::json;

template <typename T> json or_null(std::optional<T> const& value) { return value ? json(*value) : json(nullptr); }

Error invalid(std::string text) { return Error { std::move(text), ErrorKind::InvalidInput }; }

json const* present(json const& object, char const* name)
{
    auto const found = object.find(name);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

Result<std::optional<std::string>> optional_text(json const& object, char const* name)
{
    auto const* value = present(object, name);
    if (!value)
        return std::optional<std::string>();
    if (!value->is_string())
        return invalid(std::string(name) + " must be a text or null");
    return std::optional(value->get<std::string>());
}

Result<std::optional<std::vector<std::string>>> optional_texts(json const& object, char const* name)
{
    auto const* value = present(object, name);
    if (!value)
        return std::optional<std::vector<std::string>>();
    auto const wrong = invalid(std::string(name) + " must be a list of texts or null");
    if (!value->is_array())
        return wrong;
    std::vector<std::string> texts;
    for (auto const& item : *value) {
        if (!item.is_string())
            return wrong;
        texts.push_back(item.get<std::string>());
    }
    return std::optional(std::move(texts));
}

Result<std::optional<std::int64_t>> optional_integer(json const& object, char const* name)
{
    auto const* value = present(object, name);
    if (!value)
        return std::optional<std::int64_t>();
    if (!value->is_number_integer() || (value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX))
        return invalid(std::string(name) + " must be a whole number or null");
    return std::optional(value->get<std::int64_t>());
}

bool usable_id(std::string_view id)
{
    return !id.empty() && id.size() <= 200 && id != "search" && id != "facets" && std::ranges::all_of(id, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == ':' || c == '-';
    });
}

bool is_date(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (std::size_t at : { 0, 1, 2, 3, 5, 6, 8, 9 })
        if (!std::isdigit(static_cast<unsigned char>(text[at])))
            return false;
    auto const month = std::stoi(std::string(text.substr(5, 2)));
    auto const day = std::stoi(std::string(text.substr(8, 2)));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}

bool is_web_url(std::string_view text)
{
    std::string lower(text.substr(0, 8));
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto const rest = lower.starts_with("https://") ? text.substr(8)
        : lower.starts_with("http://")              ? text.substr(7)
                                                    : std::string_view();
    auto const host = rest.substr(0, rest.find_first_of("/?#"));
    return !host.empty() && std::ranges::none_of(text, [](unsigned char c) { return c <= ' ' || c == 0x7F; });
}

json venue_json(Venue const& venue)
{
    return {
        { "venue_id", venue.venue_id },
        { "name", venue.name },
        { "kind", or_null(venue.kind) },
        { "fields", or_null(venue.fields) },
        { "issns", or_null(venue.issns) },
        { "sjr_quartile", or_null(venue.sjr_quartile) },
        { "sjr", or_null(venue.sjr) },
        { "sjr_year", or_null(venue.sjr_year) },
        { "h_index", or_null(venue.h_index) },
        { "metrics_source", or_null(venue.metrics_source) },
        { "deadline", or_null(venue.deadline) },
        { "scope", or_null(venue.scope) },
        { "homepage", or_null(venue.homepage) },
    };
}

Result<Venue> venue_from_json(json const& object)
{
    if (!object.is_object())
        return invalid("a venue must be a JSON object");
    Venue venue;
    auto const* id = present(object, "venue_id");
    if (!id || !id->is_string())
        return invalid("venue_id is required");
    venue.venue_id = id->get<std::string>();
    if (!usable_id(venue.venue_id))
        return invalid("venue_id must use only letters, digits, '.', '_', ':' and '-'");
    auto const* name = present(object, "name");
    if (!name || !name->is_string() || name->get_ref<std::string const&>().find_first_not_of(" \t\r\n")
            == std::string::npos)
        return invalid("name is required");
    venue.name = name->get<std::string>();

    std::pair<char const*, std::optional<std::string>*> const texts[] = {
        { "kind", &venue.kind },
        { "sjr_quartile", &venue.sjr_quartile },
        { "metrics_source", &venue.metrics_source },
        { "deadline", &venue.deadline },
        { "scope", &venue.scope },
        { "homepage", &venue.homepage },
    };
    for (auto const& [member, target] : texts) {
        auto value = optional_text(object, member);
        if (!value)
            return value.error();
        *target = std::move(*value);
    }
    for (auto const& [member, target] : { std::pair { "fields", &venue.fields }, std::pair { "issns", &venue.issns } }) {
        auto value = optional_texts(object, member);
        if (!value)
            return value.error();
        *target = std::move(*value);
    }
    for (auto const& [member, target] :
        { std::pair { "sjr_year", &venue.sjr_year }, std::pair { "h_index", &venue.h_index } }) {
        auto value = optional_integer(object, member);
        if (!value)
            return value.error();
        *target = *value;
    }
    if (auto const* sjr = present(object, "sjr")) {
        if (!sjr->is_number() || !std::isfinite(sjr->get<double>()))
            return invalid("sjr must be a number or null");
        venue.sjr = sjr->get<double>();
    }
    static constexpr std::string_view quartiles[] = { "Q1", "Q2", "Q3", "Q4" };
    if (venue.sjr_quartile && std::ranges::find(quartiles, *venue.sjr_quartile) == std::end(quartiles))
        return invalid("sjr_quartile must be Q1, Q2, Q3, Q4 or null");
    if (venue.deadline && !is_date(*venue.deadline))
        return invalid("deadline must be a date (YYYY-MM-DD) or null");
    if (venue.homepage && !is_web_url(*venue.homepage))
        return invalid("homepage must be an http or https URL or null");
    return venue;
}

Result<std::vector<Venue>> parse_venue_catalogue(std::string const& text)
{
    auto const parsed = json::parse(text, nullptr, false);
    if (!parsed.is_array())
        return invalid("the catalogue is not a JSON array");
    std::vector<Venue> venues;
    std::set<std::string> ids;
    for (std::size_t index = 0; index < parsed.size(); ++index) {
        auto venue = venue_from_json(parsed[index]);
        auto const where = "venue " + std::to_string(index + 1) + ": ";
        if (!venue)
            return invalid(where + venue.error().text);
        if (!ids.insert(venue->venue_id).second)
            return invalid(where + "venue_id " + venue->venue_id + " is used twice");
        venues.push_back(std::move(*venue));
    }
    return venues;
}

}
