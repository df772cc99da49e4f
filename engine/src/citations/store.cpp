#include "citations/store.h"
#include "db/full_text_query.h"
#include "references/reference_identity.h"
#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace fenk::engine {

namespace {

constexpr char const* work_columns
    = "c.citing_paper_id, c.position, c.openalex_id, c.doi, c.title, c.authors, c.year, c.venue, c.cited_by_count";

CitedWork read_work(Statement const& row)
{
    auto const year = row.optional_integer(6);
    std::vector<std::string> authors;
    if (auto const parsed = nlohmann::json::parse(row.text(5), nullptr, false); parsed.is_array())
        for (auto const& author : parsed)
            if (author.is_string())
                authors.push_back(author.get<std::string>());
    return CitedWork {
        .citing_paper_id = row.text(0),
        .openalex_id = row.optional_text(2),
        .doi = row.optional_text(3),
        .title = row.optional_text(4),
        .position = static_cast<int>(row.integer(1)),
        .authors = std::move(authors),
        .year = year ? std::optional<int>(static_cast<int>(*year)) : std::nullopt,
        .venue = row.optional_text(7),
        .cited_by_count = row.optional_integer(8),
    };
}

// Each row's first column (a paper id) with its second (a bm25 rank, negative, lower is better).
Result<std::unordered_map<std::string, double>> ranks_by_paper(Statement& select)
{
    auto rows = read_rows(select, [](Statement const& row) { return std::pair(row.text(0), row.real(1)); });
    if (!rows)
        return rows.error();
    return std::unordered_map<std::string, double>(rows->begin(), rows->end());
}

}

Result<std::vector<CitedWork>> CitationStore::cited_works(std::string_view paper_id)
{
    auto reading = m_database.read();
    auto select = m_database.prepare(
        std::string("SELECT ") + work_columns + " FROM cited_works c WHERE c.citing_paper_id = ?1 ORDER BY c.position");
    if (!select)
        return select.error();
    select->bind(1, paper_id);
    return read_rows(*select, read_work);
}

Result<void> CitationStore::store_cited_works(std::string_view paper_id, std::vector<CitedWork> const& works,
    bool complete, std::optional<std::string> const& openalex_id)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    if (complete) {
        auto clear = m_database.prepare("DELETE FROM cited_works WHERE citing_paper_id = ?1");
        if (!clear)
            return clear.error();
        clear->bind(1, paper_id);
        if (auto done = clear->execute(); !done)
            return done;
    }
    auto insert = m_database.prepare(
        "INSERT OR REPLACE INTO cited_works (citing_paper_id, position, openalex_id, doi, title, authors, year, venue, "
        "cited_by_count) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    if (!insert)
        return insert.error();
    for (auto const& work : works) {
        insert->reset();
        insert->bind(1, paper_id).bind(2, static_cast<std::int64_t>(work.position));
        insert->bind_optional(3, work.openalex_id);
        insert->bind_optional(4, work.doi);
        insert->bind_optional(5, work.title);
        insert->bind(6, nlohmann::json(work.authors).dump());
        insert->bind_optional(7, work.year ? std::optional<std::int64_t>(*work.year) : std::nullopt);
        insert->bind_optional(8, work.venue);
        insert->bind_optional(9, work.cited_by_count);
        if (auto done = insert->execute(); !done)
            return done;
    }
    if (openalex_id) {
        auto update = m_database.prepare(
            "UPDATE papers SET openalex_id = ?2 WHERE paper_id = ?1 AND (openalex_id IS NULL OR openalex_id = '')");
        if (!update)
            return update.error();
        update->bind(1, paper_id).bind(2, *openalex_id);
        if (auto done = update->execute(); !done)
            return done;
    }
    return transaction->commit();
}

Result<CitationScope> CitationStore::scope(std::optional<std::vector<std::string>> const& paper_ids)
{
    auto reading = m_database.read(Database::ReadLength::Long);
    CitationScope scope;
    auto works = m_database.prepare(std::string("SELECT ") + work_columns
        + ", p.title FROM cited_works c JOIN papers p ON p.paper_id = c.citing_paper_id WHERE p.in_library = 1"
        + (paper_ids ? " AND p.paper_id IN (SELECT value FROM json_each(?1))" : "") + " ORDER BY p.seq, c.position");
    if (!works)
        return works.error();
    if (paper_ids)
        works->bind(1, nlohmann::json(*paper_ids).dump());
    auto cited = read_rows(*works, [](Statement const& row) { return std::pair(read_work(row), row.text(9)); });
    if (!cited)
        return cited.error();
    for (auto& [work, citing_title] : *cited) {
        scope.citing_titles.emplace(work.citing_paper_id, std::move(citing_title));
        scope.works.push_back(std::move(work));
    }

    auto papers = m_database.prepare("SELECT paper_id, doi, title_key, year FROM papers WHERE in_library = 1");
    if (!papers)
        return papers.error();
    struct LibraryPaper {
        std::string paper_id;
        std::optional<std::string> doi;
        std::string title_key;
        std::optional<std::int64_t> year;
    };
    auto library = read_rows(*papers, [](Statement const& row) {
        return LibraryPaper { row.text(0), row.optional_text(1), row.text(2), row.optional_integer(3) };
    });
    if (!library)
        return library.error();
    for (auto& paper : *library) {
        scope.library.paper_ids.insert(std::move(paper.paper_id));
        if (paper.doi)
            scope.library.dois.insert(std::move(*paper.doi));
        if (!paper.title_key.empty())
            scope.library.titles.emplace(std::move(paper.title_key),
                paper.year ? std::optional<int>(static_cast<int>(*paper.year)) : std::nullopt);
    }
    return scope;
}

