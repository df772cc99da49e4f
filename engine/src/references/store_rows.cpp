// What the reference store's files share: a paper's row read and written, statements kept for an import, erasure.
#include "references/store_rows.h"
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace fenk::engine {

namespace reference_rows {

// Parsing without exceptions turns malformed text into a non-array, which gives an empty list.
// Items that are not strings are skipped.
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

// Reads columns 1 to 16 of paper_columns; column 0 is not read here. pdf_stored is always false,
// and callers set it after checking files.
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
        .in_library = row.integer(16) != 0,
    };
}

// The error_code overload makes a failed check return false instead of throwing.
bool file_exists(std::string const& path)
{
    std::error_code failure;
    return std::filesystem::is_regular_file(path, failure);
}

// A key is 1 to 200 characters long and contains none of the listed whitespace, brace, quote or
// other special characters.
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

// Each field becomes [name, value], or [name, value, "month macro"] when month_macro is set.
// Invalid UTF-8 is replaced rather than throwing.
std::string fields_json(std::vector<EntryField> const& fields)
{
    auto list = nlohmann::json::array();
    for (auto const& field : fields)
        list.push_back(field.month_macro ? nlohmann::json { field.name, field.value, "month macro" }
                                         : nlohmann::json { field.name, field.value });
    return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Items of the wrong shape are dropped. A third element other than "month macro" reads as false.
std::vector<EntryField> fields_from_json(std::string const& text)
{
    auto const parsed = nlohmann::json::parse(text, nullptr, false);
    std::vector<EntryField> fields;
    if (parsed.is_array())
        for (auto const& item : parsed)
            if (item.is_array() && (item.size() == 2 || item.size() == 3) && item[0].is_string() && item[1].is_string())
                fields.push_back({ item[0].get<std::string>(), item[1].get<std::string>(),
                    item.size() == 3 && item[2] == "month macro" });
    return fields;
}

// FNV-1a of the entry: an index key only, every match is compared in full.
std::string entry_hash(std::string_view type, std::string_view key, std::string_view fields)
{
    std::uint64_t hash = 14695981039346656037ull;
    // NUL separators keep the parts apart, so type "ab" with key "c" hashes differently from type
    // "a" with key "bc".
    for (auto const part : { type, std::string_view("\0", 1), key, std::string_view("\0", 1), fields })
        for (unsigned char c : part)
            hash = (hash ^ c) * 1099511628211ull;
    return std::to_string(hash);
}

// The authors as the metadata index holds them.
std::string search_authors(std::vector<std::string> const& authors)
{
    // Each author is followed by "; ", including the last: ["A","B"] gives "A; B; ".
    std::string text;
    for (auto const& author : authors)
        text += author + "; ";
    return text;
}

// Deletes every row of the papers that `papers` selects (SQL giving paper ids, with ?1).
Result<void> erase_papers(Database& database, std::string_view papers, std::string_view value)
{
    // papers is spliced as SQL into every statement, so any ?1 it contains binds to value.
    std::string const in = std::string("IN (") + std::string(papers) + ")";
    // Rows of dependent tables go before papers. paper_search and page_lines select through
    // papers.seq and paper_files, so they must run while those rows still exist.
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
        // A job's record names the stored copy; one still running finds nothing left to update.
        "DELETE FROM jobs WHERE kind = 'paper' AND paper_id " + in,
        "DELETE FROM papers WHERE paper_id " + in,
    };
    // Stops at the first failing statement and returns its error. Rows already deleted stay
    // deleted unless the caller's transaction is dropped.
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

// The statement for `sql`: prepared once per import and reset for each use, or, outside an import, into `local`.
Result<Statement*> ReferenceStore::prepare(Import* import, std::optional<Statement>& local, std::string const& sql)
{
    // Within an import, statements are cached by SQL text and reset before each reuse.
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
    // Outside an import, the statement lives in the caller's local and the returned pointer is
    // valid only while it does.
    local.emplace(std::move(*made));
    return &*local;
}

Result<void> erase_paper_rows(Database& database, std::string_view paper_id)
{
    // "SELECT ?1" makes every statement's filter IN (SELECT ?1), which matches just this paper.
    return reference_rows::erase_papers(database, "SELECT ?1", paper_id);
}

Result<void> ReferenceStore::remove(std::string_view paper_id)
{
    // Takes the database lock and opens a transaction. An erase error returns before commit, so
    // nothing is committed.
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    if (auto erased = erase_paper_rows(m_database, paper_id); !erased)
        return erased;
    return transaction->commit();
}

}
