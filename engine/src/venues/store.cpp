#include "venues/store.h"
#include "base/files.h"
#include "base/sha256.h"
#include "venues/venue_query.h"
#include <algorithm>
#include <set>
#include <tuple>

namespace fenk::engine {

namespace {

constexpr std::uintmax_t largest_catalogue = 64ull * 1024 * 1024;

std::string joined(std::optional<std::vector<std::string>> const& texts)
{
    std::string text;
    for (auto const& item : texts.value_or(std::vector<std::string>()))
        text += (text.empty() ? "" : "; ") + item;
    return text;
}

std::string spaced(std::vector<std::string> const& texts)
{
    std::string text;
    for (auto const& item : texts)
        text += (text.empty() ? "" : " ") + item;
    return text;
}

std::optional<Venue> venue_from_record(std::string const& record)
{
    auto venue = venue_from_json(nlohmann::json::parse(record, nullptr, false));
    if (!venue)
        return std::nullopt;
    return std::move(*venue);
}

// The fields filter as a bound JSON list of keys, or null for no narrowing.
std::optional<std::string> field_keys(std::vector<std::string> const& fields)
{
    auto keys = nlohmann::json::array();
    for (auto const& field : fields)
        if (auto key = venue_name_key(field); !key.empty())
            keys.push_back(std::move(key));
    if (keys.empty())
        return std::nullopt;
    return keys.dump();
}

constexpr char const* narrowed = "(?3 IS NULL OR v.seq IN (SELECT venue_seq FROM venue_fields WHERE field_key IN "
                                 "(SELECT value FROM json_each(?3))))";

}

Result<void> VenueStore::load_catalogue(std::filesystem::path const& path)
{
    auto const empty = [&] { return replace_catalogue({}, ""); };
    std::error_code failure;
    auto const size = std::filesystem::file_size(path, failure);
    if (failure) {
        if (auto emptied = empty(); !emptied)
            return emptied;
        return Error { "no venue catalogue at " + path.string() + ": " + failure.message() };
    }
    if (size > largest_catalogue) {
        if (auto emptied = empty(); !emptied)
            return emptied;
        return Error { "the venue catalogue " + path.string() + " is larger than 64 MiB" };
    }
    auto sha = sha256_of_file(path, "cannot read the venue catalogue " + path.string());
    if (!sha)
        return sha.error();
    {
        auto lock = m_database.lock();
        auto recorded = m_database.prepare("SELECT sha256 FROM venue_catalogue_state WHERE id = 1");
        if (!recorded)
            return recorded.error();
        auto recorded_sha = read_first(*recorded, [](Statement const& row) { return row.text(0); });
        if (!recorded_sha)
            return recorded_sha.error();
        if (*recorded_sha == *sha)
            return {};
    }
    auto text = read_file(path, "cannot read the venue catalogue " + path.string());
    if (!text)
        return text.error();
    auto venues = parse_venue_catalogue(*text);
    if (!venues) {
        if (auto emptied = empty(); !emptied)
            return emptied;
        return Error { "the venue catalogue " + path.string() + " is not valid: " + venues.error().text };
    }
    return replace_catalogue(*venues, *sha);
}

Result<void> VenueStore::replace_catalogue(std::vector<Venue> const& venues, std::string const& sha256)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    if (auto cleared = m_database.execute("DELETE FROM venue_issns; DELETE FROM venue_fields; DELETE FROM "
                                          "venue_search; DELETE FROM venue_marks; DELETE FROM venues; DELETE FROM "
                                          "venue_catalogue_state;");
        !cleared)
        return cleared;
    auto insert = m_database.prepare(
        "INSERT INTO venues (venue_id, name_key, h_index, record) VALUES (?1, ?2, ?3, ?4) RETURNING seq");
    auto issn = m_database.prepare("INSERT INTO venue_issns (issn, venue_seq) VALUES (?1, ?2)");
    auto field = m_database.prepare(
        "INSERT OR IGNORE INTO venue_fields (field_key, field, venue_seq) VALUES (?1, ?2, ?3)");
    auto search = m_database.prepare(
        "INSERT INTO venue_search (rowid, name, acronyms, issns, fields, scope) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    auto marks = m_database.prepare(
        "INSERT INTO venue_marks (rowid, name, acronyms, fields, scope) VALUES (?1, ?2, ?3, ?4, ?5)");
    for (auto* statement : { &insert, &issn, &field, &search, &marks })
        if (!*statement)
            return statement->error();
    for (auto const& venue : venues) {
        insert->reset();
        insert->bind(1, venue.venue_id).bind(2, venue_name_key(venue.name)).bind(4, venue_json(venue).dump());
        insert->bind_optional(3, venue.h_index);
        auto inserted = read_first(*insert, [](Statement const& row) { return row.integer(0); });
        if (!inserted)
            return inserted.error();
        if (!*inserted)
            return Error { "cannot store the venue " + venue.venue_id };
        auto const seq = **inserted;
        if (auto done = insert->execute(); !done)
            return done;
        for (auto const& text : venue.issns.value_or(std::vector<std::string>())) {
            auto const normalised = normalised_issn(text);
            if (!normalised)
                continue;
            issn->reset();
            issn->bind(1, *normalised).bind(2, seq);
            if (auto done = issn->execute(); !done)
                return done;
        }
        for (auto const& name : venue.fields.value_or(std::vector<std::string>())) {
            auto const key = venue_name_key(name);
            if (key.empty())
                continue;
            field->reset();
            field->bind(1, key).bind(2, name).bind(3, seq);
            if (auto done = field->execute(); !done)
                return done;
        }
        auto const acronyms = spaced(venue_acronyms(venue.name));
        search->reset();
        search->bind(1, seq).bind(2, venue.name).bind(3, acronyms).bind(4, joined(venue.issns));
        search->bind(5, joined(venue.fields)).bind(6, venue.scope.value_or(""));
        if (auto done = search->execute(); !done)
            return done;
        marks->reset();
        marks->bind(1, seq).bind(2, venue.name).bind(3, acronyms).bind(4, joined(venue.fields));
        marks->bind(5, venue.scope.value_or(""));
        if (auto done = marks->execute(); !done)
            return done;
    }
    if (!sha256.empty()) {
        auto state = m_database.prepare("INSERT INTO venue_catalogue_state (id, sha256) VALUES (1, ?1)");
        if (!state)
            return state.error();
        state->bind(1, sha256);
        if (auto done = state->execute(); !done)
            return done;
    }
    return transaction->commit();
}

