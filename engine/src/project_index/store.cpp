#include "project_index/store.h"
#include "ids/engine_id.h"
#include <nlohmann/json.hpp>

namespace fenk::engine {

Result<ProjectIndexStore::Queued> ProjectIndexStore::queue(std::string const& canonical_root, bool force)
{
    auto job_id = new_engine_id("j_");
    if (!job_id)
        return job_id.error();
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    auto running = m_database.prepare("SELECT job_id FROM jobs WHERE kind = 'project' AND project_root = ?1 "
                                      "AND status IN ('queued', 'running') ORDER BY seq LIMIT 1");
    if (!running)
        return running.error();
    running->bind(1, canonical_root);
    auto found = read_first(*running, [](Statement const& row) { return row.text(0); });
    if (!found)
        return found.error();
    Queued queued { .job_id = *job_id, .is_new = !*found };
    if (*found) {
        queued.job_id = **found;
        if (force) {
            auto forced = m_database.prepare("UPDATE jobs SET force = 1 WHERE job_id = ?1 AND status = 'queued'");
            if (!forced)
                return forced.error();
            forced->bind(1, **found);
            if (auto done = forced->execute(); !done)
                return done.error();
        }
    } else {
        auto insert = m_database.prepare("INSERT INTO jobs (job_id, kind, status, detail, project_root, force) "
                                         "VALUES (?1, 'project', 'queued', 'Waiting to index', ?2, ?3)");
        if (!insert)
            return insert.error();
        insert->bind(1, *job_id).bind(2, canonical_root).bind(3, std::int64_t { force ? 1 : 0 });
        if (auto done = insert->execute(); !done)
            return done.error();
    }
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return queued;
}

Result<std::map<std::string, IndexedFileState>> ProjectIndexStore::files(std::string const& canonical_root)
{
    auto lock = m_database.lock();
    auto select = m_database.prepare("SELECT rel_path, size, modified_ns FROM project_files WHERE project_root = ?1");
    if (!select)
        return select.error();
    select->bind(1, canonical_root);
    auto rows = read_rows(*select, [](Statement const& row) {
        return std::pair(row.text(0), IndexedFileState { row.integer(1), row.integer(2) });
    });
    if (!rows)
        return rows.error();
    return std::map<std::string, IndexedFileState>(rows->begin(), rows->end());
}

Result<void> ProjectIndexStore::store(
    std::string const& canonical_root, std::string const& rel_path, IndexedFileState state, std::string_view text)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    auto file = m_database.prepare(
        "INSERT INTO project_files (project_root, rel_path, size, modified_ns) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (project_root, rel_path) DO UPDATE SET size = excluded.size, modified_ns = excluded.modified_ns "
        "RETURNING seq");
    if (!file)
        return file.error();
    file->bind(1, canonical_root).bind(2, rel_path).bind(3, state.size).bind(4, state.modified_ns);
    auto seq = read_first(*file, [](Statement const& row) { return row.integer(0); });
    if (!seq)
        return seq.error();
    if (!*seq)
        return Error { "cannot index " + rel_path + ": no row was written" };
    if (auto done = file->execute(); !done)
        return done;
    auto clear = m_database.prepare("DELETE FROM project_text WHERE rowid = ?1");
    if (!clear)
        return clear.error();
    clear->bind(1, **seq);
    if (auto done = clear->execute(); !done)
        return done;
    auto insert = m_database.prepare("INSERT INTO project_text (rowid, text) VALUES (?1, ?2)");
    if (!insert)
        return insert.error();
    insert->bind(1, **seq).bind(2, text);
    if (auto done = insert->execute(); !done)
        return done;
    return transaction->commit();
}

Result<void> ProjectIndexStore::keep_only(std::string const& canonical_root, std::set<std::string> const& present)
{
    auto const kept = nlohmann::json(present).dump();
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    for (char const* sql : {
             "DELETE FROM project_text WHERE rowid IN (SELECT seq FROM project_files WHERE project_root = ?1 "
             "AND rel_path NOT IN (SELECT value FROM json_each(?2)))",
             "DELETE FROM project_files WHERE project_root = ?1 AND rel_path NOT IN (SELECT value FROM json_each(?2))",
         }) {
        auto remove = m_database.prepare(sql);
        if (!remove)
            return remove.error();
        remove->bind(1, canonical_root).bind(2, kept);
        if (auto done = remove->execute(); !done)
            return done;
    }
    return transaction->commit();
}

}
