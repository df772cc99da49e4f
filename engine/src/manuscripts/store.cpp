#include "manuscripts/store.h"
#include "ids/engine_id.h"
#include <filesystem>
#include <utility>

namespace fenk::engine {

static std::string folder_key(std::string_view root)
{
    std::error_code failure;
    auto const canonical = std::filesystem::canonical(std::filesystem::path(root), failure);
    if (!failure)
        return canonical.string();
    std::string text(root);
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    return text;
}

bool same_folder(std::string_view first, std::string_view second) { return folder_key(first) == folder_key(second); }

RecordTable<Manuscript> const& manuscript_records()
{
    using SetBy = RecordMember::SetBy;
    static RecordTable<Manuscript> const table("manuscripts", "manuscript_id", "manuscript", &Manuscript::manuscript_id,
        {
            { { "root", SetBy::CreateOrUpdate, RecordMember::Holds::Path }, &Manuscript::root },
            { { "status" }, &Manuscript::status },
            { { "venue_id", SetBy::UpdateOnly }, &Manuscript::venue_id },
            { { "venue_name", SetBy::UpdateOnly }, &Manuscript::venue_name },
            { { "deadline", SetBy::UpdateOnly }, &Manuscript::deadline },
            { { "deadline_source", SetBy::UpdateOnly }, &Manuscript::deadline_source },
            { { "deadline_source_url", SetBy::UpdateOnly }, &Manuscript::deadline_source_url },
        });
    return table;
}

Result<std::vector<Manuscript>> ManuscriptStore::list() { return manuscript_records().list(m_database); }

Result<std::optional<Manuscript>> ManuscriptStore::find(std::string_view manuscript_id)
{
    return manuscript_records().find(m_database, manuscript_id);
}

// Folders are compared on disk, not in SQL: a folder may have been created, moved behind a link or renamed in
// letter case since the record was written, so both sides are resolved now.
Result<std::optional<std::string>> ManuscriptStore::holder_of(std::string_view root, std::string_view except)
{
    auto select = m_database.prepare(
        "SELECT manuscript_id, root FROM manuscripts WHERE root IS NOT NULL AND root <> '' ORDER BY seq");
    if (!select)
        return select.error();
    auto rooted = read_rows(*select, [](Statement const& row) { return std::pair(row.text(0), row.text(1)); });
    if (!rooted)
        return rooted.error();
    auto const wanted = folder_key(root);
    for (auto& [id, folder] : *rooted)
        if (id != except && folder_key(folder) == wanted)
            return std::optional(std::move(id));
    return std::optional<std::string>();
}

Result<Manuscript> ManuscriptStore::create(RecordFields const& manuscript)
{
    auto lock = m_database.lock(); // Held from the folder check to the insert: two registrations make one record.
    if (auto const root = manuscript.member("root"); root && *root && !(*root)->empty()) {
        auto holder = holder_of(**root, {});
        if (!holder)
            return holder.error();
        if (*holder) {
            auto existing = find(**holder);
            if (!existing)
                return existing.error();
            if (*existing)
                return std::move(**existing);
        }
    }
    auto id = new_engine_id("m_");
    if (!id)
        return id.error();
    return manuscript_records().insert(m_database, *id, manuscript);
}

Result<std::optional<Manuscript>> ManuscriptStore::update(std::string_view manuscript_id, RecordFields const& changes)
{
    auto lock = m_database.lock();
    auto current = find(manuscript_id);
    if (!current || !*current)
        return current;
    if (auto const root = changes.member("root"); root && *root && !(*root)->empty()) {
        auto holder = holder_of(**root, manuscript_id);
        if (!holder)
            return holder.error();
        if (*holder)
            return Error { "another manuscript already uses this folder", ErrorKind::Conflict };
    }
    return manuscript_records().update(m_database, manuscript_id, changes);
}

Result<void> ManuscriptStore::remove(std::string_view manuscript_id)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    if (auto erased
        = manuscript_records().erase_row(m_database, manuscript_id, { "manuscript_papers", "manuscript_bib_keys" });
        !erased)
        return erased;
    return transaction->commit();
}

