#pragma once
// Venues from OpenAlex's source search, for Discover searches that reach beyond the local catalogue. Only when the
// user's setting allows online access; the contact e-mail goes to OpenAlex only, never to a log or the database.
#include "base/result.h"
#include "venues/venue.h"
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace fenk::engine {

struct OnlineSourceSettings {
    bool enabled = false;
    std::string openalex_url = "https://api.openalex.org"; // Without a trailing "/".
    std::optional<std::string> openalex_api_key; // Sent as a query parameter, never logged.
    std::chrono::milliseconds timeout { 10000 };
};

// The `results` of an OpenAlex source search as venues ("openalex:S…" ids); entries without an id or a name are
// skipped, homepages other than http and https dropped, fields the first three distinct topic fields.
std::vector<Venue> venues_from_openalex_sources(nlohmann::json const& reply);

class OnlineSources {
public:
    explicit OnlineSources(OnlineSourceSettings settings)
        : m_settings(std::move(settings))
    {
    }

    // Errors: "Online catalogues are turned off", "could not reach OpenAlex: <cause>".
    Result<std::vector<Venue>> search(
        std::string const& query, int per_page, std::optional<std::string> const& mailto) const;

private:
    OnlineSourceSettings m_settings;
};

}
