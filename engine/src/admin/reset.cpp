#include "admin/reset.h"
#include <algorithm>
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

Result<void> erase_user_data(ResetTargets const& targets)
{
    targets.index_worker.drop_queued();
    if (auto emptied = empty_tables(targets.database); !emptied)
        return Error { "cannot erase the engine's data: " + emptied.error().text };
    if (auto forgotten = targets.roots.forget(RootKind::Project); !forgotten)
        return Error { "cannot forget the opened folders: " + forgotten.error().text };
    {
        // Readers closed: a read transaction elsewhere would keep the checkpoint from emptying the WAL.
        auto exclusive = targets.database.lock_exclusive();
        if (auto scrubbed = targets.database.scrub(); !scrubbed)
            return Error { "cannot clear the erased data from the engine database: " + scrubbed.error().text };
    }
    auto erased = targets.pdf_translator ? targets.pdf_translator->erase_all()
                                         : PdfTranslator::erase_folder(targets.data_dir / "translations");
    if (!erased)
        return Error { "cannot remove the translations: " + erased.error().text };
    return {};
}

}
