// Indexing a paper's PDF: its job, its status, and the pages' text and line boxes it stores.
#include "references/store_rows.h"
#include "ids/engine_id.h"
#include "references/passages.h"
#include "references/reference_identity.h"
#include <nlohmann/json.hpp>

namespace fenk::engine {

using namespace reference_rows;

namespace {

// The column order must match read_job's indices 0 to 9, and job() appends text_status as column
// 10.
constexpr char const* job_columns
    = "job_id, status, detail, kind, paper_id, project_root, file_path, created_at, finished_at, force";

// force is stored as an integer, and any nonzero value reads as true.
Job read_job(Statement const& row)
{
    return Job {
        .id = row.text(0),
        .status = row.text(1),
        .detail = row.optional_text(2),
        .kind = row.text(3),
        .paper_id = row.optional_text(4),
        .project_root = row.optional_text(5),
        .file_path = row.optional_text(6),
        .created_at = row.text(7),
        .finished_at = row.optional_text(8),
        .force = row.integer(9) != 0,
    };
}

// A title made only of spaces, tabs or line breaks, such as " \n", becomes empty, so store_pages
// does not write it over an empty title.
std::string blank_to_empty(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos ? std::string() : std::string(text);
}

}

// Both ids are made before the lock is taken. The file row, the paper's status and the job are
// written in one transaction.
Result<Job> ReferenceStore::queue_indexing(
    std::string_view paper_id, std::string const& path, std::string const& sha256)
{
    auto job_id = new_engine_id("j_");
    if (!job_id)
        return job_id.error();
    auto file_id = new_engine_id("f_");
    if (!file_id)
        return file_id.error();
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    // Queueing the same paper and path again keeps the existing file_id and only updates sha256
    // and the status; the new file_id is then not used.
    auto file = m_database.prepare(
        "INSERT INTO paper_files (file_id, paper_id, path, sha256, index_status) VALUES (?1, ?2, ?3, ?4, 'queued') "
        "ON CONFLICT (paper_id, path) DO UPDATE SET sha256 = excluded.sha256, index_status = 'queued'");
    if (!file)
        return file.error();
    file->bind(1, *file_id).bind(2, paper_id).bind(3, path).bind(4, sha256);
    if (auto done = file->execute(); !done)
        return done.error();
    auto status = m_database.prepare("UPDATE papers SET index_status = 'queued' WHERE paper_id = ?1");
    if (!status)
        return status.error();
    status->bind(1, paper_id);
    if (auto done = status->execute(); !done)
        return done.error();
    // RETURNING hands back the job row as stored, with its defaults such as created_at.
    auto job
        = m_database.prepare(std::string("INSERT INTO jobs (job_id, kind, status, detail, paper_id, file_path) VALUES "
                                         "(?1, 'paper', 'queued', 'Waiting to index', ?2, ?3) RETURNING ")
            + job_columns);
    if (!job)
        return job.error();
    job->bind(1, *job_id).bind(2, paper_id).bind(3, path);
    auto queued = read_first(*job, read_job);
    if (!queued)
        return queued.error();
    if (!*queued)
        return Error { "cannot queue the indexing: no job was written" };
    if (auto done = job->execute(); !done)
        return done.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return std::move(**queued);
}

Result<std::optional<Job>> ReferenceStore::job(std::string_view job_id)
{
    auto reading = m_database.read();
    // The subquery adds the paper's text_status, which is null when the job has no paper.
    auto select = m_database.prepare(std::string("SELECT ") + job_columns
        + ", (SELECT text_status FROM papers p WHERE p.paper_id = jobs.paper_id) FROM jobs WHERE job_id = ?1");
    if (!select)
        return select.error();
    select->bind(1, job_id);
    return read_first(*select, [](Statement const& row) {
        auto job = read_job(row);
        job.text_status = row.optional_text(10);
        return job;
    });
}

Result<std::vector<std::string>> ReferenceStore::unfinished_jobs()
{
    auto reading = m_database.read();
    // Queued and running jobs come back in the order they were created.
    auto select = m_database.prepare("SELECT job_id FROM jobs WHERE status IN ('queued', 'running') ORDER BY seq");
    if (!select)
        return select.error();
    return read_rows(*select, [](Statement const& row) { return row.text(0); });
}

Result<void> ReferenceStore::fail_jobs_left_running(std::string const& detail)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    // The file and paper updates find their rows through jobs that are still 'running', so they
    // must run before the last statement marks those jobs failed. Only rows still at 'indexing'
    // change.
    for (auto const* sql : {
             "UPDATE paper_files SET index_status = 'failed' WHERE index_status = 'indexing' AND (paper_id, path) IN "
             "(SELECT paper_id, file_path FROM jobs WHERE status = 'running' AND kind = 'paper')",
             "UPDATE papers SET index_status = 'failed' WHERE index_status = 'indexing' AND paper_id IN "
             "(SELECT paper_id FROM jobs WHERE status = 'running' AND kind = 'paper')",
             "UPDATE jobs SET status = 'failed', detail = ?1, finished_at = strftime('%Y-%m-%d %H:%M:%S', 'now') "
             "WHERE status = 'running'",
         }) {
        auto update = m_database.prepare(sql);
        if (!update)
            return update.error();
        // Only the jobs update has a parameter, so the detail is bound only where "?1" appears.
        if (std::string_view(sql).find("?1") != std::string_view::npos)
            update->bind(1, detail);
        if (auto done = update->execute(); !done)
            return done.error();
    }
    return transaction->commit();
}

