#pragma once
// The local venue catalogue in SQLite, loaded from the data file shipped beside the engine, with a full-text index
// over names, their acronyms, ISSNs, fields and scopes; and the venues found in the online catalogues, remembered
// by id.
#include "base/result.h"
#include "db/database.h"
#include "venues/venue.h"
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

struct VenueHit {
    Venue venue;
    double score = 0; // 1 for exact name or ISSN matches; full-text hits relative to the best, below that.
};

struct VenueFacet {
    std::string field;
    std::int64_t count = 0;
};

class VenueStore {
public:
    explicit VenueStore(Database& database)
        : m_database(database)
    {
    }

    // Replaces the catalogue with the file's venues in one transaction when the file changed since the last load;
    // a missing or invalid file empties it. Errors say why the file was not used; the catalogue stays consistent.
    Result<void> load_catalogue(std::filesystem::path const&);
    Result<std::int64_t> count();

    // A blank query lists the catalogue by h-index (highest first, none last), then name. Otherwise exact name or
    // ISSN matches come first, then full-text matches by BM25. `fields` (compared without letter case) narrows to
    // venues having one of them; empty means no narrowing.
    Result<std::vector<VenueHit>> search(std::string_view query, int top_k, std::vector<std::string> const& fields);
    // A catalogue venue, else one remembered from the online catalogues.
    Result<std::optional<Venue>> find(std::string_view venue_id);
    // Per field over the catalogue: count descending, then field.
    Result<std::vector<VenueFacet>> facets();
    // Whether the catalogue holds a venue with one of its ISSNs or its name.
    Result<bool> in_catalogue(Venue const&);
    Result<void> remember(std::vector<Venue> const&);

private:
    Result<void> replace_catalogue(std::vector<Venue> const&, std::string const& sha256);

    Database& m_database;
};

}