Result<void> ManuscriptStore::link_paper(std::string_view manuscript_id, std::string_view paper_id)
{
    auto lock = m_database.lock(); // Held from both checks to the insert, so a link never outlives its ends.
    auto manuscript = find(manuscript_id);
    if (!manuscript)
        return manuscript.error();
    if (!*manuscript)
        return Error { "manuscript not found", ErrorKind::NotFound };
    // A review's submission is confidential: it never becomes a manuscript's reference.
    auto paper = m_database.prepare("SELECT 1 FROM papers WHERE paper_id = ?1 AND in_library = 1");
    if (!paper)
        return paper.error();
    paper->bind(1, paper_id);
    auto listed = has_row(*paper);
    if (!listed)
        return listed.error();
    if (!*listed)
        return Error { "reference not found", ErrorKind::NotFound };
    auto insert
        = m_database.prepare("INSERT OR IGNORE INTO manuscript_papers (manuscript_id, paper_id) VALUES (?1, ?2)");
    if (!insert)
        return insert.error();
    insert->bind(1, manuscript_id).bind(2, paper_id);
    return insert->execute();
}

Result<void> ManuscriptStore::unlink_paper(std::string_view manuscript_id, std::string_view paper_id)
{
    auto lock = m_database.lock();
    auto remove = m_database.prepare("DELETE FROM manuscript_papers WHERE manuscript_id = ?1 AND paper_id = ?2");
    if (!remove)
        return remove.error();
    remove->bind(1, manuscript_id).bind(2, paper_id);
    return remove->execute();
}

Result<std::optional<Manuscript>> ManuscriptStore::get(std::string_view manuscript_id)
{
    auto reading = m_database.read();
    return find(manuscript_id);
}

Result<std::optional<std::vector<LinkedPaper>>> ManuscriptStore::linked_papers(std::string_view manuscript_id)
{
    auto reading = m_database.read();
    auto manuscript = find(manuscript_id);
    if (!manuscript)
        return manuscript.error();
    if (!*manuscript)
        return std::optional<std::vector<LinkedPaper>>();
    auto select
        = m_database.prepare("SELECT p.paper_id, p.title, p.year, p.citekey FROM manuscript_papers l "
                             "JOIN papers p ON p.paper_id = l.paper_id WHERE l.manuscript_id = ?1 ORDER BY l.seq");
    if (!select)
        return select.error();
    select->bind(1, manuscript_id);
    auto papers = read_rows(*select, [](Statement const& row) {
        auto const year = row.optional_integer(2);
        return LinkedPaper { row.text(0), row.text(1),
            year ? std::optional<int>(static_cast<int>(*year)) : std::nullopt, row.text(3) };
    });
    if (!papers)
        return papers.error();
    return std::optional(std::move(*papers));
}

Result<std::set<std::string>> ManuscriptStore::generated_keys(std::string_view manuscript_id)
{
    auto reading = m_database.read();
    auto select = m_database.prepare("SELECT citekey FROM manuscript_bib_keys WHERE manuscript_id = ?1");
    if (!select)
        return select.error();
    select->bind(1, manuscript_id);
    auto keys = read_rows(*select, [](Statement const& row) { return row.text(0); });
    if (!keys)
        return keys.error();
    return std::set<std::string>(keys->begin(), keys->end());
}

Result<void> ManuscriptStore::set_generated_keys(std::string_view manuscript_id, std::set<std::string> const& keys)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    auto clear = m_database.prepare("DELETE FROM manuscript_bib_keys WHERE manuscript_id = ?1");
    if (!clear)
        return clear.error();
    clear->bind(1, manuscript_id);
    if (auto done = clear->execute(); !done)
        return done;
    auto insert = m_database.prepare("INSERT INTO manuscript_bib_keys (manuscript_id, citekey) VALUES (?1, ?2)");
    if (!insert)
        return insert.error();
    for (auto const& key : keys) {
        insert->reset();
        insert->bind(1, manuscript_id).bind(2, key);
        if (auto done = insert->execute(); !done)
            return done;
    }
    return transaction->commit();
}

}