Result<std::int64_t> VenueStore::count()
{
    auto reading = m_database.read();
    auto select = m_database.prepare("SELECT COUNT(*) FROM venues");
    if (!select)
        return select.error();
    auto counted = read_first(*select, [](Statement const& row) { return row.integer(0); });
    if (!counted)
        return counted.error();
    return counted->value_or(0);
}

Result<std::vector<VenueHit>> VenueStore::search(
    std::string_view query, int top_k, std::vector<std::string> const& fields)
{
    auto const fields_json = field_keys(fields);
    auto const bind_fields = [&](Statement& statement) {
        if (fields_json)
            statement.bind(3, *fields_json);
        else
            statement.bind_null(3);
    };
    std::vector<VenueHit> hits;
    std::set<std::int64_t> seen;
    auto const take = [&](Statement& select, bool ranked) -> Result<void> {
        auto rows = read_rows(select, [ranked](Statement const& row) {
            return std::tuple(row.integer(0), row.text(1), ranked ? row.real(2) : 0.0);
        });
        if (!rows)
            return rows.error();
        std::optional<double> best;
        for (auto const& [seq, record, rank] : *rows) {
            if (static_cast<int>(hits.size()) >= top_k)
                break;
            if (!seen.insert(seq).second)
                continue;
            auto venue = venue_from_record(record);
            if (!venue)
                continue;
            double score = ranked ? 1.0 : 0.0;
            if (rank < 0) { // bm25() is negative, lower is better: the first is the best.
                best = best.value_or(rank);
                score = 0.9 * rank / *best;
            }
            hits.push_back({ std::move(*venue), score });
        }
        return {};
    };

    auto reading = m_database.read();
    auto const key = venue_name_key(query);
    if (key.empty()) {
        auto browse = m_database.prepare(std::string("SELECT v.seq, v.record FROM venues v WHERE ?1 IS NULL AND ")
            + narrowed + " ORDER BY v.h_index IS NULL, v.h_index DESC, v.name_key, v.seq LIMIT ?2");
        if (!browse)
            return browse.error();
        browse->bind_null(1).bind(2, static_cast<std::int64_t>(top_k));
        bind_fields(*browse);
        if (auto taken = take(*browse, false); !taken)
            return taken.error();
        return hits;
    }

    auto exact = m_database.prepare(std::string("SELECT v.seq, v.record, 0 FROM venues v WHERE (v.name_key = ?1 OR "
                                                "v.seq IN (SELECT venue_seq FROM venue_issns WHERE issn = ?2)) AND ")
        + narrowed + " ORDER BY v.h_index IS NULL, v.h_index DESC, v.name_key, v.seq");
    if (!exact)
        return exact.error();
    exact->bind(1, key);
    if (auto const issn = normalised_issn(query))
        exact->bind(2, *issn);
    else
        exact->bind_null(2);
    bind_fields(*exact);
    if (auto taken = take(*exact, true); !taken) // Ranked with 0: each scores 1.
        return taken.error();

    auto const match = venue_match_query(query);
    if (match.all.empty() || static_cast<int>(hits.size()) >= top_k)
        return hits;
    // Names and acronyms weigh most, then ISSNs, fields and scope. Words with accents must also match as typed.
    auto ranked = m_database.prepare(std::string("SELECT v.seq, v.record, bm25(venue_search, 10.0, 10.0, 5.0, 2.0, "
                                                 "1.0) AS rank FROM venue_search JOIN venues v ON v.seq = "
                                                 "venue_search.rowid WHERE venue_search MATCH ?1 AND (?4 IS NULL OR "
                                                 "v.seq IN (SELECT rowid FROM venue_marks WHERE venue_marks MATCH ?4)) "
                                                 "AND ")
        + narrowed + " ORDER BY rank, v.name_key, v.seq LIMIT ?2");
    if (!ranked)
        return ranked.error();
    ranked->bind(1, match.all).bind(2, static_cast<std::int64_t>(top_k + hits.size()));
    if (match.marked.empty())
        ranked->bind_null(4);
    else
        ranked->bind(4, match.marked);
    bind_fields(*ranked);
    if (auto taken = take(*ranked, true); !taken)
        return taken.error();
    return hits;
}

