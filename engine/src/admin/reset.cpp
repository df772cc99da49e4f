#include "admin/reset.h"
#include "base/files.h"
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

// Tables that hold settings rather than the user's content. Every other table is emptied, so a new area's data is
// erased without touching this file; a new settings table must be added here.
static constexpr std::string_view kept_tables[] = { "authorised_roots", "agent_config", "agent_models", "venues",
    "venue_issns", "venue_fields", "venue_search", "venue_marks", "venue_catalogue_state", "external_venues" };

// Ordinary and virtual tables of the main schema; the full-text indexes' shadow tables follow their virtual table.
static Result<std::vector<std::string>> user_tables(Database& database)
{
    auto select
        = database.prepare("SELECT name FROM pragma_table_list WHERE schema = 'main' AND type IN ('table', 'virtual') "
                           "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
    if (!select)
        return select.error();
    auto tables = read_rows(*select, [](Statement const& row) { return row.text(0); });
    if (!tables)
        return tables.error();
    std::erase_if(
        *tables, [](std::string const& name) { return std::ranges::find(kept_tables, name) != std::end(kept_tables); });
    return tables;
}

static Result<std::vector<std::string>> full_text_tables(Database& database)
{
    auto select = database.prepare(
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE % USING fts5%'");
    if (!select)
        return select.error();
    return read_rows(*select, [](Statement const& row) { return row.text(0); });
}

static std::string quoted_identifier(std::string_view name)
{
    std::string quoted = "\"";
    for (char const c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + '"';
}

static Result<void> empty_tables(Database& database)
{
    // No reader connection outlives the erase with the old pages in its cache.
    auto exclusive = database.lock_exclusive();
    auto transaction = Database::Transaction::begin(database);
    if (!transaction)
        return transaction.error();
    // Links are checked when the transaction commits, once every table is empty, so the order does not matter.
    if (auto deferred = database.execute("PRAGMA defer_foreign_keys = ON"); !deferred)
        return deferred;
    // A job still waiting is recorded as cancelled before it goes, for any reader inside this transaction.
    if (auto cancelled = database.execute("UPDATE jobs SET status = 'cancelled', finished_at = "
                                          "strftime('%Y-%m-%d %H:%M:%S', 'now') WHERE status IN ('queued', 'running')");
        !cancelled)
        return cancelled;
    auto tables = user_tables(database);
    if (!tables)
        return tables.error();
    for (auto const& table : *tables)
        if (auto emptied = database.execute("DELETE FROM " + quoted_identifier(table)); !emptied)
            return emptied;
    // A full-text index keeps deleted rows' terms in its segments until they merge: rebuilt, it holds nothing.
    auto indexes = full_text_tables(database);
    if (!indexes)
        return indexes.error();
    for (auto const& index : *indexes) {
        if (std::ranges::find(*tables, index) == tables->end())
            continue;
        auto const name = quoted_identifier(index);
        if (auto rebuilt = database.execute("INSERT INTO " + name + "(" + name + ") VALUES ('rebuild')"); !rebuilt)
            return rebuilt;
    }
    return transaction->commit();
}

static constexpr char unfinished_marker[] = "erase-unfinished";

// How long running work has to stop: a program is asked, then killed after a second; an import ends its batch.
static constexpr std::chrono::seconds stop_wait { 15 };

static Result<void> mark_unfinished(std::filesystem::path const& data_dir)
{
    return write_file_atomically(data_dir / unfinished_marker, "", "cannot mark the erase as begun");
}

// Everything of the user's the data folder holds; `translations`: the translator's own erase when it runs.
static Result<void> erase_stored_data(Database& database, AuthorisedRoots& roots,
    std::filesystem::path const& data_dir, std::function<Result<void>()> const& translations)
{
    if (auto marked = mark_unfinished(data_dir); !marked)
        return marked;
    if (auto emptied = empty_tables(database); !emptied)
        return Error { "cannot erase the engine's data: " + emptied.error().text };
    if (auto forgotten = roots.forget(RootKind::Project); !forgotten)
        return Error { "cannot forget the opened folders: " + forgotten.error().text };
    {
        // Readers closed: a read transaction elsewhere would keep the checkpoint from emptying the WAL.
        auto exclusive = database.lock_exclusive();
        if (auto scrubbed = database.scrub(); !scrubbed)
            return Error { "cannot clear the erased data from the engine database: " + scrubbed.error().text };
    }
    if (auto erased = translations(); !erased)
        return Error { "cannot remove the translations: " + erased.error().text };
    std::error_code failure;
    std::filesystem::remove(data_dir / unfinished_marker, failure);
    if (failure)
        return Error { "cannot mark the erase as done: " + failure.message() };
    return {};
}

Result<void> erase_user_data(ResetTargets const& targets)
{
    return targets.gate.erase(stop_wait, [&] {
        targets.index_worker.drop_queued();
        return erase_stored_data(targets.database, targets.roots, targets.data_dir, [&] {
            return targets.pdf_translator ? targets.pdf_translator->erase_all()
                                          : PdfTranslator::erase_folder(targets.data_dir / "translations");
        });
    });
}

Result<bool> finish_unfinished_erase(Database& database, AuthorisedRoots& roots, std::filesystem::path const& data_dir)
{
    std::error_code failure;
    if (!std::filesystem::exists(data_dir / unfinished_marker, failure))
        return false;
    auto erased = erase_stored_data(
        database, roots, data_dir, [&] { return PdfTranslator::erase_folder(data_dir / "translations"); });
    if (!erased)
        return erased.error();
    return true;
}

}
