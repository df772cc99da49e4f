// A duplicate entry folded into its paper: the fields and keys it brings, the keys kept as aliases.
#include "references/store_rows.h"
#include "references/reference_identity.h"
#include <algorithm>
#include <nlohmann/json.hpp>

namespace fenk::engine {

using namespace reference_rows;

namespace {

// Fields an entry's record already holds in its own columns: a merge takes them from an entry only where the
// paper has no such value, and an export writes them from those columns where the entry lacks them.
bool held_in_columns(std::string_view field, Reference const& paper)
{
    // For example, "year" counts as held only when paper.year is set, and "title" only when the
    // title is non-empty.
    return (field == "title" && !paper.title.empty()) || (field == "author" && !paper.authors.empty())
        || (field == "year" && paper.year) || (field == "doi" && paper.doi);
}

}

// Folds a parsed duplicate into an existing paper within an import, and returns false when it
// would change nothing. It fills only empty values, adds entry fields the paper lacks, and records
// unclaimed keys as aliases. Previous values are saved for a paper from another import before any
// write.
Result<bool> ReferenceStore::merge(Reference const& found, ParsedReference const& parsed, Import& import)
{
    // Since an import is passed, prepare caches statements in import->prepared and never fills
    // unused.
    std::optional<Statement> unused;
    auto selecting = prepare(&import, unused,
        std::string("SELECT ") + paper_columns
            + ", p.entry_type, p.entry_key, p.entry_fields, p.import_id FROM papers p WHERE p.paper_id = ?1");
    if (!selecting)
        return selecting.error();
    auto* select = *selecting;
    select->bind(1, found.paper_id);
    // No row means the paper was removed after found was looked up.
    if (!select->step())
        return Error { "the paper to merge into is gone" };
    auto const paper = read_paper(*select);
    auto type = select->optional_text(paper_column_count).value_or("");
    auto key = select->optional_text(paper_column_count + 1).value_or("");
    auto fields = fields_from_json(select->optional_text(paper_column_count + 2).value_or("[]"));
    // True when the paper's import_id is this import's. Only a paper from elsewhere gets its prior
    // values saved below.
    bool const ours = select->optional_text(paper_column_count + 3) == import.id;
    // Reset because the statement stays cached in the import and must not be left mid-step.
    select->reset();

    // Fields: the paper's own first, then what only the entry has. An entry that says only what the paper's record
    // says (an export of a paper that came without one, read back) brings it nothing.
    auto const from_record = [&](std::string_view field) {
        // A field counts as from the record when a column holds it or its value equals the
        // paper's. For example, a parsed journal equal to paper.venue adds nothing.
        return held_in_columns(field, paper)
            || ((field == "journal" || field == "booktitle" || field == "howpublished") && parsed.venue
                && parsed.venue == paper.venue)
            || (field == "url" && web_url(parsed.url) && web_url(parsed.url) == paper.open_access_url)
            || (field == "abstract" && parsed.abstract && parsed.abstract == paper.abstract);
    };
    bool changed = false;
    // The entry's type and key are adopted only when the paper has no type and at least one parsed
    // field is not already in the record. An entry with no fields at all is never adopted, because
    // all_of on an empty list is true.
    if (type.empty() && !parsed.type.empty()
        && !std::ranges::all_of(parsed.fields, [&](EntryField const& field) { return from_record(field.name); })) {
        type = parsed.type;
        key = parsed.key;
        changed = true;
    }
    // While the type is still empty, no field is added. A field already named in fields or held in
    // columns is skipped, so the paper's own values win.
    for (auto const& field : type.empty() ? std::vector<EntryField>() : parsed.fields)
        if (!field_value(fields, field.name) && !held_in_columns(field.name, paper)) {
            fields.push_back(field);
            changed = true;
        }
    auto next = paper;
    // Sets an optional only when it is empty and the other has a value. Existing values are never
    // overwritten.
    auto const fill = [&](auto& value, auto const& other) {
        if (!value && other) {
            value = other;
            changed = true;
        }
    };
    if (next.title.empty() && !parsed.title.empty()) {
        next.title = parsed.title;
        changed = true;
    }
    if (next.authors.empty() && !parsed.authors.empty()) {
        next.authors = parsed.authors;
        changed = true;
    }
    fill(next.year, parsed.year);
    fill(next.venue, parsed.venue);
    // The DOI is normalised before it fills the empty column.
    fill(next.doi, parsed.doi ? normalise_doi(*parsed.doi) : std::nullopt);
    fill(next.abstract, parsed.abstract);
    // The entry's URL fills open_access_url only when it is http(s) and open_access_location
    // accepts it.
    if (auto const link = web_url(parsed.url); link && open_access_location(*link))
        fill(next.open_access_url, link);

    // Keys: each one the library does not know yet names this paper too.
    std::vector<std::string> aliases;
    // The entry's key comes first, then its aliases. A key repeated among them is collected once.
    std::vector<std::string> keys { parsed.key };
    keys.insert(keys.end(), parsed.aliases.begin(), parsed.aliases.end());
    for (auto const& alias : keys) {
        // Skipped when unusable, equal to the paper's citekey, or already collected. Otherwise
        // citekey_taken decides, seeing this import's pending writes.
        if (!usable_key(alias) || alias == paper.citekey || std::ranges::find(aliases, alias) != aliases.end())
            continue;
        auto taken = citekey_taken(alias, &import);
        if (!taken)
            return taken.error();
        if (!*taken)
            aliases.push_back(alias);
    }
    // Returns before any write, so neither the saved values nor the search row are touched.
    if (!changed && aliases.empty())
        return false;

    if (!ours) { // Put back if this import is rolled back.
        // Copies the row's current values into import_merges as one JSON object before the update
        // below changes them.
        auto keep = prepare(&import, unused,
            "INSERT OR IGNORE INTO import_merges (import_id, paper_id, previous) SELECT ?1, paper_id, "
            "json_object('title', title, 'title_key', title_key, 'authors', authors, 'year', year, 'venue', venue, "
            "'doi', doi, 'abstract', abstract, 'open_access_url', open_access_url, 'entry_type', entry_type, "
            "'entry_key', entry_key, 'entry_fields', entry_fields, 'entry_hash', entry_hash) FROM papers WHERE "
            "paper_id = ?2");
        if (!keep)
            return keep.error();
        (*keep)->bind(1, import.id).bind(2, paper.paper_id);
        if (auto done = (*keep)->execute(); !done)
            return done.error();
    }
    for (auto const& alias : aliases) {
        // Each alias is tagged with this import's id.
        auto insert = prepare(&import, unused, "INSERT INTO paper_aliases (alias, paper_id, import_id) VALUES (?1, ?2, ?3)");
        if (!insert)
            return insert.error();
        (*insert)->bind(1, alias).bind(2, paper.paper_id).bind(3, import.id);
        if (auto done = (*insert)->execute(); !done)
            return done.error();
    }
    if (changed) {
        auto update = prepare(&import, unused,
            "UPDATE papers SET title = ?2, title_key = ?3, authors = ?4, year = ?5, venue = ?6, doi = ?7, abstract = ?8, "
            "open_access_url = ?9, entry_type = ?10, entry_key = ?11, entry_fields = ?12, entry_hash = ?13 "
            "WHERE paper_id = ?1");
        if (!update)
            return update.error();
        auto* statement = *update;
        auto const fields_text = fields_json(fields);
        // title_key is recomputed from the merged title, and the authors are stored as a JSON
        // array.
        statement->bind(1, paper.paper_id).bind(2, next.title).bind(3, normalised_title(next.title));
        statement->bind(4, nlohmann::json(next.authors).dump());
        if (next.year)
            statement->bind(5, static_cast<std::int64_t>(*next.year));
        else
            statement->bind_null(5);
        statement->bind_optional(6, next.venue).bind_optional(7, next.doi).bind_optional(8, next.abstract);
        statement->bind_optional(9, next.open_access_url);
        // With no entry type, all four entry columns are written as null.
        if (type.empty())
            statement->bind_null(10).bind_null(11).bind_null(12).bind_null(13);
        else
            statement->bind(10, type).bind(11, key).bind(12, fields_text).bind(13, entry_hash(type, key, fields_text));
        if (auto done = statement->execute(); !done)
            return done.error();
    }
    // Runs even when only aliases were added, since the search row's key column includes aliases.
    if (auto refreshed = refresh_search_row(paper.paper_id, &import); !refreshed)
        return refreshed.error();
    return true;
}

// Rewrites the paper_search row whose rowid is the paper's seq. A paper that is missing or outside
// the library yields no row, and step's status is returned without any update.
Result<void> ReferenceStore::refresh_search_row(std::string_view paper_id, Import* import)
{
    std::optional<Statement> local;
    // Column 5 joins the citekey with the aliases, space-separated. Citekey "a1" with aliases "b"
    // and "c" gives "a1 b c".
    auto selecting = prepare(import, local,
        "SELECT p.seq, p.title, p.authors, p.venue, p.abstract, p.citekey || coalesce((SELECT ' ' || "
        "group_concat(alias, ' ') FROM paper_aliases a WHERE a.paper_id = p.paper_id), ''), p.doi FROM papers p "
        "WHERE p.paper_id = ?1 AND p.in_library = 1");
    if (!selecting)
        return selecting.error();
    auto* select = *selecting;
    select->bind(1, paper_id);
    if (!select->step())
        return select->status();
    auto const seq = select->integer(0);
    auto const title = select->text(1);
    auto const authors = search_authors(authors_from_json(select->text(2)));
    auto const venue = select->optional_text(3).value_or("");
    auto const abstract = select->optional_text(4).value_or("");
    auto const keys = select->text(5);
    auto const doi = select->optional_text(6).value_or("");
    // Reset so the select is not left mid-step while the update is prepared and run.
    select->reset();
    std::optional<Statement> local_update;
    auto updating = prepare(import, local_update,
        "UPDATE paper_search SET title = ?2, authors = ?3, venue = ?4, abstract = ?5, citekey = ?6, doi = ?7 "
        "WHERE rowid = ?1");
    if (!updating)
        return updating.error();
    auto* update = *updating;
    update->bind(1, seq).bind(2, title).bind(3, authors).bind(4, venue).bind(5, abstract).bind(6, keys).bind(7, doi);
    return update->execute();
}

// The paper's entry_key, but only when it differs from its citekey, is none of its aliases, and is
// usable. Otherwise the result is an empty optional.
Result<std::optional<std::string>> ReferenceStore::taken_file_key(std::string_view paper_id)
{
    auto reading = m_database.read();
    // A key that became one of the paper's own, merged in, is no other paper's.
    auto select = m_database.prepare("SELECT p.entry_key FROM papers p WHERE p.paper_id = ?1 AND p.entry_key <> "
                                     "p.citekey AND p.entry_key NOT IN (SELECT alias FROM paper_aliases a WHERE "
                                     "a.paper_id = p.paper_id)");
    if (!select)
        return select.error();
    select->bind(1, paper_id);
    auto key = read_first(*select, [](Statement const& row) { return row.text(0); });
    if (!key)
        return key.error();
    // An unusable stored key counts as no key at all.
    if (*key && !usable_key(**key))
        return std::optional<std::string>();
    return std::move(*key);
}

Result<std::optional<std::string>> ReferenceStore::entry_url(std::string_view paper_id)
{
    auto reading = m_database.read();
    auto select = m_database.prepare("SELECT entry_fields FROM papers WHERE paper_id = ?1 AND entry_fields IS NOT NULL");
    if (!select)
        return select.error();
    select->bind(1, paper_id);
    auto fields = read_first(*select, [](Statement const& row) { return fields_from_json(row.text(0)); });
    if (!fields)
        return fields.error();
    auto const* url = *fields ? field_value(**fields, "url") : nullptr;
    return url ? web_url(*url) : std::nullopt;
}

// The paper's aliases in rowid order, the same order export_records groups them in.
Result<std::vector<std::string>> ReferenceStore::aliases(std::string_view paper_id)
{
    auto reading = m_database.read();
    auto select = m_database.prepare("SELECT alias FROM paper_aliases WHERE paper_id = ?1 ORDER BY rowid");
    if (!select)
        return select.error();
    select->bind(1, paper_id);
    return read_rows(*select, [](Statement const& row) { return row.text(0); });
}

}