Result<std::optional<Venue>> VenueStore::find(std::string_view venue_id)
{
    auto reading = m_database.read();
    for (auto const* sql : { "SELECT record FROM venues WHERE venue_id = ?1",
             "SELECT record FROM external_venues WHERE venue_id = ?1" }) {
        auto select = m_database.prepare(sql);
        if (!select)
            return select.error();
        select->bind(1, venue_id);
        auto record = read_first(*select, [](Statement const& row) { return row.text(0); });
        if (!record)
            return record.error();
        if (*record)
            return venue_from_record(**record);
    }
    return std::optional<Venue>();
}

Result<std::vector<VenueFacet>> VenueStore::facets()
{
    auto reading = m_database.read();
    // The spelling shown is that of the first venue loaded with the field.
    auto select = m_database.prepare(
        "SELECT (SELECT f.field FROM venue_fields f WHERE f.field_key = g.field_key ORDER BY f.venue_seq LIMIT 1), "
        "g.count FROM (SELECT field_key, COUNT(*) AS count FROM venue_fields GROUP BY field_key) g "
        "ORDER BY g.count DESC, g.field_key");
    if (!select)
        return select.error();
    return read_rows(*select, [](Statement const& row) { return VenueFacet { row.text(0), row.integer(1) }; });
}

Result<bool> VenueStore::in_catalogue(Venue const& venue)
{
    auto issns = nlohmann::json::array();
    for (auto const& issn : venue.issns.value_or(std::vector<std::string>()))
        if (auto normalised = normalised_issn(issn))
            issns.push_back(std::move(*normalised));
    auto reading = m_database.read();
    auto select = m_database.prepare("SELECT 1 FROM venues WHERE name_key = ?1 UNION ALL SELECT 1 FROM venue_issns "
                                     "WHERE issn IN (SELECT value FROM json_each(?2)) LIMIT 1");
    if (!select)
        return select.error();
    select->bind(1, venue_name_key(venue.name)).bind(2, issns.dump());
    return has_row(*select);
}

Result<void> VenueStore::remember(std::vector<Venue> const& venues)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    auto insert = m_database.prepare("INSERT INTO external_venues (venue_id, record) VALUES (?1, ?2) ON CONFLICT "
                                     "(venue_id) DO UPDATE SET record = excluded.record, fetched_at = "
                                     "excluded.fetched_at");
    if (!insert)
        return insert.error();
    for (auto const& venue : venues) {
        insert->reset();
        insert->bind(1, venue.venue_id).bind(2, venue_json(venue).dump());
        if (auto done = insert->execute(); !done)
            return done;
    }
    return transaction->commit();
}

}