Result<void> ReferenceStore::update_job(
    std::string_view job_id, std::string_view status, std::optional<std::string> const& detail)
{
    auto lock = m_database.lock();
    // CASE without ELSE leaves finished_at NULL for any other status: 'running' clears it, while
    // 'failed' stamps the current time.
    auto update = m_database.prepare(
        "UPDATE jobs SET status = ?2, detail = ?3, finished_at = CASE WHEN ?2 IN ('completed', 'failed', "
        "'cancelled') THEN strftime('%Y-%m-%d %H:%M:%S', 'now') END WHERE job_id = ?1");
    if (!update)
        return update.error();
    update->bind(1, job_id).bind(2, status);
    update->bind_optional(3, detail);
    return update->execute();
}

Result<void> ReferenceStore::set_index_status(std::string_view paper_id, std::string_view path, std::string_view status)
{
    auto lock = m_database.lock();
    // The paper and its file get the same status in one transaction, so neither is updated alone.
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    auto paper = m_database.prepare("UPDATE papers SET index_status = ?2 WHERE paper_id = ?1");
    if (!paper)
        return paper.error();
    paper->bind(1, paper_id).bind(2, status);
    if (auto done = paper->execute(); !done)
        return done.error();
    auto file = m_database.prepare("UPDATE paper_files SET index_status = ?3 WHERE paper_id = ?1 AND path = ?2");
    if (!file)
        return file.error();
    file->bind(1, paper_id).bind(2, path).bind(3, status);
    if (auto done = file->execute(); !done)
        return done.error();
    return transaction->commit();
}

Result<void> ReferenceStore::store_pages(std::string_view paper_id, std::string_view path,
    std::vector<PageText> const& pages, std::string_view pdf_title, PdfTextQuality quality)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    // If the path was unregistered while indexing ran, this returns NotFound and writes nothing.
    auto file = m_database.prepare("SELECT file_id FROM paper_files WHERE paper_id = ?1 AND path = ?2");
    if (!file)
        return file.error();
    file->bind(1, paper_id).bind(2, path);
    auto registered = read_first(*file, [](Statement const& row) { return row.text(0); });
    if (!registered)
        return registered.error();
    if (!*registered)
        return Error { "the file is no longer registered for this reference", ErrorKind::NotFound };
    auto const file_id = std::move(**registered);
    if (auto done = file->execute(); !done)
        return done.error();

    // Only this file's earlier text and line rows are replaced; other files of the same paper keep
    // theirs.
    auto clear = m_database.prepare("DELETE FROM paper_text WHERE file_id = ?1");
    if (!clear)
        return clear.error();
    clear->bind(1, file_id);
    if (auto done = clear->execute(); !done)
        return done.error();
    auto clear_lines = m_database.prepare("DELETE FROM page_lines WHERE file_id = ?1");
    if (!clear_lines)
        return clear_lines.error();
    clear_lines->bind(1, file_id);
    if (auto done = clear_lines->execute(); !done)
        return done.error();
    auto insert = m_database.prepare("INSERT INTO paper_text (text, paper_id, file_id, page) VALUES (?1, ?2, ?3, ?4)");
    if (!insert)
        return insert.error();
    auto insert_lines = m_database.prepare("INSERT INTO page_lines (file_id, page, lines) VALUES (?1, ?2, ?3)");
    if (!insert_lines)
        return insert_lines.error();
    for (auto const& page : pages) {
        // Each page is split into passages, and every passage becomes its own row with the page's
        // number.
        for (auto const& passage : split_passages(page.text)) {
            insert->reset();
            insert->bind(1, passage).bind(2, paper_id).bind(3, file_id).bind(4, static_cast<std::int64_t>(page.page));
            if (auto done = insert->execute(); !done)
                return done.error();
        }
        auto lines = nlohmann::json::array();
        // Each line is stored as a five-element array of text, left, top, right and bottom, and
        // all the lines of one page form one JSON row.
        for (auto const& line : page.lines)
            lines.push_back({ line.text, line.left, line.top, line.right, line.bottom });
        insert_lines->reset();
        insert_lines->bind(1, file_id).bind(2, static_cast<std::int64_t>(page.page)).bind(3, lines.dump());
        if (auto done = insert_lines->execute(); !done)
            return done.error();
    }

    auto count
        = m_database.prepare("UPDATE paper_files SET page_count = ?2, index_status = 'indexed' WHERE file_id = ?1");
    if (!count)
        return count.error();
    // page_count is the number of pages passed in, not the highest page number.
    count->bind(1, file_id).bind(2, static_cast<std::int64_t>(pages.size()));
    if (auto done = count->execute(); !done)
        return done.error();
    auto const title = blank_to_empty(pdf_title);
    // Both CASE tests read the row's old title, so title_key is replaced exactly when an empty
    // title is.
    auto paper = m_database.prepare("UPDATE papers SET index_status = 'indexed', text_status = ?4, "
                                    "title = CASE WHEN title = '' THEN ?2 ELSE title END, "
                                    "title_key = CASE WHEN title = '' THEN ?3 ELSE title_key END WHERE paper_id = ?1");
    if (!paper)
        return paper.error();
    paper->bind(1, paper_id).bind(2, title).bind(3, normalised_title(title));
    // text_status is NULL for readable text and "none" or "unreadable" otherwise.
    if (quality == PdfTextQuality::Readable)
        paper->bind_null(4);
    else
        paper->bind(4, quality == PdfTextQuality::None ? "none" : "unreadable");
    if (auto done = paper->execute(); !done)
        return done.error();
    return transaction->commit();
}

}
