// Which paper a reference is: its id and citation key when it is added, and the library paper that is the same work.
#include "references/store_rows.h"
#include "base/text.h"
#include "ids/engine_id.h"
#include "references/latex_text.h"
#include "references/reference_identity.h"
#include <nlohmann/json.hpp>

namespace fenk::engine {

using namespace reference_rows;

namespace {

// Volume, number or pages as compared: decoded, lower case, without blanks, every dash a hyphen ("12--15" = "12-15").
std::string normalised_part(std::vector<EntryField> const& fields, std::initializer_list<char const*> names)
{
    for (auto const* name : names) {
        auto const* value = field_value(fields, name);
        if (!value)
            continue;
        auto const text = decode_latex(*value);
        std::string out;
        std::size_t at = 0;
        while (at < text.size()) {
            auto const code = next_code_point(text, at);
            if (code == ' ')
                continue;
            if (code == '-' || code == 0x2013 || code == 0x2014)
                out += out.ends_with('-') ? "" : "-";
            else if (code < 0x80)
                out += static_cast<char>(std::tolower(static_cast<int>(code)));
            else
                append_utf8(out, code);
        }
        if (!out.empty())
            return out;
    }
    return {};
}

bool parts_differ(std::vector<EntryField> const* ours, std::vector<EntryField> const& theirs)
{
    if (!ours)
        return false;
    for (auto const names : { std::initializer_list<char const*> { "volume" },
             std::initializer_list<char const*> { "number", "issue" }, std::initializer_list<char const*> { "pages" } }) {
        auto const mine = normalised_part(*ours, names);
        auto const other = normalised_part(theirs, names);
        if (!mine.empty() && !other.empty() && mine != other)
            return true;
    }
    return false;
}

}

Result<bool> ReferenceStore::citekey_taken(std::string const& key, Import* import)
{
    std::optional<Statement> local;
    auto select = prepare(
        import, local, "SELECT 1 FROM papers WHERE citekey = ?1 UNION ALL SELECT 1 FROM paper_aliases WHERE alias = ?1");
    if (!select)
        return select.error();
    (*select)->bind(1, key);
    return has_row(**select);
}

Result<Reference> ReferenceStore::insert(NewReference const& input, Import* import, std::string const* fields_text)
{
    auto const doi = input.doi ? normalise_doi(*input.doi) : std::nullopt;
    std::string citekey;
    bool const keyed = usable_key(input.preferred_key);
    if (keyed) {
        auto taken = citekey_taken(input.preferred_key, import);
        if (!taken)
            return taken.error();
        if (!*taken)
            citekey = input.preferred_key;
    }
    if (citekey.empty()) {
        // The file's own key, when another paper has it, stays recognisable in the one this paper gets.
        auto const base = keyed ? taken_key_base(input.preferred_key, input.title)
                                : citekey_base(input.authors, input.year, input.title);
        auto* next = import ? &import->next_suffix[base] : nullptr;
        for (std::size_t attempt = next ? *next : 0;; ++attempt) {
            auto candidate = base + citekey_suffix(attempt);
            auto taken = citekey_taken(candidate, import);
            if (!taken)
                return taken.error();
            if (!*taken) {
                citekey = std::move(candidate);
                if (next)
                    *next = attempt + 1;
                break;
            }
        }
    }
    std::string paper_id;
    if (input.paper_id) {
        paper_id = *input.paper_id;
    } else {
        auto made = new_engine_id("p_");
        if (!made)
            return made.error();
        paper_id = std::move(*made);
    }
    auto const authors = nlohmann::json(input.authors).dump();
    std::optional<Statement> local_insert;
    // No RETURNING: it makes SQLite keep a statement journal, at each of which FTS5 writes what it holds in memory
    // out as a new index segment: one segment, and its merging, per paper of an import.
    auto inserting = prepare(import, local_insert,
        "INSERT INTO papers (paper_id, title, title_key, authors, year, venue, doi, abstract, citekey, "
        "open_access_url, cited_by_count, openalex_id, in_library, entry_type, entry_key, entry_fields, entry_hash, "
        "import_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)");
    if (!inserting)
        return inserting.error();
    auto* insert = *inserting;
    insert->bind(1, paper_id).bind(2, input.title).bind(3, normalised_title(input.title)).bind(4, authors);
    if (input.year)
        insert->bind(5, static_cast<std::int64_t>(*input.year));
    else
        insert->bind_null(5);
    insert->bind_optional(6, input.venue);
    insert->bind_optional(7, doi);
    insert->bind_optional(8, input.abstract);
    insert->bind(9, citekey);
    auto const link = web_url(input.url);
    insert->bind_optional(10, link && (input.url_open_access || open_access_location(*link)) ? link : std::nullopt);
    insert->bind_optional(11, input.cited_by_count);
    insert->bind_optional(12, input.openalex_id);
    insert->bind(13, static_cast<std::int64_t>(input.in_library ? 1 : 0));
    if (!input.entry_type.empty()) {
        auto const fields = fields_text ? *fields_text : fields_json(input.entry_fields);
        insert->bind(14, input.entry_type).bind(15, input.preferred_key).bind(16, fields);
        insert->bind(17, entry_hash(input.entry_type, input.preferred_key, fields));
    } else {
        insert->bind_null(14).bind_null(15).bind_null(16).bind_null(17);
    }
    insert->bind_optional(18, import ? std::optional(import->id) : std::nullopt);
    if (auto done = insert->execute(); !done)
        return done.error();
    auto const seq = m_database.last_insert_rowid();

    if (!input.in_library) { // A review's paper is found by id only; the library's search leaves it out.
        auto stored = find_locked(paper_id);
        if (!stored)
            return stored.error();
        return std::move(**stored);
    }
    auto const author_text = search_authors(input.authors);
    std::optional<Statement> local_search;
    auto indexing = prepare(import, local_search,
        "INSERT INTO paper_search (rowid, title, authors, venue, abstract, citekey, doi) VALUES (?1, ?2, ?3, ?4, ?5, "
        "?6, ?7)");
    if (!indexing)
        return indexing.error();
    auto* search = *indexing;
    search->bind(1, seq).bind(2, input.title).bind(3, author_text).bind(4, input.venue.value_or(""));
    search->bind(5, input.abstract.value_or("")).bind(6, citekey).bind(7, doi.value_or(""));
    if (auto done = search->execute(); !done)
        return done.error();
    if (import) // What an import reports of a new paper; the rest is read back only for a single addition.
        return Reference { .paper_id = std::move(paper_id), .title = input.title, .citekey = std::move(citekey) };
    auto stored = find_locked(paper_id);
    if (!stored)
        return stored.error();
    return std::move(**stored);
}

Result<std::optional<Reference>> ReferenceStore::duplicate_locked(WorkIdentity const& work, Import* import)
{
    auto const doi = work.doi ? normalise_doi(*work.doi) : std::nullopt;
    if (doi) {
        std::optional<Statement> local;
        auto select = prepare(import, local, std::string("SELECT ") + paper_columns
            + " FROM papers p WHERE p.doi = ?1 AND p.in_library = 1 ORDER BY p.seq LIMIT 1");
        if (!select)
            return select.error();
        (*select)->bind(1, *doi);
        auto found = read_first(**select, read_paper);
        if (!found || *found)
            return found;
    }
    auto const key = normalised_title(work.title);
    if (key.empty())
        return std::optional<Reference>();
    // Same title and year: a regular column ("From the president") shares both across dozens of distinct works.
    std::optional<Statement> local;
    auto selecting = prepare(import, local, std::string("SELECT ") + paper_columns
        + ", p.entry_fields FROM papers p WHERE p.title_key = ?1 AND p.year IS ?2 AND p.in_library = 1 ORDER BY p.seq");
    if (!selecting)
        return selecting.error();
    auto* select = *selecting;
    select->bind(1, key);
    if (work.year)
        select->bind(2, static_cast<std::int64_t>(*work.year));
    else
        select->bind_null(2);
    auto const family = first_author_family(work.authors);
    while (select->step()) {
        auto paper = read_paper(*select);
        if ((doi && paper.doi) || first_author_family(paper.authors) != family)
            continue;
        if (parts_differ(work.fields, fields_from_json(select->text(paper_column_count))))
            continue;
        return std::optional(std::move(paper));
    }
    if (auto status = select->status(); !status)
        return status.error();
    // A side with neither authors nor a year (a PDF whose byline could not be read) conflicts with nothing: it is the
    // one other paper of a title two works rarely share. A side with authors but no year (a PDF whose document
    // information names its author, an unpublished talk) is so for a dated paper of the same first author. Two such
    // papers leave it unknown which it is.
    bool const unknown = work.authors.empty() && !work.year;
    if (!distinctive_title(key))
        return std::optional<Reference>();
    std::optional<Statement> local_any;
    auto any_selecting = prepare(import, local_any, std::string("SELECT ") + paper_columns
        + ", p.entry_fields FROM papers p WHERE p.title_key = ?1 AND p.in_library = 1 ORDER BY p.seq");
    if (!any_selecting)
        return any_selecting.error();
    auto* any = *any_selecting;
    any->bind(1, key);
    std::optional<Reference> found;
    while (any->step()) {
        auto paper = read_paper(*any);
        bool const paper_unknown = paper.authors.empty() && !paper.year;
        bool const one_undated = !work.year != !paper.year && !work.authors.empty() && !paper.authors.empty()
            && first_author_family(paper.authors) == family;
        if ((unknown == paper_unknown && !one_undated) || (doi && paper.doi))
            continue;
        if (parts_differ(work.fields, fields_from_json(any->text(paper_column_count))))
            continue;
        if (found)
            return std::optional<Reference>();
        found = std::move(paper);
    }
    if (auto status = any->status(); !status)
        return status.error();
    return found;
}

Result<std::optional<Reference>> ReferenceStore::find_duplicate(WorkIdentity const& work)
{
    std::optional<Reference> paper;
    {
        auto reading = m_database.read();
        auto found = duplicate_locked(work);
        if (!found)
            return found.error();
        paper = std::move(*found);
    }
    return with_pdf_state(std::move(paper));
}

Result<std::optional<Reference>> ReferenceStore::find_by_file_hash(std::string_view sha256)
{
    auto paper_id = [&]() -> Result<std::optional<std::string>> {
        auto reading = m_database.read();
        auto select
            = m_database.prepare("SELECT f.paper_id FROM paper_files f JOIN papers p ON p.paper_id = f.paper_id "
                                 "WHERE f.sha256 = ?1 AND p.in_library = 1 ORDER BY f.seq DESC LIMIT 1");
        if (!select)
            return select.error();
        select->bind(1, sha256);
        return read_first(*select, [](Statement const& row) { return row.text(0); });
    }();
    if (!paper_id)
        return paper_id.error();
    if (!*paper_id)
        return std::optional<Reference>();
    return find(**paper_id);
}

Result<std::pair<Reference, bool>> ReferenceStore::add(NewReference const& input)
{
    auto lock = m_database.lock();
    if (input.paper_id) {
        auto existing = find_locked(*input.paper_id);
        if (!existing)
            return existing.error();
        if (*existing)
            return std::pair(std::move(**existing), true);
    }
    // A library paper is the same work by the rule an import follows; a review's paper only by its DOI.
    WorkIdentity work { .doi = input.doi, .title = {}, .authors = {}, .year = {} };
    if (input.in_library)
        work = { .doi = input.doi, .title = input.title, .authors = input.authors, .year = input.year };
    if (input.in_library || (input.doi && normalise_doi(*input.doi))) {
        auto existing = duplicate_locked(work);
        if (!existing)
            return existing.error();
        if (*existing)
            return std::pair(std::move(**existing), true);
    }
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    auto paper = insert(input);
    if (!paper)
        return paper.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return std::pair(std::move(*paper), false);
}

}
