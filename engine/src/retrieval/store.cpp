#include "retrieval/store.h"
#include "ids/engine_id.h"
#include <algorithm>
#include <nlohmann/json.hpp>

namespace fenk::engine {

CaseScore score_case(std::vector<std::string> const& expected, std::vector<std::string> const& found)
{
    CaseScore score;
    if (expected.empty())
        return score;
    std::size_t hits = 0;
    for (std::size_t rank = 0; rank < found.size(); ++rank) {
        if (std::ranges::find(expected, found[rank]) == expected.end())
            continue;
        if (hits++ == 0)
            score.reciprocal_rank = 1.0 / static_cast<double>(rank + 1);
    }
    score.recall_at_k = static_cast<double>(hits) / static_cast<double>(expected.size());
    return score;
}

static constexpr char const* case_columns = "case_id, query, expected_paper_ids, note, created_at, updated_at";

static EvaluationCase read_case(Statement const& row)
{
    std::vector<std::string> expected;
    auto const list = nlohmann::json::parse(row.text(2), nullptr, false);
    if (list.is_array())
        for (auto const& id : list)
            if (id.is_string())
                expected.push_back(id.get<std::string>());
    return { row.text(0), row.text(1), std::move(expected), row.optional_text(3), row.text(4), row.text(5) };
}

Result<std::pair<std::string, std::string>> RetrievalStore::add_feedback(RetrievalFeedback const& feedback)
{
    auto id = new_engine_id("fb_");
    if (!id)
        return id.error();
    auto lock = m_database.lock();
    auto insert = m_database.prepare("INSERT INTO retrieval_feedback (feedback_id, query, paper_id, file_id, page_no, "
                                     "helpful, note) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) RETURNING created_at");
    if (!insert)
        return insert.error();
    insert->bind(1, *id).bind(2, feedback.query).bind(3, feedback.paper_id);
    insert->bind_optional(4, feedback.file_id).bind_optional(5, feedback.page_no);
    insert->bind(6, std::int64_t { feedback.helpful ? 1 : 0 }).bind_optional(7, feedback.note);
    auto created = read_first(*insert, [](Statement const& row) { return row.text(0); });
    if (!created)
        return created.error();
    if (!*created)
        return Error { "cannot record the feedback: no row was written" };
    if (auto done = insert->execute(); !done)
        return done.error();
    return std::pair(std::move(*id), std::move(**created));
}

Result<std::optional<EvaluationCase>> RetrievalStore::save_case(std::optional<std::string> const& case_id,
    std::string const& query, std::vector<std::string> const& expected_paper_ids,
    std::optional<std::string> const& note)
{
    auto new_id = case_id ? Result<std::string>(*case_id) : new_engine_id("ec_");
    if (!new_id)
        return new_id.error();
    auto lock = m_database.lock();
    auto save = m_database.prepare(case_id
            ? std::string("UPDATE evaluation_cases SET query = ?2, expected_paper_ids = ?3, note = ?4, updated_at = "
                          "strftime('%Y-%m-%d %H:%M:%S', 'now') WHERE case_id = ?1 RETURNING ")
                + case_columns
            : std::string("INSERT INTO evaluation_cases (case_id, query, expected_paper_ids, note) VALUES (?1, ?2, ?3, "
                          "?4) RETURNING ")
                + case_columns);
    if (!save)
        return save.error();
    save->bind(1, *new_id).bind(2, query).bind(3, nlohmann::json(expected_paper_ids).dump()).bind_optional(4, note);
    auto saved = read_first(*save, read_case);
    if (!saved)
        return saved.error();
    if (auto done = save->execute(); !done)
        return done.error();
    return saved;
}

Result<std::vector<EvaluationCase>> RetrievalStore::cases(std::optional<std::vector<std::string>> const& case_ids)
{
    auto lock = m_database.lock();
    auto select
        = m_database.prepare(case_ids ? std::string("SELECT ") + case_columns
                    + " FROM evaluation_cases JOIN json_each(?1) ids ON ids.value = case_id ORDER BY ids.key"
                                      : std::string("SELECT ") + case_columns + " FROM evaluation_cases ORDER BY seq");
    if (!select)
        return select.error();
    if (case_ids)
        select->bind(1, nlohmann::json(*case_ids).dump());
    return read_rows(*select, read_case);
}

}
