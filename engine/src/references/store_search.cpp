// Full-text queries: papers by their metadata, and passages of their indexed PDFs as evidence.
#include "references/store_rows.h"
#include "base/text.h"
#include "db/full_text_query.h"
#include "references/matched_window.h"
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

namespace fenk::engine {

using namespace reference_rows;

namespace {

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
        return read_rows(*select, [](Statement const& row) { return SearchHit { read_paper(row), row.real(paper_column_count) }; });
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

}
