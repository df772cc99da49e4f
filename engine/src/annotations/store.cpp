#include "annotations/store.h"
#include "base/text.h"
#include "ids/engine_id.h"
#include <algorithm>

namespace fenk::engine {

static constexpr char const* columns
    = "annotation_id, paper_id, page_no, rects, quoted_text, note_text, color, created_at, updated_at";

static Annotation read_row(Statement const& row)
{
    return Annotation {
        .annotation_id = row.text(0),
        .paper_id = row.text(1),
        .page_no = row.integer(2),
        .rects = nlohmann::json::parse(row.text(3), nullptr, false),
        .quoted_text = row.text(4),
        .note_text = row.text(5),
        .color = row.text(6),
        .created_at = row.text(7),
        .updated_at = row.text(8),
    };
}

Result<bool> AnnotationStore::paper_exists(std::string_view paper_id)
{
    auto select = m_database.prepare("SELECT 1 FROM papers WHERE paper_id = ?1");
    if (!select)
        return select.error();
    select->bind(1, paper_id);
    return has_row(*select);
}

Result<std::optional<Annotation>> AnnotationStore::find(std::string_view annotation_id)
{
    auto select
        = m_database.prepare(std::string("SELECT ") + columns + " FROM user_annotations WHERE annotation_id = ?1");
    if (!select)
        return select.error();
    select->bind(1, annotation_id);
    return read_first(*select, read_row);
}

Result<std::optional<std::vector<Annotation>>> AnnotationStore::for_paper(std::string_view paper_id)
{
    auto reading = m_database.read();
    auto exists = paper_exists(paper_id);
    if (!exists)
        return exists.error();
    if (!*exists)
        return std::optional<std::vector<Annotation>>();
    auto select = m_database.prepare(
        std::string("SELECT ") + columns + " FROM user_annotations WHERE paper_id = ?1 ORDER BY seq");
    if (!select)
        return select.error();
    select->bind(1, paper_id);
    auto annotations = read_rows(*select, read_row);
    if (!annotations)
        return annotations.error();
    return std::optional(std::move(*annotations));
}

Result<std::optional<Annotation>> AnnotationStore::create(std::string_view paper_id, NewAnnotation const& annotation)
{
    auto lock = m_database.lock();
    auto exists = paper_exists(paper_id);
    if (!exists)
        return exists.error();
    if (!*exists)
        return std::optional<Annotation>();
    auto id = new_engine_id("a_");
    if (!id)
        return id.error();
    auto insert = m_database.prepare("INSERT INTO user_annotations (annotation_id, paper_id, page_no, rects, "
                                     "quoted_text, note_text, color) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!insert)
        return insert.error();
    insert->bind(1, *id)
        .bind(2, paper_id)
        .bind(3, annotation.page_no)
        .bind(4, annotation.rects.dump())
        .bind(5, annotation.quoted_text)
        .bind(6, annotation.note_text)
        .bind(7, annotation.color);
    if (auto inserted = insert->execute(); !inserted)
        return inserted.error();
    auto created = find(*id);
    if (created && !*created)
        return Error { "cannot create the annotation: the new record is missing" };
    return created;
}

Result<std::optional<Annotation>> AnnotationStore::update(
    std::string_view annotation_id, AnnotationChanges const& changes)
{
    auto lock = m_database.lock();
    // COALESCE keeps a member that was not sent.
    auto update = m_database.prepare("UPDATE user_annotations SET note_text = COALESCE(?2, note_text), "
                                     "color = COALESCE(?3, color), "
                                     "updated_at = strftime('%Y-%m-%d %H:%M:%S', 'now') WHERE annotation_id = ?1");
    if (!update)
        return update.error();
    update->bind(1, annotation_id);
    changes.note_text ? update->bind(2, *changes.note_text) : update->bind_null(2);
    changes.color ? update->bind(3, *changes.color) : update->bind_null(3);
    if (auto updated = update->execute(); !updated)
        return updated.error();
    return find(annotation_id);
}

Result<void> AnnotationStore::remove(std::string_view annotation_id)
{
    auto lock = m_database.lock();
    auto remove = m_database.prepare("DELETE FROM user_annotations WHERE annotation_id = ?1");
    if (!remove)
        return remove.error();
    remove->bind(1, annotation_id);
    return remove->execute();
}

Result<std::vector<Annotation>> AnnotationStore::search(
    std::string_view query, std::optional<std::vector<std::string>> const& paper_ids)
{
    // Folded here rather than by SQLite's lower(), which only knows ASCII letters.
    auto found = [&] {
        auto reading = m_database.read(Database::ReadLength::Long);
        auto select = m_database.prepare(std::string("SELECT ") + columns + " FROM user_annotations ORDER BY seq");
        return select ? read_rows(*select, read_row) : Result<std::vector<Annotation>>(select.error());
    }();
    if (!found)
        return found;
    std::string const wanted = fold_case(query);
    std::erase_if(*found, [&](Annotation const& annotation) {
        if (paper_ids && std::ranges::find(*paper_ids, annotation.paper_id) == paper_ids->end())
            return true;
        return fold_case(annotation.quoted_text).find(wanted) == std::string::npos
            && fold_case(annotation.note_text).find(wanted) == std::string::npos;
    });
    return found;
}

}
