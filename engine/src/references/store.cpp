#include "references/store.h"
#include "base/text.h"
#include "db/full_text_query.h"
#include "ids/engine_id.h"
#include "references/latex_text.h"
#include "references/matched_window.h"
#include "references/passages.h"
#include "references/reference_identity.h"
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>
#include <unordered_set>

namespace fenk::engine {

namespace {

constexpr char const* paper_columns
    = "p.seq, p.paper_id, p.title, p.authors, p.year, p.venue, p.doi, p.abstract, p.citekey, "
      "p.cited_by_count, p.open_access_url, p.index_status, p.created_at, p.openalex_id, "
      "(SELECT COUNT(*) FROM manuscript_papers m WHERE m.paper_id = p.paper_id), p.text_status";

constexpr char const* job_columns
    = "job_id, status, detail, kind, paper_id, project_root, file_path, created_at, finished_at, force";

// An import commits and lets waiting requests in after `import_batch`; while none waits it goes on, up to
// `longest_import_batch`. Each commit writes again every page its batch touched, and new papers' ids, keys and titles
// land all over their indexes: short batches would rewrite those indexes over and over.
constexpr std::chrono::milliseconds import_batch { 10 };
constexpr std::chrono::milliseconds longest_import_batch { 500 };

// Papers an import's rollback removes per transaction: other requests run between two batches.
constexpr std::size_t rollback_batch = 500;
// What the log of a rollback may grow to between its batches; each deletes pages all over the file.
constexpr std::uintmax_t rollback_log = 32u << 20;

std::vector<std::string> authors_from_json(std::string const& text)
{
    auto const parsed = nlohmann::json::parse(text, nullptr, false);
    std::vector<std::string> authors;
    if (parsed.is_array())
        for (auto const& item : parsed)
            if (item.is_string())
                authors.push_back(item.get<std::string>());
    return authors;
}

Reference read_paper(Statement const& row)
{
    auto const year = row.optional_integer(4);
    return Reference {
        .paper_id = row.text(1),
        .title = row.text(2),
        .authors = authors_from_json(row.text(3)),
        .year = year ? std::optional<int>(static_cast<int>(*year)) : std::nullopt,
        .venue = row.optional_text(5),
        .doi = row.optional_text(6),
        .abstract = row.optional_text(7),
        .pdf_stored = false,
        .citekey = row.text(8),
        .cited_by_count = row.optional_integer(9),
        .open_access_url = row.optional_text(10),
        .index_status = row.optional_text(11),
        .created_at = row.text(12),
        .openalex_id = row.optional_text(13),
        .manuscript_count = row.integer(14),
        .text_status = row.optional_text(15),
    };
}

constexpr char const* stored_file_columns = "file_id, path, page_count, sha256, added_at, index_status";

StoredFile read_stored_file(Statement const& row)
{
    return StoredFile { row.text(0), row.text(1), row.optional_integer(2), row.text(3), row.text(4),
        row.optional_text(5) };
}

Job read_job(Statement const& row)
{
    return Job {
        .id = row.text(0),
        .status = row.text(1),
        .detail = row.optional_text(2),
        .kind = row.text(3),
        .paper_id = row.optional_text(4),
        .project_root = row.optional_text(5),
        .file_path = row.optional_text(6),
        .created_at = row.text(7),
        .finished_at = row.optional_text(8),
        .force = row.integer(9) != 0,
    };
}

bool file_exists(std::string const& path)
{
    std::error_code failure;
    return std::filesystem::is_regular_file(path, failure);
}

bool usable_key(std::string_view key)
{
    return !key.empty() && key.size() <= 200 && std::ranges::none_of(key, [](char c) {
        return std::string_view(" \t\r\n{}(),\"#%'=\\~").find(c) != std::string_view::npos;
    });
}

std::optional<std::string> web_url(std::optional<std::string> const& url)
{
    if (url && (url->starts_with("http://") || url->starts_with("https://")))
        return url;
    return std::nullopt;
}

std::vector<TextBox> text_boxes_from_json(std::string const& text)
{
    auto const parsed = nlohmann::json::parse(text, nullptr, false);
    std::vector<TextBox> boxes;
    if (parsed.is_array())
        for (auto const& item : parsed)
            if (item.is_array() && item.size() == 5 && item[0].is_string() && item[1].is_number() && item[2].is_number()
                && item[3].is_number() && item[4].is_number())
                boxes.push_back({ item[0].get<std::string>(), item[1].get<double>(), item[2].get<double>(),
                    item[3].get<double>(), item[4].get<double>() });
    return boxes;
}

std::string blank_to_empty(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos ? std::string() : std::string(text);
}

std::string fields_json(std::vector<EntryField> const& fields)
{
    auto list = nlohmann::json::array();
    for (auto const& field : fields)
        list.push_back({ field.name, field.value });
    return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<EntryField> fields_from_json(std::string const& text)
{
    auto const parsed = nlohmann::json::parse(text, nullptr, false);
    std::vector<EntryField> fields;
    if (parsed.is_array())
        for (auto const& item : parsed)
            if (item.is_array() && item.size() == 2 && item[0].is_string() && item[1].is_string())
                fields.push_back({ item[0].get<std::string>(), item[1].get<std::string>() });
    return fields;
}

// FNV-1a of the entry: an index key only, every match is compared in full.
std::string entry_hash(std::string_view type, std::string_view key, std::string_view fields)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (auto const part : { type, std::string_view("\0", 1), key, std::string_view("\0", 1), fields })
        for (unsigned char c : part)
            hash = (hash ^ c) * 1099511628211ull;
    return std::to_string(hash);
}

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

// The authors as the metadata index holds them.
std::string search_authors(std::vector<std::string> const& authors)
{
    std::string text;
    for (auto const& author : authors)
        text += author + "; ";
    return text;
}

// Fields an entry's record already holds in its own columns: a merge takes them from an entry only where the
// paper has no such value, and an export writes them from those columns where the entry lacks them.
bool held_in_columns(std::string_view field, Reference const& paper)
{
    return (field == "title" && !paper.title.empty()) || (field == "author" && !paper.authors.empty())
        || (field == "year" && paper.year) || (field == "doi" && paper.doi);
}

// Deletes every row of the papers that `papers` selects (SQL giving paper ids, with ?1).
Result<void> erase_papers(Database& database, std::string_view papers, std::string_view value)
{
    std::string const in = std::string("IN (") + std::string(papers) + ")";
    std::string const statements[] = {
        "DELETE FROM paper_search WHERE rowid IN (SELECT seq FROM papers WHERE paper_id " + in + ")",
        "DELETE FROM paper_text WHERE paper_id " + in,
        "DELETE FROM page_lines WHERE file_id IN (SELECT file_id FROM paper_files WHERE paper_id " + in + ")",
        "DELETE FROM paper_files WHERE paper_id " + in,
        "DELETE FROM cited_works WHERE citing_paper_id " + in,
        "DELETE FROM manuscript_papers WHERE paper_id " + in,
        "DELETE FROM review_papers WHERE paper_id " + in,
        "DELETE FROM user_annotations WHERE paper_id " + in,
        "DELETE FROM paper_aliases WHERE paper_id " + in,
        "DELETE FROM paper_preambles WHERE paper_id " + in,
        "DELETE FROM import_merges WHERE paper_id " + in,
        "DELETE FROM papers WHERE paper_id " + in,
    };
    for (auto const& sql : statements) {
        auto statement = database.prepare(sql);
        if (!statement)
            return statement.error();
        statement->bind(1, value);
        if (auto done = statement->execute(); !done)
            return done.error();
    }
    return {};
}

}

// One import's state: its id, and where each citation key base's suffixes go on, so that entries sharing a base
// (one author, one year) take constant time each rather than probing every key taken before.
class ReferenceStore::Import {
public:
    std::string id;
    std::map<std::string, std::size_t> next_suffix;
    std::map<std::string, Statement, std::less<>> prepared; // Each statement prepared once for the whole file.
};

// The statement for `sql`: prepared once per import and reset for each use, or, outside an import, into `local`.
Result<Statement*> ReferenceStore::prepare(Import* import, std::optional<Statement>& local, std::string const& sql)
{
    if (import) {
        if (auto found = import->prepared.find(sql); found != import->prepared.end()) {
            found->second.reset();
            return &found->second;
        }
    }
    auto made = m_database.prepare(sql);
    if (!made)
        return made.error();
    if (import)
        return &import->prepared.emplace(sql, std::move(*made)).first->second;
    local.emplace(std::move(*made));
    return &*local;
}

static NewReference to_new_reference(ParsedReference const& parsed)
{
    return NewReference {
        .paper_id = std::nullopt,
        .preferred_key = parsed.key,
        .title = parsed.title,
        .authors = parsed.authors,
        .year = parsed.year,
        .venue = parsed.venue,
        .doi = parsed.doi,
        .abstract = parsed.abstract,
        .url = parsed.url,
        .cited_by_count = std::nullopt,
        .openalex_id = std::nullopt,
        .in_library = true,
        .entry_type = parsed.type,
        .entry_fields = parsed.fields,
    };
}

static WorkIdentity identity_of(ParsedReference const& parsed)
{
    return { parsed.doi, parsed.title, parsed.authors, parsed.year, &parsed.fields };
}

Result<std::vector<Reference>> ReferenceStore::list()
{
    using Paths = std::vector<std::pair<std::string, std::string>>;
    auto papers = Result<std::vector<Reference>>(std::vector<Reference>());
    auto paths = Result<Paths>(Paths());
    {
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
        paths = read_rows(*files, [](Statement const& row) { return std::pair(row.text(0), row.text(1)); });
        if (!paths)
            return paths.error();
    } // The disk is asked without holding a reader.
    std::map<std::string, std::size_t> index;
    for (std::size_t position = 0; position < papers->size(); ++position)
        index.emplace((*papers)[position].paper_id, position);
    for (auto const& [paper_id, path] : *paths)
        if (auto const found = index.find(paper_id); found != index.end() && !(*papers)[found->second].pdf_stored)
            (*papers)[found->second].pdf_stored = file_exists(path);
    return papers;
}

namespace {

// `text` as a JSON string; text that is not UTF-8 goes through the library that replaces what it cannot read.
void append_json_string(std::string& out, std::string_view text)
{
    if (!is_valid_utf8(text)) {
        out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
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
    if (row.is_null(column))
        return;
    out += ",\"";
    out += name;
    out += "\":";
    if (number)
        out += std::to_string(row.integer(column));
    else
        append_json_string(out, row.text(column));
}

}

Result<std::string> ReferenceStore::abstracts_json()
{
    auto reading = m_database.read(Database::ReadLength::Long);
    auto select = m_database.prepare(
        "SELECT paper_id, abstract FROM papers WHERE in_library = 1 AND abstract IS NOT NULL AND abstract != ''");
    if (!select)
        return select.error();
    std::string out = "{";
    while (select->step()) {
        if (out.size() > 1)
            out += ',';
        append_json_string(out, select->text(0));
        out += ':';
        append_json_string(out, select->text(1));
    }
    if (auto status = select->status(); !status)
        return status.error();
    return out + "}";
}

Result<std::string> ReferenceStore::list_json(bool abstracts)
{
    std::string out = "[";
    std::vector<std::string> paper_ids; // Of the papers with a file, and where their records' status goes.
    std::vector<std::size_t> status_at;
    std::vector<std::pair<std::string, std::string>> paths;
    {
        auto reading = m_database.read(Database::ReadLength::Long);
        auto select = m_database.prepare(std::string("SELECT ") + paper_columns
            + ", EXISTS (SELECT 1 FROM paper_files f WHERE f.paper_id = p.paper_id) FROM papers p WHERE p.in_library "
              "= 1 ORDER BY p.created_at DESC, p.seq DESC");
        if (!select)
            return select.error();
        out.reserve(512 * 1024);
        while (select->step()) {
            auto const& row = *select;
            out += out.size() == 1 ? "{\"paper_id\":" : ",{\"paper_id\":";
            append_json_string(out, row.text(1));
            out += ",\"title\":";
            append_json_string(out, row.text(2));
            // Stored as a JSON list of texts already.
            out += ",\"authors\":";
            auto const authors = row.text(3);
            out += authors.starts_with('[') && is_valid_utf8(authors) ? authors : "[]";
            append_column(out, "year", row, 4, true);
            append_column(out, "venue", row, 5);
            append_column(out, "doi", row, 6);
            if (abstracts)
                append_column(out, "abstract", row, 7);
            out += ",\"pdf_status\":";
            if (row.integer(16) != 0) {
                paper_ids.push_back(row.text(1));
                status_at.push_back(out.size());
            }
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
            out += '}';
        }
        if (auto status = select->status(); !status)
            return status.error();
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
    out += ']';
    std::map<std::string, std::size_t> index;
    for (std::size_t position = 0; position < paper_ids.size(); ++position)
        index.emplace(paper_ids[position], position);
    std::vector<bool> stored(paper_ids.size(), false);
    for (auto const& [paper_id, path] : paths)
        if (auto const found = index.find(paper_id); found != index.end() && !stored[found->second])
            stored[found->second] = file_exists(path);
    // "stored" is one letter shorter than "missing": padded with a blank, the text keeps its length.
    for (std::size_t position = 0; position < paper_ids.size(); ++position)
        if (stored[position])
            out.replace(status_at[position], 9, "\"stored\" ");
    return out;
}

Result<std::optional<Reference>> ReferenceStore::find_locked(std::string_view paper_id)
{
    auto select = m_database.prepare(std::string("SELECT ") + paper_columns + " FROM papers p WHERE p.paper_id = ?1");
    if (!select)
        return select.error();
    select->bind(1, paper_id);
    return read_first(*select, read_paper);
}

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
    if (!paper)
        return paper;
    auto stored = files(paper_id);
    if (!stored)
        return stored.error();
    paper->pdf_stored = !stored->empty();
    return paper;
}

Result<std::vector<StoredFile>> ReferenceStore::files(std::string_view paper_id)
{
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
    if (usable_key(input.preferred_key)) {
        auto taken = citekey_taken(input.preferred_key, import);
        if (!taken)
            return taken.error();
        if (!*taken)
            citekey = input.preferred_key;
    }
    if (citekey.empty()) {
        auto const base = citekey_base(input.authors, input.year, input.title);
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
    insert->bind_optional(10, web_url(input.url));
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
        if (parts_differ(work.fields, fields_from_json(select->text(16))))
            continue;
        return std::optional(std::move(paper));
    }
    if (auto status = select->status(); !status)
        return status.error();
    return std::optional<Reference>();
}

Result<std::optional<Reference>> ReferenceStore::find_duplicate(WorkIdentity const& work)
{
    auto reading = m_database.read();
    return duplicate_locked(work);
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
    if (input.doi && normalise_doi(*input.doi)) {
        auto existing = duplicate_locked({ .doi = input.doi, .title = {}, .authors = {}, .year = {} });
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

Result<std::vector<ImportedReference>> ReferenceStore::import(
    std::vector<ParsedReference> const& references, std::vector<std::string> const& preambles,
    std::function<bool()> const& stopped)
{
    auto id = new_engine_id("i_");
    if (!id)
        return id.error();
    Import import { .id = std::move(*id), .next_suffix = {} };
    auto mark = [&](char const* sql) -> Result<void> {
        auto lock = m_database.lock();
        auto statement = m_database.prepare(sql);
        if (!statement)
            return statement.error();
        statement->bind(1, import.id);
        return statement->execute();
    };
    if (auto marked = mark("INSERT INTO pending_imports (import_id) VALUES (?1)"); !marked)
        return marked.error();
    {
        auto lock = m_database.lock();
        m_database.begin_bulk_writes();
    }
    auto imported = import_entries(references, import, stopped);
    if (imported && !preambles.empty())
        if (auto linked = link_preambles(preambles, *imported, import); !linked)
            imported = linked.error();
    {
        auto lock = m_database.lock(); // Statements are finalised on the connection other requests use.
        import.prepared.clear();
        m_database.end_bulk_writes();
    }
    if (!imported && stopped && stopped())
        return imported; // The erase that stopped it removes what it wrote, with everything else.
    if (!imported) {
        if (auto removed = roll_back_import(import.id); !removed)
            return Error { imported.error().text + "; what was written stays until the engine starts again" };
        return imported.error();
    }
    if (auto done = mark("DELETE FROM import_merges WHERE import_id = ?1"); !done)
        return done.error();
    if (auto done = mark("DELETE FROM pending_imports WHERE import_id = ?1"); !done)
        return done.error();
    return imported;
}

Result<std::vector<ImportedReference>> ReferenceStore::import_entries(
    std::vector<ParsedReference> const& references, Import& import, std::function<bool()> const& stopped)
{
    std::vector<ImportedReference> imported;
    imported.reserve(references.size());
    std::unordered_set<std::string> added; // Papers this file brought, which its repeats then find.
    for (std::size_t index = 0; index < references.size();) {
        auto lock = m_database.lock();
        if (stopped && stopped())
            return Error { erased_meanwhile, ErrorKind::Conflict };
        auto transaction = Database::Transaction::begin(m_database);
        if (!transaction)
            return transaction.error();
        std::optional<Statement> unused;
        auto preparing = prepare(&import, unused,
            std::string("SELECT ") + paper_columns
                + " FROM papers p WHERE p.entry_hash = ?1 AND p.entry_type = ?2 AND p.entry_key = ?3 AND "
                  "p.entry_fields = ?4 AND p.in_library = 1 ORDER BY p.seq LIMIT 1");
        if (!preparing)
            return preparing.error();
        auto* same_entry = *preparing;
        // An export writes each entry under the paper's key (or an alias) with the fields the paper keeps.
        auto written_back = prepare(&import, unused,
            std::string("SELECT ") + paper_columns
                + " FROM papers p WHERE (p.citekey = ?1 OR p.paper_id = (SELECT paper_id FROM paper_aliases WHERE "
                  "alias = ?1)) AND p.entry_type = ?2 AND p.entry_fields = ?3 AND p.in_library = 1");
        if (!written_back)
            return written_back.error();
        auto const started = std::chrono::steady_clock::now();
        auto const batch_open = [&] {
            auto const held = std::chrono::steady_clock::now() - started;
            return held < import_batch || (held < longest_import_batch && !m_database.others_waiting());
        };
        for (; index < references.size() && batch_open(); ++index) {
            auto const& parsed = references[index];
            std::optional<Reference> existing;
            auto const fields = parsed.type.empty() ? std::string() : fields_json(parsed.fields);
            if (!parsed.type.empty()) {
                for (auto* select : { same_entry, *written_back }) {
                    select->reset();
                    if (select == same_entry) {
                        select->bind(1, entry_hash(parsed.type, parsed.key, fields)).bind(2, parsed.type);
                        select->bind(3, parsed.key).bind(4, fields);
                    } else {
                        select->bind(1, parsed.key).bind(2, parsed.type).bind(3, fields);
                    }
                    auto found = read_first(*select, read_paper);
                    if (!found)
                        return found.error();
                    if ((existing = std::move(*found)))
                        break;
                }
            }
            bool merged = false;
            if (!existing) {
                auto found = duplicate_locked(identity_of(parsed), &import);
                if (!found)
                    return found.error();
                existing = std::move(*found);
                if (existing) {
                    auto gained = merge(*existing, parsed, import);
                    if (!gained)
                        return gained.error();
                    merged = *gained;
                }
            }
            if (existing) {
                bool const in_file = added.contains(existing->paper_id);
                imported.push_back({ existing->paper_id, existing->citekey, existing->title, true, merged, in_file });
                continue;
            }
            auto paper = insert(to_new_reference(parsed), &import, &fields);
            if (!paper)
                return paper.error();
            imported.push_back({ paper->paper_id, paper->citekey, paper->title, false, false });
            added.insert(paper->paper_id);
            if (!parsed.aliases.empty()) {
                auto gained = merge(*paper, ParsedReference { .aliases = parsed.aliases }, import);
                if (!gained)
                    return gained.error();
            }
        }
        for (auto& [sql, statement] : import.prepared) // None may still be reading when the batch commits.
            statement.reset();
        if (auto committed = transaction->commit(); !committed)
            return committed.error();
    }
    return imported;
}

Result<void> ReferenceStore::roll_back_import(std::string const& import_id, std::function<bool()> const& stopped)
{
    {
        auto lock = m_database.lock();
        auto transaction = Database::Transaction::begin(m_database);
        if (!transaction)
            return transaction.error();
        if (auto undone = undo_merges(import_id); !undone)
            return undone;
        if (auto committed = transaction->commit(); !committed)
            return committed;
    }
    while (!(stopped && stopped())) {
        auto lock = m_database.lock();
        auto transaction = Database::Transaction::begin(m_database);
        if (!transaction)
            return transaction.error();
        auto select = m_database.prepare(
            "SELECT json_group_array(paper_id) FROM (SELECT p.paper_id FROM papers p WHERE p.import_id = ?1 "
            "AND NOT EXISTS (SELECT 1 FROM user_annotations a WHERE a.paper_id = p.paper_id) "
            "AND NOT EXISTS (SELECT 1 FROM manuscript_papers m WHERE m.paper_id = p.paper_id) "
            "AND NOT EXISTS (SELECT 1 FROM review_papers r WHERE r.paper_id = p.paper_id) "
            "AND NOT EXISTS (SELECT 1 FROM paper_files f WHERE f.paper_id = p.paper_id) LIMIT ?2)");
        if (!select)
            return select.error();
        select->bind(1, import_id).bind(2, static_cast<std::int64_t>(rollback_batch));
        auto batch = read_first(*select, [](Statement const& row) { return row.text(0); });
        if (!batch)
            return batch.error();
        if (**batch != "[]") {
            if (auto erased = erase_papers(m_database, "SELECT value FROM json_each(?1)", **batch); !erased)
                return erased;
            if (auto committed = transaction->commit(); !committed)
                return committed;
            m_database.keep_log_within(rollback_log);
            continue;
        }
        // Only papers the user touched are left: they stay, no longer the import's, with their keys and preambles.
        for (auto const* sql : { "UPDATE papers SET import_id = NULL WHERE import_id = ?1",
                 "UPDATE paper_aliases SET import_id = NULL WHERE import_id = ?1",
                 "UPDATE paper_preambles SET import_id = NULL WHERE import_id = ?1",
                 "DELETE FROM pending_imports WHERE import_id = ?1" }) {
            auto statement = m_database.prepare(sql);
            if (!statement)
                return statement.error();
            if (auto done = statement->bind(1, import_id).execute(); !done)
                return done;
        }
        return transaction->commit();
    }
    return {};
}

Result<bool> ReferenceStore::merge(Reference const& found, ParsedReference const& parsed, Import& import)
{
    std::optional<Statement> unused;
    auto selecting = prepare(&import, unused,
        std::string("SELECT ") + paper_columns
            + ", p.entry_type, p.entry_key, p.entry_fields, p.import_id FROM papers p WHERE p.paper_id = ?1");
    if (!selecting)
        return selecting.error();
    auto* select = *selecting;
    select->bind(1, found.paper_id);
    if (!select->step())
        return Error { "the paper to merge into is gone" };
    auto const paper = read_paper(*select);
    auto type = select->optional_text(16).value_or("");
    auto key = select->optional_text(17).value_or("");
    auto fields = fields_from_json(select->optional_text(18).value_or("[]"));
    bool const ours = select->optional_text(19) == import.id;
    select->reset();

    // Fields: the paper's own first, then what only the entry has.
    bool changed = false;
    if (type.empty() && !parsed.type.empty()) {
        type = parsed.type;
        key = parsed.key;
        changed = true;
    }
    for (auto const& field : parsed.fields)
        if (!field_value(fields, field.name) && !held_in_columns(field.name, paper)) {
            fields.push_back(field);
            changed = true;
        }
    auto next = paper;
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
    fill(next.doi, parsed.doi ? normalise_doi(*parsed.doi) : std::nullopt);
    fill(next.abstract, parsed.abstract);
    fill(next.open_access_url, web_url(parsed.url));

    // Keys: each one the library does not know yet names this paper too.
    std::vector<std::string> aliases;
    std::vector<std::string> keys { parsed.key };
    keys.insert(keys.end(), parsed.aliases.begin(), parsed.aliases.end());
    for (auto const& alias : keys) {
        if (!usable_key(alias) || alias == paper.citekey || std::ranges::find(aliases, alias) != aliases.end())
            continue;
        auto taken = citekey_taken(alias, &import);
        if (!taken)
            return taken.error();
        if (!*taken)
            aliases.push_back(alias);
    }
    if (!changed && aliases.empty())
        return false;

    if (!ours) { // Put back if this import is rolled back.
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
        statement->bind(1, paper.paper_id).bind(2, next.title).bind(3, normalised_title(next.title));
        statement->bind(4, nlohmann::json(next.authors).dump());
        if (next.year)
            statement->bind(5, static_cast<std::int64_t>(*next.year));
        else
            statement->bind_null(5);
        statement->bind_optional(6, next.venue).bind_optional(7, next.doi).bind_optional(8, next.abstract);
        statement->bind_optional(9, next.open_access_url);
        if (type.empty())
            statement->bind_null(10).bind_null(11).bind_null(12).bind_null(13);
        else
            statement->bind(10, type).bind(11, key).bind(12, fields_text).bind(13, entry_hash(type, key, fields_text));
        if (auto done = statement->execute(); !done)
            return done.error();
    }
    if (auto refreshed = refresh_search_row(paper.paper_id, &import); !refreshed)
        return refreshed.error();
    return true;
}

Result<void> ReferenceStore::refresh_search_row(std::string_view paper_id, Import* import)
{
    std::optional<Statement> local;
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

Result<void> ReferenceStore::link_preambles(
    std::vector<std::string> const& preambles, std::vector<ImportedReference> const& imported, Import& import)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    auto keep = m_database.prepare("INSERT INTO bib_preambles (text) VALUES (?1) ON CONFLICT (text) DO UPDATE SET "
                                   "text = excluded.text RETURNING seq");
    auto link = m_database.prepare(
        "INSERT OR IGNORE INTO paper_preambles (paper_id, preamble_seq, import_id) VALUES (?1, ?2, ?3)");
    if (!keep || !link)
        return !keep ? keep.error() : link.error();
    std::set<std::string> papers; // The papers the file brought something to.
    for (auto const& entry : imported)
        if (!entry.duplicate || entry.merged)
            papers.insert(entry.paper_id);
    for (auto const& preamble : preambles) {
        keep->reset();
        keep->bind(1, preamble);
        auto seq = read_first(*keep, [](Statement const& row) { return row.integer(0); });
        if (!seq || !*seq)
            return !seq ? seq.error() : Error { "cannot keep a @preamble" };
        keep->reset();
        for (auto const& paper_id : papers) {
            link->reset();
            link->bind(1, paper_id).bind(2, **seq).bind(3, import.id);
            if (auto done = link->execute(); !done)
                return done;
        }
    }
    return transaction->commit();
}

Result<void> ReferenceStore::undo_merges(std::string const& import_id)
{
    auto restore = m_database.prepare(
        "UPDATE papers SET title = json_extract(m.previous, '$.title'), title_key = json_extract(m.previous, "
        "'$.title_key'), authors = json_extract(m.previous, '$.authors'), year = json_extract(m.previous, '$.year'), "
        "venue = json_extract(m.previous, '$.venue'), doi = json_extract(m.previous, '$.doi'), abstract = "
        "json_extract(m.previous, '$.abstract'), open_access_url = json_extract(m.previous, '$.open_access_url'), "
        "entry_type = json_extract(m.previous, '$.entry_type'), entry_key = json_extract(m.previous, '$.entry_key'), "
        "entry_fields = json_extract(m.previous, '$.entry_fields'), entry_hash = json_extract(m.previous, "
        "'$.entry_hash') FROM import_merges m WHERE m.import_id = ?1 AND papers.paper_id = m.paper_id");
    if (!restore)
        return restore.error();
    restore->bind(1, import_id);
    if (auto done = restore->execute(); !done)
        return done;
    // Papers the import made keep theirs until they go with their papers, or stay with a paper the user touched.
    for (auto const* sql :
        { "DELETE FROM paper_aliases WHERE import_id = ?1 AND paper_id NOT IN (SELECT paper_id FROM papers WHERE "
          "import_id = ?1)",
            "DELETE FROM paper_preambles WHERE import_id = ?1 AND paper_id NOT IN (SELECT paper_id FROM papers WHERE "
            "import_id = ?1)" }) {
        auto remove = m_database.prepare(sql);
        if (!remove)
            return remove.error();
        remove->bind(1, import_id);
        if (auto done = remove->execute(); !done)
            return done;
    }
    auto merged = m_database.prepare("SELECT paper_id FROM import_merges WHERE import_id = ?1");
    if (!merged)
        return merged.error();
    merged->bind(1, import_id);
    auto touched = read_rows(*merged, [](Statement const& row) { return row.text(0); });
    if (!touched)
        return touched.error();
    for (auto const& paper_id : *touched)
        if (auto refreshed = refresh_search_row(paper_id); !refreshed)
            return refreshed;
    auto forget = m_database.prepare("DELETE FROM import_merges WHERE import_id = ?1");
    if (!forget)
        return forget.error();
    forget->bind(1, import_id);
    return forget->execute();
}

Result<std::vector<std::string>> ReferenceStore::unfinished_imports()
{
    auto reading = m_database.read();
    auto select = m_database.prepare("SELECT import_id FROM pending_imports ORDER BY import_id");
    if (!select)
        return select.error();
    return read_rows(*select, [](Statement const& row) { return row.text(0); });
}

Result<void> erase_paper_rows(Database& database, std::string_view paper_id)
{
    return erase_papers(database, "SELECT ?1", paper_id);
}

Result<void> ReferenceStore::remove(std::string_view paper_id)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    if (auto erased = erase_paper_rows(m_database, paper_id); !erased)
        return erased;
    return transaction->commit();
}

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
        std::set<std::string> seen;
        for (auto const& id : *paper_ids) {
            if (!seen.insert(id).second)
                continue;
            in_library->reset();
            in_library->bind(1, id);
            auto listed = has_row(*in_library);
            if (!listed)
                return listed.error();
            if (!*listed)
                continue;
            auto paper = find_locked(id);
            if (!paper)
                return paper.error();
            if (*paper)
                papers.push_back(std::move(**paper));
        }
    }
    std::ranges::sort(papers, {}, &Reference::citekey);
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
            auto rows = read_rows(*all, [&](Statement const& row) { return std::pair(row.text(2), entry(row)); });
            if (!rows)
                return rows.error();
            for (auto& [paper_id, kept] : *rows)
                entries.emplace(std::move(paper_id), std::move(kept));
        } else {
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
        BibtexRecord record { std::move(paper.citekey), std::move(paper.title), std::move(paper.authors), paper.year,
            std::move(paper.venue), std::move(paper.doi), std::move(paper.open_access_url), std::move(paper.abstract),
            {}, {}, {}, paper.paper_id };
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

Result<std::vector<std::string>> ReferenceStore::preambles(std::vector<std::string> const& paper_ids)
{
    auto reading = m_database.read(Database::ReadLength::Long);
    auto select = m_database.prepare("SELECT b.text FROM bib_preambles b WHERE b.seq IN (SELECT preamble_seq FROM "
                                     "paper_preambles WHERE paper_id IN (SELECT value FROM json_each(?1))) ORDER BY b.seq");
    if (!select)
        return select.error();
    select->bind(1, nlohmann::json(paper_ids).dump());
    return read_rows(*select, [](Statement const& row) { return row.text(0); });
}

Result<std::vector<std::string>> ReferenceStore::aliases(std::string_view paper_id)
{
    auto reading = m_database.read();
    auto select = m_database.prepare("SELECT alias FROM paper_aliases WHERE paper_id = ?1 ORDER BY rowid");
    if (!select)
        return select.error();
    select->bind(1, paper_id);
    return read_rows(*select, [](Statement const& row) { return row.text(0); });
}

Result<std::vector<SearchHit>> ReferenceStore::search(std::string_view text, int top_k)
{
    auto const query = full_text_query(text);
    if (query.empty())
        return std::vector<SearchHit>();
    auto hits = [&]() -> Result<std::vector<SearchHit>> {
        auto reading = m_database.read(Database::ReadLength::Long);
        // Ranked in the index alone (it holds library papers only), then the few best joined to their records:
        // the sort holds two numbers per match, and no match but the best is looked up.
        auto select = m_database.prepare(std::string("SELECT ") + paper_columns
            + ", ranked.rank FROM (SELECT rowid AS seq, bm25(paper_search) AS rank FROM paper_search "
              "WHERE paper_search MATCH ?1 ORDER BY rank, rowid LIMIT ?2) ranked "
              "JOIN papers p ON p.seq = ranked.seq WHERE p.in_library = 1 ORDER BY ranked.rank, ranked.seq");
        if (!select)
            return select.error();
        select->bind(1, query).bind(2, static_cast<std::int64_t>(top_k));
        // Each score is its bm25 rank until scaled below.
        return read_rows(*select, [](Statement const& row) { return SearchHit { read_paper(row), row.real(16) }; });
    }();
    if (!hits)
        return hits.error();
    // bm25() is negative, lower is better: the first rank is the best.
    auto const best = hits->empty() ? 0.0 : hits->front().score;
    for (auto& hit : *hits)
        hit.score = best < 0 ? hit.score / best : 1.0;
    // The hits' files in one query rather than one each: most papers of a large library have none.
    std::vector<std::string> ids;
    for (auto const& hit : *hits)
        ids.push_back(hit.paper.paper_id);
    auto paths = [&]() -> Result<std::vector<std::pair<std::string, std::string>>> {
        auto reading = m_database.read();
        auto select = m_database.prepare(
            "SELECT paper_id, path FROM paper_files WHERE paper_id IN (SELECT value FROM json_each(?1))");
        if (!select)
            return select.error();
        select->bind(1, nlohmann::json(ids).dump());
        return read_rows(*select, [](Statement const& row) { return std::pair(row.text(0), row.text(1)); });
    }();
    if (!paths)
        return paths.error();
    for (auto const& [paper_id, path] : *paths)
        for (auto& hit : *hits)
            if (hit.paper.paper_id == paper_id && !hit.paper.pdf_stored)
                hit.paper.pdf_stored = file_exists(path);
    return hits;
}

namespace {

// Pages that say what a paper is about: its abstract, introduction and conclusion, in the languages the library's
// papers are written in.
constexpr char const* outline_words = "abstract introduction conclusion conclusions summary 摘要 引言 绪论 結論 结论 "
                                      "总结 要旨 概要 はじめに まとめ 초록 서론 결론";

// A question about the paper on screen as a whole ("this paper", "this document", 本文, この論文) rather than about
// words it holds.
bool asks_about_the_paper(std::string_view claim)
{
    auto const lower = fold_case(claim);
    for (auto const* phrase : { "this paper", "this document", "this article", "this study", "this work",
             "this thesis", "this pdf", "this report", "this manuscript", "this submission", "the paper",
             "the document", "the authors", "本文", "该论文", "这篇", "本論文", "この論文", "本研究", "この文書",
             "이 논문" })
        if (lower.find(phrase) != std::string::npos)
            return true;
    return false;
}

}

Result<std::vector<EvidencePassage>> ReferenceStore::find_evidence(std::string_view claim, int top_k,
    std::optional<std::vector<std::string>> const& paper_ids, std::vector<std::string> const& also_paper_ids)
{
    auto const words = full_text_words(claim);
    auto const query = full_text_query(claim);
    bool const about_shown = !also_paper_ids.empty() && asks_about_the_paper(claim);
    if (query.empty() && !about_shown)
        return std::vector<EvidencePassage>();
    auto const shown = nlohmann::json(also_paper_ids).dump();
    std::vector<std::pair<EvidencePassage, double>> ranked; // Each passage with its bm25 rank; 0 for an outline page.
    std::vector<std::vector<std::string>> matched_by; // The words each passage's window is centred on.
    std::vector<std::vector<TextBox>> page_lines; // Of each passage's page.
    std::set<std::tuple<std::string, int, std::string>> taken; // The passages so far, by file, page and text.
    auto const take = [&](std::pair<EvidencePassage, double> row, std::vector<std::string> const& centre) {
        auto const& passage = row.first;
        if (static_cast<int>(ranked.size()) >= top_k
            || !taken.insert({ passage.file_id, passage.page_no, passage.text }).second)
            return;
        ranked.push_back(std::move(row));
        matched_by.push_back(centre);
    };
    {
        auto reading = m_database.read(Database::ReadLength::Long);
        // The best passages among the papers `filter` admits (?3 a list of ids, ?4 the shown papers').
        auto const best = [&](std::string const& filter, std::optional<std::string> const& ids)
            -> Result<std::vector<std::pair<EvidencePassage, double>>> {
            auto select = m_database.prepare(
                // Ranked on the bare ids first, as in `search`; the passages' text is read for the best only.
                "SELECT t.text, ranked.paper_id, t.file_id, ranked.page, ranked.rank, p.title, p.citekey "
                "FROM (SELECT paper_text.rowid AS id, bm25(paper_text) AS rank, paper_text.paper_id AS "
                "paper_id, paper_text.page AS page FROM paper_text JOIN papers p ON p.paper_id = "
                "paper_text.paper_id WHERE paper_text MATCH ?1 AND ("
                + filter
                + ") ORDER BY rank, paper_text.paper_id, paper_text.page LIMIT ?2) ranked "
                  "JOIN paper_text t ON t.rowid = ranked.id JOIN papers p ON p.paper_id = ranked.paper_id "
                  "ORDER BY ranked.rank, ranked.paper_id, ranked.page");
            if (!select)
                return select.error();
            select->bind(1, query).bind(2, static_cast<std::int64_t>(top_k));
            if (!also_paper_ids.empty())
                select->bind(4, shown);
            if (ids)
                select->bind(3, *ids);
            return read_rows(*select, [](Statement const& row) {
                return std::pair(EvidencePassage { .text = row.text(0),
                                     .matched_text = {},
                                     .citekey = row.text(6),
                                     .title = row.text(5),
                                     .page_no = static_cast<int>(row.integer(3)),
                                     .paper_id = row.text(1),
                                     .file_id = row.text(2),
                                     .confidence = 1 },
                    row.real(4));
            });
        };
        auto const among = paper_ids ? std::optional(nlohmann::json(*paper_ids).dump()) : std::nullopt;
        auto const library = std::string(paper_ids ? "p.paper_id IN (SELECT value FROM json_each(?3))" : "p.in_library = 1");
        if (also_paper_ids.empty()) {
            if (auto rows = best(library, among); !rows)
                return rows.error();
            else
                for (auto& row : *rows)
                    take(std::move(row), words);
        } else {
            // The paper on screen first: for a question about it as a whole, the pages that say what it is about;
            // then its passages that match; the rest of the library after them, where it adds.
            if (about_shown) {
                auto outline = m_database.prepare(
                    "SELECT t.text, t.paper_id, t.file_id, t.page, p.title, p.citekey, "
                    "t.rowid IN (SELECT rowid FROM paper_text WHERE paper_text MATCH ?2) "
                    "FROM paper_text t JOIN papers p ON p.paper_id = t.paper_id "
                    "WHERE t.paper_id IN (SELECT value FROM json_each(?1)) ORDER BY t.paper_id, t.file_id, t.page, t.rowid");
                if (!outline)
                    return outline.error();
                outline->bind(1, shown).bind(2, full_text_query(outline_words));
                auto pages = read_rows(*outline, [](Statement const& row) {
                    return std::pair(EvidencePassage { .text = row.text(0),
                                         .matched_text = {},
                                         .citekey = row.text(5),
                                         .title = row.text(4),
                                         .page_no = static_cast<int>(row.integer(3)),
                                         .paper_id = row.text(1),
                                         .file_id = row.text(2),
                                         .confidence = 1 },
                        row.integer(6) != 0);
                });
                if (!pages)
                    return pages.error();
                // Per file: its first two outline passages (an abstract, an introduction) and its last (a
                // conclusion), else its first and last passages.
                auto const outline_centre = full_text_words(outline_words);
                for (std::size_t begin = 0; begin < pages->size();) {
                    auto end = begin;
                    while (end < pages->size() && (*pages)[end].first.file_id == (*pages)[begin].first.file_id)
                        ++end;
                    std::vector<std::size_t> marked;
                    for (auto at = begin; at < end; ++at)
                        if ((*pages)[at].second)
                            marked.push_back(at);
                    if (marked.size() > 2)
                        marked.erase(marked.begin() + 2, marked.end() - 1);
                    for (auto at : marked.empty() ? std::vector { begin, end - 1 } : marked)
                        take({ (*pages)[at].first, 0.0 }, outline_centre);
                    begin = end;
                }
            }
            if (!query.empty()) {
                auto own = best("p.paper_id IN (SELECT value FROM json_each(?4))", std::nullopt);
                if (!own)
                    return own.error();
                for (auto& row : *own)
                    take(std::move(row), words);
                if (!paper_ids || !paper_ids->empty()) {
                    auto rest = best("(" + library + ") AND p.paper_id NOT IN (SELECT value FROM json_each(?4))", among);
                    if (!rest)
                        return rest.error();
                    for (auto& row : *rest)
                        take(std::move(row), words);
                }
            }
        }
        auto lines = m_database.prepare("SELECT lines FROM page_lines WHERE file_id = ?1 AND page = ?2");
        if (!lines)
            return lines.error();
        for (auto const& [passage, rank] : ranked) {
            lines->reset();
            lines->bind(1, passage.file_id).bind(2, static_cast<std::int64_t>(passage.page_no));
            auto boxes = read_first(*lines, [](Statement const& row) { return text_boxes_from_json(row.text(0)); });
            if (!boxes)
                return boxes.error();
            page_lines.push_back(std::move(*boxes).value_or(std::vector<TextBox>()));
        }
    }
    // bm25() is negative, lower is better: the best rank found is 1, the others relative to it; an outline page of
    // the paper on screen is taken as a full match.
    double best_rank = 0;
    for (auto const& [passage, rank] : ranked)
        best_rank = std::min(best_rank, rank);
    std::vector<EvidencePassage> passages;
    for (std::size_t index = 0; index < ranked.size(); ++index) {
        auto& [passage, rank] = ranked[index];
        if (best_rank < 0 && rank < 0)
            passage.confidence = std::clamp(rank / best_rank, 1e-6, 1.0);
        passage.matched_text = matched_window(passage.text, matched_by[index]);
        passage.rects = lines_covering(passage.matched_text, page_lines[index]);
        passages.push_back(std::move(passage));
    }
    return passages;
}

Result<std::map<std::string, std::vector<PaperPassage>>> ReferenceStore::top_passages(
    std::vector<std::string> const& paper_ids, std::string_view text, int limit)
{
    std::map<std::string, std::vector<PaperPassage>> passages;
    auto const ids = nlohmann::json(paper_ids).dump();
    auto const take = [&](Statement& select) -> Result<void> {
        auto rows = read_rows(select, [](Statement const& row) {
            return std::pair(row.text(0), PaperPassage { row.text(1), static_cast<int>(row.integer(2)), row.text(3) });
        });
        if (!rows)
            return rows.error();
        for (auto& [paper_id, passage] : *rows)
            if (auto& found = passages[paper_id]; static_cast<int>(found.size()) < limit)
                found.push_back(std::move(passage));
        return {};
    };
    auto reading = m_database.read(Database::ReadLength::Long);
    if (auto const query = full_text_query(text); !query.empty()) {
        auto matching
            = m_database.prepare("SELECT paper_id, text, page, file_id FROM paper_text WHERE paper_text MATCH ?1 "
                                 "AND paper_id IN (SELECT value FROM json_each(?2)) ORDER BY bm25(paper_text), rowid");
        if (!matching)
            return matching.error();
        matching->bind(1, query).bind(2, ids);
        if (auto done = take(*matching); !done)
            return done.error();
    }
    std::vector<std::string> unmatched;
    for (auto const& id : paper_ids)
        if (!passages.contains(id))
            unmatched.push_back(id);
    if (!unmatched.empty()) {
        // One pass over the index for all of them: the paper column is not indexed.
        auto first = m_database.prepare("SELECT paper_id, text, page, file_id FROM paper_text "
                                        "WHERE paper_id IN (SELECT value FROM json_each(?1)) ORDER BY rowid");
        if (!first)
            return first.error();
        first->bind(1, nlohmann::json(unmatched).dump());
        if (auto done = take(*first); !done)
            return done.error();
    }
    return passages;
}

Result<Job> ReferenceStore::queue_indexing(
    std::string_view paper_id, std::string const& path, std::string const& sha256)
{
    auto job_id = new_engine_id("j_");
    if (!job_id)
        return job_id.error();
    auto file_id = new_engine_id("f_");
    if (!file_id)
        return file_id.error();
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    auto file = m_database.prepare(
        "INSERT INTO paper_files (file_id, paper_id, path, sha256, index_status) VALUES (?1, ?2, ?3, ?4, 'queued') "
        "ON CONFLICT (paper_id, path) DO UPDATE SET sha256 = excluded.sha256, index_status = 'queued'");
    if (!file)
        return file.error();
    file->bind(1, *file_id).bind(2, paper_id).bind(3, path).bind(4, sha256);
    if (auto done = file->execute(); !done)
        return done.error();
    auto status = m_database.prepare("UPDATE papers SET index_status = 'queued' WHERE paper_id = ?1");
    if (!status)
        return status.error();
    status->bind(1, paper_id);
    if (auto done = status->execute(); !done)
        return done.error();
    auto job
        = m_database.prepare(std::string("INSERT INTO jobs (job_id, kind, status, detail, paper_id, file_path) VALUES "
                                         "(?1, 'paper', 'queued', 'Waiting to index', ?2, ?3) RETURNING ")
            + job_columns);
    if (!job)
        return job.error();
    job->bind(1, *job_id).bind(2, paper_id).bind(3, path);
    auto queued = read_first(*job, read_job);
    if (!queued)
        return queued.error();
    if (!*queued)
        return Error { "cannot queue the indexing: no job was written" };
    if (auto done = job->execute(); !done)
        return done.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return std::move(**queued);
}

Result<std::optional<Job>> ReferenceStore::job(std::string_view job_id)
{
    auto reading = m_database.read();
    auto select = m_database.prepare(std::string("SELECT ") + job_columns
        + ", (SELECT text_status FROM papers p WHERE p.paper_id = jobs.paper_id) FROM jobs WHERE job_id = ?1");
    if (!select)
        return select.error();
    select->bind(1, job_id);
    return read_first(*select, [](Statement const& row) {
        auto job = read_job(row);
        job.text_status = row.optional_text(10);
        return job;
    });
}

Result<std::vector<std::string>> ReferenceStore::unfinished_jobs()
{
    auto reading = m_database.read();
    auto select = m_database.prepare("SELECT job_id FROM jobs WHERE status IN ('queued', 'running') ORDER BY seq");
    if (!select)
        return select.error();
    return read_rows(*select, [](Statement const& row) { return row.text(0); });
}

Result<void> ReferenceStore::update_job(
    std::string_view job_id, std::string_view status, std::optional<std::string> const& detail)
{
    auto lock = m_database.lock();
    auto update = m_database.prepare(
        "UPDATE jobs SET status = ?2, detail = ?3, finished_at = CASE WHEN ?2 IN ('completed', 'failed', "
        "'cancelled') THEN strftime('%Y-%m-%d %H:%M:%S', 'now') END WHERE job_id = ?1");
    if (!update)
        return update.error();
    update->bind(1, job_id).bind(2, status);
    update->bind_optional(3, detail);
    return update->execute();
}

Result<void> ReferenceStore::set_index_status(std::string_view paper_id, std::string_view path, std::string_view status)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    auto paper = m_database.prepare("UPDATE papers SET index_status = ?2 WHERE paper_id = ?1");
    if (!paper)
        return paper.error();
    paper->bind(1, paper_id).bind(2, status);
    if (auto done = paper->execute(); !done)
        return done.error();
    auto file = m_database.prepare("UPDATE paper_files SET index_status = ?3 WHERE paper_id = ?1 AND path = ?2");
    if (!file)
        return file.error();
    file->bind(1, paper_id).bind(2, path).bind(3, status);
    if (auto done = file->execute(); !done)
        return done.error();
    return transaction->commit();
}

Result<void> ReferenceStore::store_pages(std::string_view paper_id, std::string_view path,
    std::vector<PageText> const& pages, std::string_view pdf_title, PdfTextQuality quality)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    auto file = m_database.prepare("SELECT file_id FROM paper_files WHERE paper_id = ?1 AND path = ?2");
    if (!file)
        return file.error();
    file->bind(1, paper_id).bind(2, path);
    auto registered = read_first(*file, [](Statement const& row) { return row.text(0); });
    if (!registered)
        return registered.error();
    if (!*registered)
        return Error { "the file is no longer registered for this reference", ErrorKind::NotFound };
    auto const file_id = std::move(**registered);
    if (auto done = file->execute(); !done)
        return done.error();

