#include "reviews/store.h"
#include "ids/engine_id.h"
#include <utility>

namespace fenk::engine {

RecordTable<Review> const& review_records()
{
    static RecordTable<Review> const table("reviews", "review_id", "review", &Review::review_id,
        {
            { { "status" }, &Review::status },
            { { "venue_id" }, &Review::venue_id },
            { { "venue_name" }, &Review::venue_name },
            { { "due_date" }, &Review::due_date },
            { { "notes", RecordMember::SetBy::UpdateOnly }, &Review::notes },
        });
    return table;
}

Result<std::vector<Review>> ReviewStore::list() { return review_records().list(m_database); }

Result<std::optional<Review>> ReviewStore::find(std::string_view review_id)
{
    return review_records().find(m_database, review_id);
}

Result<bool> ReviewStore::exists(std::string_view review_id)
{
    auto found = find(review_id);
    if (!found)
        return found.error();
    return found->has_value();
}

Result<Review> ReviewStore::create(RecordFields const& review)
{
    auto id = new_engine_id("r_");
    if (!id)
        return id.error();
    auto lock = m_database.lock();
    return review_records().insert(m_database, *id, review);
}

Result<std::optional<Review>> ReviewStore::update(std::string_view review_id, RecordFields const& changes)
{
    auto lock = m_database.lock();
    return review_records().update(m_database, review_id, changes);
}

Result<void> ReviewStore::unlink(std::string_view review_id, std::string_view paper_id)
{
    auto linked = m_database.prepare("SELECT 1 FROM review_papers WHERE review_id = ?1 AND paper_id = ?2");
    if (!linked)
        return linked.error();
    linked->bind(1, review_id).bind(2, paper_id);
    auto is_linked = has_row(*linked);
    if (!is_linked)
        return is_linked.error();
    if (!*is_linked)
        return {}; // Not this review's paper: nothing to do.
    auto remove = m_database.prepare("DELETE FROM review_papers WHERE review_id = ?1 AND paper_id = ?2");
    if (!remove)
        return remove.error();
    remove->bind(1, review_id).bind(2, paper_id);
    if (auto removed = remove->execute(); !removed)
        return removed;
    auto held = m_database.prepare("SELECT (SELECT in_library FROM papers WHERE paper_id = ?1), "
                                   "EXISTS (SELECT 1 FROM review_papers WHERE paper_id = ?1)");
    if (!held)
        return held.error();
    held->bind(1, paper_id);
    auto kept = read_first(*held, [](Statement const& row) {
        auto const in_library = row.optional_integer(0) == 1;
        auto const other_review = row.integer(1) == 1;
        return in_library || other_review;
    });
    if (!kept)
        return kept.error();
    if (kept->value_or(true))
        return {};
    return erase_paper_rows(m_database, paper_id);
}

Result<void> ReviewStore::remove(std::string_view review_id)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    auto select = m_database.prepare("SELECT paper_id FROM review_papers WHERE review_id = ?1");
    if (!select)
        return select.error();
    select->bind(1, review_id);
    auto paper_ids = read_rows(*select, [](Statement const& row) { return row.text(0); });
    if (!paper_ids)
        return paper_ids.error();
    for (auto const& paper_id : *paper_ids)
        if (auto unlinked = unlink(review_id, paper_id); !unlinked)
            return unlinked;
    if (auto erased = review_records().erase_row(m_database, review_id); !erased)
        return erased;
    return transaction->commit();
}

Result<std::optional<std::vector<ReviewPaper>>> ReviewStore::papers(std::string_view review_id)
{
    auto reading = m_database.read();
    auto known = exists(review_id);
    if (!known)
        return known.error();
    if (!*known)
        return std::optional<std::vector<ReviewPaper>>();
    auto select = m_database.prepare("SELECT p.paper_id, p.title FROM review_papers r JOIN papers p ON p.paper_id = "
                                     "r.paper_id WHERE r.review_id = ?1 ORDER BY r.seq DESC");
    if (!select)
        return select.error();
    select->bind(1, review_id);
    auto papers = read_rows(*select, [](Statement const& row) {
        auto title = row.text(1);
        return ReviewPaper { row.text(0), title.empty() ? std::nullopt : std::optional(std::move(title)) };
    });
    if (!papers)
        return papers.error();
    return std::optional(std::move(*papers));
}

Result<ReviewPaper> ReviewStore::attach(std::string_view review_id, std::string const& title)
{
    {
        auto reading = m_database.read();
        auto known = exists(review_id);
        if (!known)
            return known.error();
        if (!*known)
            return Error { "review not found", ErrorKind::NotFound };
    }
    // The reference store takes the lock itself; a review removed meanwhile is checked again below.
    auto added = m_references.add({ .title = title, .in_library = false });
    if (!added)
        return added.error();
    auto const& paper = added->first;

    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    auto known = exists(review_id);
    if (!known)
        return known.error();
    if (!*known) {
        if (auto erased = erase_paper_rows(m_database, paper.paper_id); !erased)
            return erased.error();
        if (auto committed = transaction->commit(); !committed)
            return committed.error();
        return Error { "review not found", ErrorKind::NotFound };
    }
    auto link = m_database.prepare("INSERT INTO review_papers (review_id, paper_id) VALUES (?1, ?2)");
    if (!link)
        return link.error();
    link->bind(1, review_id).bind(2, paper.paper_id);
    if (auto linked = link->execute(); !linked)
        return linked.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return ReviewPaper { paper.paper_id, paper.title.empty() ? std::nullopt : std::optional(paper.title) };
}

Result<void> ReviewStore::detach(std::string_view review_id, std::string_view paper_id)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    if (auto unlinked = unlink(review_id, paper_id); !unlinked)
        return unlinked;
    return transaction->commit();
}

}
