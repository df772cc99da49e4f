#pragma once
// The online reference catalogues: a DOI looked up in Crossref, then OpenAlex, their records mapped into what the
// library stores. Only when the user's setting allows online access; base URLs are settings so tests use a fake.
#include "base/result.h"
#include "references/cited_work.h"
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
// An OpenAlex work as an entry of a reference list (without its citing paper); nullopt without a title.
std::optional<CitedWork> cited_work_from_openalex(nlohmann::json const& work, int position);

// The works a paper cites. `complete` is false when some batches were not fetched: `failure` says why when a
// catalogue failed, else the time allowed ran out.
struct CitedWorksLookup {
    bool found = false; // False when OpenAlex does not know the citing work.
    std::optional<std::string> openalex_id; // The citing work's, short form.
    std::vector<CitedWork> works; // By position; works without a title are left out.
    bool complete = true;
    std::optional<Error> failure;
};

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

    // The citing work by its OpenAlex id, else its DOI, then its referenced works in batches of 50. Error:
    // "could not reach OpenAlex: <cause>" when the citing work itself could not be read.
    Result<CitedWorksLookup> cited_works(
        std::optional<std::string> const& openalex_id, std::optional<std::string> const& doi) const;

    // OpenAlex's works for a free-text search, best first. Error: "could not reach OpenAlex: <cause>".
    Result<std::vector<NewReference>> search_works(std::string const& query, int count) const;

private:
    // `path_and_query` below the OpenAlex base URL, with the API key when there is one.
    std::string openalex_url(std::string const& path_and_query) const;

    CatalogueSettings m_settings;
};

}
