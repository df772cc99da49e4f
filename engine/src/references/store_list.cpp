// The library read back: its list, one paper and its files, and the records an export writes.
#include "references/store_rows.h"
#include "base/text.h"
#include <algorithm>
#include <map>
#include <set>
#include <nlohmann/json.hpp>

namespace fenk::engine {

using namespace reference_rows;

namespace {

// Column order that read_stored_file reads by position: 0 file_id, 1 path, 2 page_count, 3 sha256,
// 4 added_at, 5 index_status. Both file queries below select these columns.
constexpr char const* stored_file_columns = "file_id, path, page_count, sha256, added_at, index_status";

// Builds a StoredFile from a row selected with stored_file_columns. Page count and index status
// may be null; the other four columns are read as text.
StoredFile read_stored_file(Statement const& row)
{
    return StoredFile { row.text(0), row.text(1), row.optional_integer(2), row.text(3), row.text(4),
        row.optional_text(5) };
}

}

// Library papers, newest first, with seq breaking ties on created_at. pdf_stored is set when any
// of a paper's file rows points at a regular file on disk. Rows are read under one long reader,
// and the disk is checked only after that reader is released.
Result<std::vector<Reference>> ReferenceStore::list()
{
    using Paths = std::vector<std::pair<std::string, std::string>>;
    // Declared outside the block so the rows survive past the closing brace that ends the reader.
    auto papers = Result<std::vector<Reference>>(std::vector<Reference>());
    auto paths = Result<Paths>(Paths());
    {
        // Held until the closing brace, so both queries run under it and the file_exists calls
        // after the brace do not.
        auto reading = m_database.read(Database::ReadLength::Long);
        auto select = m_database.prepare(std::string("SELECT ") + paper_columns
            + " FROM papers p WHERE p.in_library = 1 ORDER BY p.created_at DESC, p.seq DESC");
        if (!select)
            return select.error();
        papers = read_rows(*select, read_paper);
        if (!papers)
            return papers.error();
        auto files = m_database.prepare("SELECT paper_id, path FROM paper_files");
        if (!files)
            return files.error();
        // Every file row in the table is fetched, including rows of papers outside the library.
        // The index lookup below drops those.
        paths = read_rows(*files, [](Statement const& row) { return std::pair(row.text(0), row.text(1)); });
        if (!paths)
            return paths.error();
    } // The disk is asked without holding a reader.
    // Maps each paper id to its position in papers, so each file row finds its paper in one
    // lookup.
    std::map<std::string, std::size_t> index;
    for (std::size_t position = 0; position < papers->size(); ++position)
        index.emplace((*papers)[position].paper_id, position);
    // Once a paper is marked stored, its remaining paths are skipped. A paper with three paths
    // whose first file exists costs one disk check.
    for (auto const& [paper_id, path] : *paths)
        if (auto const found = index.find(paper_id); found != index.end() && !(*papers)[found->second].pdf_stored)
            (*papers)[found->second].pdf_stored = file_exists(path);
    return papers;
}

namespace {

// `text` as a JSON string; text that is not UTF-8 goes through the library that replaces what it cannot read.
void append_json_string(std::string& out, std::string_view text)
{
    // Only text that fails the UTF-8 check takes the library path with error_handler_t::replace.
    // Valid text goes through the loop below.
    if (!is_valid_utf8(text)) {
        out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    // Only quote and backslash get a backslash prefix. Bytes of 0x80 and above are copied
    // unchanged, since the text is already known to be valid UTF-8.
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out += hex[(c >> 4) & 0xF];
            out += hex[c & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

// `,"name":value` for a column that is not null: a member the renderer reads as absent when null is left out, which
// makes the list of a large library a fifth shorter to send and to read.
void append_column(std::string& out, char const* name, Statement const& row, int column, bool number = false)
{
    // A null column writes nothing, not even its name, so the reader sees the member as absent.
    if (row.is_null(column))
        return;
    out += ",\"";
    out += name;
    out += "\":";
    // Numbers are written bare from integer(), so number = true suits only integer columns.
    if (number)
        out += std::to_string(row.integer(column));
    else
        append_json_string(out, row.text(column));
}

}

// Builds a JSON object mapping paper id to abstract for library papers whose abstract is neither
// null nor empty. It is written in one pass under a long reader. There is no ORDER BY, so member
// order is whatever the query yields.
Result<std::string> ReferenceStore::abstracts_json()
{
    auto reading = m_database.read(Database::ReadLength::Long);
    auto select = m_database.prepare(
        "SELECT paper_id, abstract FROM papers WHERE in_library = 1 AND abstract IS NOT NULL AND abstract != ''");
    if (!select)
        return select.error();
    std::string out = "{";
    while (select->step()) {
        // out is just "{" until the first pair is written, so a size above 1 means a pair precedes
        // this one and needs a comma.
        if (out.size() > 1)
            out += ',';
        append_json_string(out, select->text(0));
        out += ':';
        append_json_string(out, select->text(1));
    }
    // step() returning false covers both the end of the rows and a failure. status() tells them
    // apart, so a failed read returns an error instead of a truncated object.
    if (auto status = select->status(); !status)
        return status.error();
    return out + "}";
}

// The same papers in the same order as list(), written straight into one JSON string. Null columns
// are left out, and pdf_status is first written as "missing" and rewritten in place once the disk
// has been checked.
Result<std::string> ReferenceStore::list_json(bool abstracts)
{
    std::string out = "[";
    // Only papers with at least one file row are recorded. status_at[i] holds the byte offset in
    // out where the status text of paper_ids[i] begins.
    std::vector<std::string> paper_ids; // Of the papers with a file, and where their records' status goes.
    std::vector<std::size_t> status_at;
    std::vector<std::pair<std::string, std::string>> paths;
    {
        auto reading = m_database.read(Database::ReadLength::Long);
        // The EXISTS flag is an extra column just after paper_columns, read below at index
        // paper_column_count.
        auto select = m_database.prepare(std::string("SELECT ") + paper_columns
            + ", EXISTS (SELECT 1 FROM paper_files f WHERE f.paper_id = p.paper_id) FROM papers p WHERE p.in_library "
              "= 1 ORDER BY p.created_at DESC, p.seq DESC");
        if (!select)
            return select.error();
        // Reserves half a megabyte up front, so a large library's array grows with fewer
        // reallocations.
        out.reserve(512 * 1024);
        while (select->step()) {
            auto const& row = *select;
            // A size of 1 means only "[" has been written, so the first object gets no leading
            // comma.
            out += out.size() == 1 ? "{\"paper_id\":" : ",{\"paper_id\":";
            append_json_string(out, row.text(1));
            out += ",\"title\":";
            append_json_string(out, row.text(2));
            // Stored as a JSON list of texts already.
            out += ",\"authors\":";
            auto const authors = row.text(3);
            // The stored authors text is copied verbatim when it starts with '[' and is valid
            // UTF-8. Anything else is written as an empty list.
            out += authors.starts_with('[') && is_valid_utf8(authors) ? authors : "[]";
            append_column(out, "year", row, 4, true);
            append_column(out, "venue", row, 5);
            append_column(out, "doi", row, 6);
            // Abstracts are written only when asked for; abstracts_json returns them on their own.
            if (abstracts)
                append_column(out, "abstract", row, 7);
            out += ",\"pdf_status\":";
            if (row.integer(paper_column_count) != 0) {
                paper_ids.push_back(row.text(1));
                // Recorded before the placeholder is appended, so the offset points at the opening
                // quote of "missing".
                status_at.push_back(out.size());
            }
            // Every paper starts as "missing". Papers without any file row keep that value.
            out += "\"missing\",\"citekey\":";
            append_json_string(out, row.text(8));
            append_column(out, "cited_by_count", row, 9, true);
            append_column(out, "open_access_url", row, 10);
            append_column(out, "index_status", row, 11);
            out += ",\"created_at\":";
            append_json_string(out, row.text(12));
            append_column(out, "openalex_id", row, 13);
            out += ",\"manuscript_count\":";
            out += std::to_string(row.integer(14));
            append_column(out, "text_status", row, 15);
            out += ",\"in_library\":true}"; // The list holds the library's papers only.
        }
        if (auto status = select->status(); !status)
            return status.error();
        // The file table is read only when at least one listed paper has a file row.
        if (!paper_ids.empty()) {
            auto files = m_database.prepare("SELECT paper_id, path FROM paper_files");
            if (!files)
                return files.error();
            auto rows = read_rows(*files, [](Statement const& row) { return std::pair(row.text(0), row.text(1)); });
            if (!rows)
                return rows.error();
            paths = std::move(*rows);
        }
    } // The disk is asked without holding a reader.
    // The array is closed before the rewrite. Because each replacement has the same length, every
    // recorded offset stays valid.
    out += ']';
    std::map<std::string, std::size_t> index;
    for (std::size_t position = 0; position < paper_ids.size(); ++position)
        index.emplace(paper_ids[position], position);
    std::vector<bool> stored(paper_ids.size(), false);
    // As in list(), a paper stops being checked once one of its files is found.
    for (auto const& [paper_id, path] : paths)
        if (auto const found = index.find(paper_id); found != index.end() && !stored[found->second])
            stored[found->second] = file_exists(path);
    // "stored" is one letter shorter than "missing": padded with a blank, the text keeps its length.
    for (std::size_t position = 0; position < paper_ids.size(); ++position)
        if (stored[position])
            out.replace(status_at[position], 9, "\"stored\" ");
    return out;
}

// The caller must already hold a reader. Looks up one paper by id whatever its in_library value,
// and returns an empty optional when no row matches. pdf_stored stays false, as read_paper leaves
// it.
Result<std::optional<Reference>> ReferenceStore::find_locked(std::string_view paper_id)
{
    auto select = m_database.prepare(std::string("SELECT ") + paper_columns + " FROM papers p WHERE p.paper_id = ?1");
    if (!select)
        return select.error();
    select->bind(1, paper_id);
    return read_first(*select, read_paper);
}

// Reads the row under a short reader that ends at the brace, then checks the disk through
// with_pdf_state without it.
Result<std::optional<Reference>> ReferenceStore::find(std::string_view paper_id)
{
    std::optional<Reference> paper;
    {
        auto reading = m_database.read();
        auto found = find_locked(paper_id);
        if (!found)
            return found.error();
        paper = std::move(*found);
    }
    return with_pdf_state(std::move(paper));
}

// An absent paper passes through unchanged. Otherwise pdf_stored is true when files() finds at
// least one file still on disk.
Result<std::optional<Reference>> ReferenceStore::with_pdf_state(std::optional<Reference> paper)
{
    if (!paper)
        return paper;
    auto stored = files(paper->paper_id);
    if (!stored)
        return stored.error();
    paper->pdf_stored = !stored->empty();
    return paper;
}

// The paper's file rows, newest first (seq DESC), with any row whose path is no longer a regular
// file dropped.
Result<std::vector<StoredFile>> ReferenceStore::files(std::string_view paper_id)
{
    // The lambda scopes the reader, so the file_exists calls in erase_if run after it is released.
    auto files = [&]() -> Result<std::vector<StoredFile>> {
        auto reading = m_database.read();
        auto select = m_database.prepare(
            std::string("SELECT ") + stored_file_columns + " FROM paper_files WHERE paper_id = ?1 ORDER BY seq DESC");
        if (!select)
            return select.error();
        select->bind(1, paper_id);
        return read_rows(*select, read_stored_file);
    }();
    if (!files)
        return files.error();
    std::erase_if(*files, [](StoredFile const& file) { return !file_exists(file.path); });
    return files;
}

// One file row by id, with no disk check, so its path may no longer exist.
Result<std::optional<StoredFile>> ReferenceStore::file(std::string_view file_id)
{
    auto reading = m_database.read();
    auto select
        = m_database.prepare(std::string("SELECT ") + stored_file_columns + " FROM paper_files WHERE file_id = ?1");
    if (!select)
        return select.error();
    select->bind(1, file_id);
    return read_first(*select, read_stored_file);
}

// Without paper_ids the whole library comes from list(). With them, each id is taken once and only
// if it is in the library. Entries, aliases and columns are then joined per paper into records
// sorted by citekey.
Result<std::vector<BibtexRecord>> ReferenceStore::export_records(
    std::optional<std::vector<std::string>> const& paper_ids)
{
    std::vector<Reference> papers;
    if (!paper_ids) {
        auto all = list();
        if (!all)
            return all.error();
        papers = std::move(*all);
    } else {
        auto reading = m_database.read(Database::ReadLength::Long);
        // Review papers are confidential: named or not, they never leave through an export.
        auto in_library = m_database.prepare("SELECT 1 FROM papers WHERE paper_id = ?1 AND in_library = 1");
        if (!in_library)
            return in_library.error();
        // A repeated id is looked up once, so ["a","b","a"] yields at most two records.
        std::set<std::string> seen;
        for (auto const& id : *paper_ids) {
            if (!seen.insert(id).second)
                continue;
            // One prepared statement is reset and rebound for each id.
            in_library->reset();
            in_library->bind(1, id);
            auto listed = has_row(*in_library);
            if (!listed)
                return listed.error();
            // Ids outside the library, including unknown ones, are skipped without an error.
            if (!*listed)
                continue;
            // Runs under the long reader taken at the start of this branch, which find_locked
            // requires.
            auto paper = find_locked(id);
            if (!paper)
                return paper.error();
            if (*paper)
                papers.push_back(std::move(**paper));
        }
    }
    // Sorting by citekey makes the output order independent of request order and creation time.
    std::ranges::sort(papers, {}, &Reference::citekey);
    // Maps paper id to its kept entry type and fields. Papers with no entry_type have no member
    // here.
    std::map<std::string, std::pair<std::string, std::vector<EntryField>>> entries;
    {
        auto reading = m_database.read(Database::ReadLength::Long);
        auto const entry = [](Statement const& row) { return std::pair(row.text(0), fields_from_json(row.text(1))); };
        if (!paper_ids) {
            // The whole library: every kept entry in one pass rather than a lookup per paper.
            auto all = m_database.prepare("SELECT entry_type, entry_fields, paper_id FROM papers WHERE in_library = 1 "
                                          "AND entry_type IS NOT NULL");
            if (!all)
                return all.error();
            // Column 2 carries the paper id, while the shared entry lambda reads columns 0 and 1.
            auto rows = read_rows(*all, [&](Statement const& row) { return std::pair(row.text(2), entry(row)); });
            if (!rows)
                return rows.error();
            for (auto& [paper_id, kept] : *rows)
                entries.emplace(std::move(paper_id), std::move(kept));
        } else {
            // A named selection looks up each sorted paper separately with one reset statement.
            auto select = m_database.prepare("SELECT entry_type, entry_fields FROM papers WHERE paper_id = ?1 AND "
                                             "entry_type IS NOT NULL");
            if (!select)
                return select.error();
            for (auto const& paper : papers) {
                select->reset();
                select->bind(1, paper.paper_id);
                auto found = read_first(*select, entry);
                if (!found)
                    return found.error();
                if (*found)
                    entries.emplace(paper.paper_id, std::move(**found));
            }
        }
    }
    std::map<std::string, std::vector<std::string>> aliases;
    {
        auto reading = m_database.read(Database::ReadLength::Long);
        // Every alias in the table is read whatever the selection, grouped per paper in rowid
        // order.
        auto select = m_database.prepare("SELECT paper_id, alias FROM paper_aliases ORDER BY rowid");
        if (!select)
            return select.error();
        auto rows = read_rows(*select, [](Statement const& row) { return std::pair(row.text(0), row.text(1)); });
        if (!rows)
            return rows.error();
        for (auto& [paper_id, alias] : *rows)
            aliases[paper_id].push_back(std::move(alias));
    }
    std::vector<BibtexRecord> records;
    for (auto& paper : papers) {
        // Columns are moved out of paper, but paper_id is copied, so the lookups below can still
        // use it.
        BibtexRecord record { std::move(paper.citekey), std::move(paper.title), std::move(paper.authors), paper.year,
            std::move(paper.venue), std::move(paper.doi), std::move(paper.open_access_url), std::move(paper.abstract),
            {}, {}, {}, paper.paper_id };
        // A paper without a kept entry leaves the record's type and fields empty.
        if (auto found = entries.find(paper.paper_id); found != entries.end()) {
            record.type = std::move(found->second.first);
            record.fields = std::move(found->second.second);
        }
        if (auto found = aliases.find(paper.paper_id); found != aliases.end())
            record.aliases = std::move(found->second);
        records.push_back(std::move(record));
    }
    return records;
}

// Preamble texts linked to any of the given papers, each once and in seq order, because they are
// selected from bib_preambles through IN.
Result<std::vector<std::string>> ReferenceStore::preambles(std::vector<std::string> const& paper_ids)
{
    auto reading = m_database.read(Database::ReadLength::Long);
    auto select = m_database.prepare("SELECT b.text FROM bib_preambles b WHERE b.seq IN (SELECT preamble_seq FROM "
                                     "paper_preambles WHERE paper_id IN (SELECT value FROM json_each(?1))) ORDER BY b.seq");
    if (!select)
        return select.error();
    // The ids are bound as one JSON array and expanded by SQLite's json_each, so any number of ids
    // needs a single statement.
    select->bind(1, nlohmann::json(paper_ids).dump());
    return read_rows(*select, [](Statement const& row) { return row.text(0); });
}

}
