#pragma once
// Retrieval feedback and the evaluation's cases in SQLite, and how a case is scored against a ranking.
#include "base/result.h"
#include "db/database.h"
#include <optional>
#include <string>
#include <vector>

namespace fenk::engine {

struct RetrievalFeedback {
    std::string query;
    std::string paper_id;
    std::optional<std::string> file_id;
    std::optional<std::int64_t> page_no;
    bool helpful = false;
    std::optional<std::string> note;
};

struct EvaluationCase {
    std::string case_id;
    std::string query;
    std::vector<std::string> expected_paper_ids;
    std::optional<std::string> note;
    std::string created_at;
    std::string updated_at;
};

struct CaseScore {
    double recall_at_k = 0; // Share of the expected papers among the found ones; 0 when none is expected.
    double reciprocal_rank = 0; // 1 / the rank of the first expected paper found, 0 when none is.
};

// `found` is the ranking cut at k.
CaseScore score_case(std::vector<std::string> const& expected, std::vector<std::string> const& found);

class RetrievalStore {
public:
    explicit RetrievalStore(Database& database)
        : m_database(database)
    {
    }

    // The new feedback's id and time.
    Result<std::pair<std::string, std::string>> add_feedback(RetrievalFeedback const&);
    // A new case without `case_id`, else that case replaced; nothing when no case has that id.
    Result<std::optional<EvaluationCase>> save_case(std::optional<std::string> const& case_id, std::string const& query,
        std::vector<std::string> const& expected_paper_ids, std::optional<std::string> const& note);
    // Every case, oldest first, or those of `case_ids` in that order.
    Result<std::vector<EvaluationCase>> cases(std::optional<std::vector<std::string>> const& case_ids = std::nullopt);

private:
    Database& m_database;
};

}
