#pragma once
// The online reference catalogues: a DOI looked up in Crossref, then OpenAlex, their records mapped into what the
// library stores. Only when the user's setting allows online access; base URLs are settings so tests use a fake.
#include "base/result.h"
#include "references/store.h"
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace fenk::engine {

struct CatalogueSettings {
    bool enabled = false;
    std::string crossref_url = "https://api.crossref.org"; // Without a trailing "/".
    std::string openalex_url = "https://api.openalex.org";
    std::optional<std::string> openalex_api_key; // Sent as a query parameter, never logged.
    std::chrono::milliseconds timeout { 10000 }; // Per outside request.
    std::chrono::milliseconds budget { 20000 }; // All outside requests of one engine request.
};

// Crossref's `message` of a work; nullopt without a title.
std::optional<NewReference> reference_from_crossref(nlohmann::json const& message);
// An OpenAlex work on its own; nullopt without a title.
std::optional<NewReference> reference_from_openalex(nlohmann::json const& work);
// What OpenAlex adds to a record from elsewhere: its id, the citation count and the open-access link.
void add_openalex_links(nlohmann::json const& work, NewReference&);

class Catalogues {
public:
    explicit Catalogues(CatalogueSettings settings)
        : m_settings(std::move(settings))
    {
    }
    bool enabled() const { return m_settings.enabled; }

    // The work with this (normalised) DOI; nullopt when the catalogues answered that they have none. Error:
    // "could not reach the online catalogues: <cause>" when no catalogue could answer.
    Result<std::optional<NewReference>> work_by_doi(std::string const& doi) const;

private:
    CatalogueSettings m_settings;
};

}