Result<std::vector<Suggestion>> CitationStore::suggest(
    std::vector<std::string> const& words, std::set<std::string> const& left_out, int top_k)
{
    std::string joined;
    for (auto const& word : words)
        joined += word + " ";
    auto const query = full_text_query(joined); // Quoted words only: the manuscript never reaches FTS5 as syntax.
    if (query.empty())
        return std::vector<Suggestion>();

    auto reading = m_database.read(Database::ReadLength::Long);
    // A paper's metadata and its best passage each give a bm25 rank; neither alone decides.
    auto metadata = m_database.prepare(
        "SELECT p.paper_id, bm25(paper_search) FROM paper_search JOIN papers p ON p.seq = paper_search.rowid "
        "WHERE paper_search MATCH ?1 AND p.in_library = 1");
    if (!metadata)
        return metadata.error();
    metadata->bind(1, query);
    auto metadata_ranks = ranks_by_paper(*metadata);
    if (!metadata_ranks)
        return metadata_ranks.error();
    auto text = m_database.prepare(
        "SELECT best.paper_id, MIN(best.rank) FROM (SELECT paper_text.paper_id AS paper_id, bm25(paper_text) AS rank "
        "FROM paper_text WHERE paper_text MATCH ?1 ORDER BY rank LIMIT 5000) best "
        "JOIN papers p ON p.paper_id = best.paper_id WHERE p.in_library = 1 GROUP BY best.paper_id");
    if (!text)
        return text.error();
    text->bind(1, query);
    auto text_ranks = ranks_by_paper(*text);
    if (!text_ranks)
        return text_ranks.error();

    std::unordered_map<std::string, double> scores;
    for (auto const* ranks : { &*metadata_ranks, &*text_ranks })
        for (auto const& [paper_id, rank] : *ranks)
            scores[paper_id] -= rank;
    // A paper is cited under its own key or under the key of an entry merged into it.
    auto paper = m_database.prepare("SELECT citekey, title, (SELECT json_group_array(alias) FROM paper_aliases WHERE "
                                    "paper_id = ?1) FROM papers WHERE paper_id = ?1");
    if (!paper)
        return paper.error();
    std::vector<Suggestion> suggestions;
    for (auto const& [paper_id, score] : scores) {
        paper->reset();
        paper->bind(1, paper_id);
        auto found = read_first(*paper, [](Statement const& row) {
            auto keys = nlohmann::json::parse(row.optional_text(2).value_or("[]"), nullptr, false);
            std::vector<std::string> aliases;
            for (auto const& key : keys.is_array() ? keys : nlohmann::json::array())
                if (key.is_string())
                    aliases.push_back(key.get<std::string>());
            return std::tuple(row.text(0), row.text(1), std::move(aliases));
        });
        if (!found)
            return found.error();
        if (!*found)
            continue;
        auto& [citekey, title, aliases] = **found;
        if (!left_out.contains(citekey)
            && std::ranges::none_of(aliases, [&](std::string const& alias) { return left_out.contains(alias); }))
            suggestions.push_back({ paper_id, std::move(citekey), std::move(title), score, {} });
    }
    std::ranges::sort(suggestions, [](Suggestion const& a, Suggestion const& b) {
        return a.score != b.score ? a.score > b.score : a.paper_id < b.paper_id;
    });
    if (suggestions.size() > static_cast<std::size_t>(top_k))
        suggestions.resize(static_cast<std::size_t>(top_k));

    // Which of the words each suggested paper holds, one word at a time.
    auto word_in_metadata = m_database.prepare(
        "SELECT p.paper_id FROM paper_search JOIN papers p ON p.seq = paper_search.rowid WHERE paper_search MATCH ?1");
    auto word_in_text = m_database.prepare("SELECT DISTINCT paper_id FROM paper_text WHERE paper_text MATCH ?1");
    if (!word_in_metadata)
        return word_in_metadata.error();
    if (!word_in_text)
        return word_in_text.error();
    for (auto const& word : words) {
        auto const word_query = full_text_query(word);
        if (word_query.empty())
            continue;
        std::set<std::string> holders;
        for (auto* select : { &*word_in_metadata, &*word_in_text }) {
            select->reset();
            select->bind(1, word_query);
            auto paper_ids = read_rows(*select, [](Statement const& row) { return row.text(0); });
            if (!paper_ids)
                return paper_ids.error();
            holders.insert(paper_ids->begin(), paper_ids->end());
        }
        for (auto& suggestion : suggestions)
            if (holders.contains(suggestion.paper_id))
                suggestion.matched_words.push_back(word);
    }
    return suggestions;
}

}
