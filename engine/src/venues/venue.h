#pragma once
// A venue record: a journal, conference, proceedings or special issue a manuscript may go to, as the catalogue data
// file holds it and the routes send it.
#include "base/result.h"
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace fenk::engine {

struct Venue {
    std::string venue_id;
    std::string name;
    std::optional<std::string> kind;
    std::optional<std::vector<std::string>> fields;
    std::optional<std::vector<std::string>> issns;
    std::optional<std::string> sjr_quartile; // "Q1" to "Q4".
    std::optional<double> sjr;
    std::optional<std::int64_t> sjr_year;
    std::optional<std::int64_t> h_index;
    std::optional<std::string> metrics_source;
    std::optional<std::string> deadline; // "YYYY-MM-DD".
    std::optional<std::string> scope;
    std::optional<std::string> homepage; // http or https only.
};

// Every member, null where empty.
nlohmann::json venue_json(Venue const&);

// One entry of the data file; an absent member counts as null and unknown members are ignored. Errors name the
// member: "venue_id must use only letters, digits, '.', '_', ':' and '-'", "name is required", "sjr_quartile must be
// Q1, Q2, Q3, Q4 or null", "deadline must be a date (YYYY-MM-DD) or null", "homepage must be an http or https URL or
// null", "<member> must be …".
Result<Venue> venue_from_json(nlohmann::json const&);

// The whole data file: a JSON array of venues with unique ids. Errors: "the catalogue is not a JSON array",
// "venue <n>: <error>", "venue <n>: venue_id <id> is used twice".
Result<std::vector<Venue>> parse_venue_catalogue(std::string const& text);

// Whether the text is an absolute http or https URL with a host.
bool is_web_url(std::string_view text);

}