    auto clear = m_database.prepare("DELETE FROM paper_text WHERE file_id = ?1");
    if (!clear)
        return clear.error();
    clear->bind(1, file_id);
    if (auto done = clear->execute(); !done)
        return done.error();
    auto clear_lines = m_database.prepare("DELETE FROM page_lines WHERE file_id = ?1");
    if (!clear_lines)
        return clear_lines.error();
    clear_lines->bind(1, file_id);
    if (auto done = clear_lines->execute(); !done)
        return done.error();
    auto insert = m_database.prepare("INSERT INTO paper_text (text, paper_id, file_id, page) VALUES (?1, ?2, ?3, ?4)");
    if (!insert)
        return insert.error();
    auto insert_lines = m_database.prepare("INSERT INTO page_lines (file_id, page, lines) VALUES (?1, ?2, ?3)");
    if (!insert_lines)
        return insert_lines.error();
    for (auto const& page : pages) {
        for (auto const& passage : split_passages(page.text)) {
            insert->reset();
            insert->bind(1, passage).bind(2, paper_id).bind(3, file_id).bind(4, static_cast<std::int64_t>(page.page));
            if (auto done = insert->execute(); !done)
                return done.error();
        }
        auto lines = nlohmann::json::array();
        for (auto const& line : page.lines)
            lines.push_back({ line.text, line.left, line.top, line.right, line.bottom });
        insert_lines->reset();
        insert_lines->bind(1, file_id).bind(2, static_cast<std::int64_t>(page.page)).bind(3, lines.dump());
        if (auto done = insert_lines->execute(); !done)
            return done.error();
    }

    auto count
        = m_database.prepare("UPDATE paper_files SET page_count = ?2, index_status = 'indexed' WHERE file_id = ?1");
    if (!count)
        return count.error();
    count->bind(1, file_id).bind(2, static_cast<std::int64_t>(pages.size()));
    if (auto done = count->execute(); !done)
        return done.error();
    auto const title = blank_to_empty(pdf_title);
    auto paper = m_database.prepare("UPDATE papers SET index_status = 'indexed', text_status = ?4, "
                                    "title = CASE WHEN title = '' THEN ?2 ELSE title END, "
                                    "title_key = CASE WHEN title = '' THEN ?3 ELSE title_key END WHERE paper_id = ?1");
    if (!paper)
        return paper.error();
    paper->bind(1, paper_id).bind(2, title).bind(3, normalised_title(title));
    if (quality == PdfTextQuality::Readable)
        paper->bind_null(4);
    else
        paper->bind(4, quality == PdfTextQuality::None ? "none" : "unreadable");
    if (auto done = paper->execute(); !done)
        return done.error();
    return transaction->commit();
}

}
