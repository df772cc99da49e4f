#pragma once
// The peer reviews the user writes for other people's submissions, and the submissions' PDFs attached to them. An
// attached paper is a reference record kept out of the library (its list, export and searches), since a submission
// under review is confidential; it lives as long as a review holds it.
#include "base/result.h"
#include "db/database.h"
#include "records/record_table.h"
#include "references/store.h"
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

struct Review {
    std::string review_id;
    std::string title;
    std::optional<std::string> status;
    std::optional<std::string> venue_id;
    std::optional<std::string> venue_name;
    std::optional<std::string> due_date;
    std::optional<std::string> notes;
    std::string created_at;
    std::string updated_at;
};

// The reviews' table, for the store and its routes: notes are written by updates only.
RecordTable<Review> const& review_records();

struct ReviewPaper {
    std::string paper_id;
    std::optional<std::string> title; // Null while the paper has none (its PDF's own comes at indexing).
};

class ReviewStore {
public:
    ReviewStore(Database& database, ReferenceStore& references)
        : m_database(database)
        , m_references(references)
    {
    }

    // Newest first.
    Result<std::vector<Review>> list();
    Result<Review> create(RecordFields const&);
    // Nullopt for an unknown id.
    Result<std::optional<Review>> update(std::string_view review_id, RecordFields const& changes);
    // Removes the review, its links and the papers no other review holds; an unknown id is not an error.
    Result<void> remove(std::string_view review_id);

    // Newest first; nullopt for an unknown review.
    Result<std::optional<std::vector<ReviewPaper>>> papers(std::string_view review_id);
    // A new paper record for the review, titled `title`. Error: "review not found".
    Result<ReviewPaper> attach(std::string_view review_id, std::string const& title);
    // Removes the link, and the paper when no other review holds it; an absent link is not an error.
    Result<void> detach(std::string_view review_id, std::string_view paper_id);

private:
    Result<std::optional<Review>> find(std::string_view review_id);
    Result<bool> exists(std::string_view review_id);
    // Drops the link, then the paper's rows unless another review or the library still holds it.
    Result<void> unlink(std::string_view review_id, std::string_view paper_id);

    Database& m_database;
    ReferenceStore& m_references;
};

}
