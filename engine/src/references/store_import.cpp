// Imports of reference files, written in batches, and their rollback when one fails or the engine stopped meanwhile.
#include "references/store_rows.h"
#include "ids/engine_id.h"
#include <chrono>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace fenk::engine {

using namespace reference_rows;

namespace {

// An import commits and lets waiting requests in after `import_batch`; while none waits it goes on, up to
// `longest_import_batch`. Each commit writes again every page its batch touched, and new papers' ids, keys and titles
// land all over their indexes: short batches would rewrite those indexes over and over.
constexpr std::chrono::milliseconds import_batch { 10 };
// With both limits, a batch still open at 5 ms goes on; at 120 ms it goes on only if no other
// request waits; at 500 ms it commits whatever waits.
constexpr std::chrono::milliseconds longest_import_batch { 500 };

// Papers an import's rollback removes per transaction: other requests run between two batches.
constexpr std::size_t rollback_batch = 500;
// What the log of a rollback may grow to between its batches; each deletes pages all over the file.
constexpr std::uintmax_t rollback_log = 32u << 20;

}

// Every field the file gave is carried over, while the ids and citation count stay empty;
// in_library is set so that the entry lookups in import_entries, which require in_library = 1, can
// find this paper when it is imported again.
static NewReference to_new_reference(ParsedReference const& parsed)
{
    return NewReference {
        .paper_id = std::nullopt,
        .preferred_key = parsed.key,
        .title = parsed.title,
        .authors = parsed.authors,
        .year = parsed.year,
        .venue = parsed.venue,
        .doi = parsed.doi,
        .abstract = parsed.abstract,
        .url = parsed.url,
        .cited_by_count = std::nullopt,
        .openalex_id = std::nullopt,
        .in_library = true,
        .entry_type = parsed.type,
        .entry_fields = parsed.fields,
    };
}

// The identity holds a pointer to parsed.fields, so it must not outlive the parsed reference; here
// it is passed straight into duplicate_locked.
static WorkIdentity identity_of(ParsedReference const& parsed)
{
    return { parsed.doi, parsed.title, parsed.authors, parsed.year, &parsed.fields };
}

Result<std::vector<ImportedReference>> ReferenceStore::import(
    std::vector<ParsedReference> const& references, std::vector<std::string> const& preambles,
    std::function<bool()> const& stopped)
{
    // The id is made before anything is written, so a failure here leaves no trace in the
    // database.
    auto id = new_engine_id("i_");
    if (!id)
        return id.error();
    // The import's id tags everything it writes, and its prepared map holds the statements
    // import_entries reuses across batches.
    Import import { .id = std::move(*id), .next_suffix = {} };
    // Each call takes the lock for itself only, so other requests can run between the marks and
    // the batches.
    auto mark = [&](char const* sql) -> Result<void> {
        auto lock = m_database.lock();
        auto statement = m_database.prepare(sql);
        if (!statement)
            return statement.error();
        statement->bind(1, import.id);
        return statement->execute();
    };
    // The pending_imports row stays until the import succeeds or its rollback ends, and
    // unfinished_imports lists it meanwhile.
    if (auto marked = mark("INSERT INTO pending_imports (import_id) VALUES (?1)"); !marked)
        return marked.error();
    {
        auto lock = m_database.lock();
        // It is paired with end_bulk_writes below, which runs whether the entries were written or
        // failed.
        m_database.begin_bulk_writes();
    }
    auto imported = import_entries(references, import, stopped);
    // Preambles are linked only after every entry is written; if linking fails, the whole import
    // counts as failed and is rolled back.
    if (imported && !preambles.empty())
        if (auto linked = link_preambles(preambles, *imported, import); !linked)
            imported = linked.error();
    {
        auto lock = m_database.lock(); // Statements are finalised on the connection other requests use.
        import.prepared.clear();
        m_database.end_bulk_writes();
    }
    // No rollback runs when the import was stopped, and the pending row is left as it is.
    if (!imported && stopped && stopped())
        return imported; // The erase that stopped it removes what it wrote, with everything else.
    if (!imported) {
        // A failed rollback keeps the pending row, and its text is joined to the import's own
        // error.
        if (auto removed = roll_back_import(import.id); !removed)
            return Error { imported.error().text + "; what was written stays until the engine starts again" };
        return imported.error();
    }
    // The import_merges rows hold the values undo_merges would restore; deleting them makes this
    // import's merges final.
    if (auto done = mark("DELETE FROM import_merges WHERE import_id = ?1"); !done)
        return done.error();
    if (auto done = mark("DELETE FROM pending_imports WHERE import_id = ?1"); !done)
        return done.error();
    return imported;
}

Result<std::vector<ImportedReference>> ReferenceStore::import_entries(
    std::vector<ParsedReference> const& references, Import& import, std::function<bool()> const& stopped)
{
    std::vector<ImportedReference> imported;
    imported.reserve(references.size());
    std::unordered_set<std::string> added; // Papers this file brought, which its repeats then find.
    // The paper each key of the file went to: BibTeX takes a key's first entry, so a later one with the same key is
    // that entry again, written a little otherwise ("Feb" for "2", a typo fixed), and is merged into its paper.
    std::unordered_map<std::string, std::string> keyed;
    // Each pass of the outer loop is one transaction under the lock. index is advanced only by the
    // inner loop, so the next batch starts at the first entry that was not written.
    for (std::size_t index = 0; index < references.size();) {
        auto lock = m_database.lock();
        // The stop is checked once per batch, before a transaction opens, so a batch that has
        // started is either committed or failed as a whole.
        if (stopped && stopped())
            return Error { erased_meanwhile, ErrorKind::Conflict };
        auto transaction = Database::Transaction::begin(m_database);
        if (!transaction)
            return transaction.error();
        std::optional<Statement> unused;
        // This lookup finds an in-library paper whose stored entry has the same type, key and
        // fields; entry_hash narrows the search, and ORDER BY seq picks the earliest such paper.
        auto preparing = prepare(&import, unused,
            std::string("SELECT ") + paper_columns
                + " FROM papers p WHERE p.entry_hash = ?1 AND p.entry_type = ?2 AND p.entry_key = ?3 AND "
                  "p.entry_fields = ?4 AND p.in_library = 1 ORDER BY p.seq LIMIT 1");
        if (!preparing)
            return preparing.error();
        auto* same_entry = *preparing;
        // An export writes each entry under the paper's key (or an alias) with the fields the paper keeps.
        auto written_back = prepare(&import, unused,
            std::string("SELECT ") + paper_columns
                + " FROM papers p WHERE (p.citekey = ?1 OR p.paper_id = (SELECT paper_id FROM paper_aliases WHERE "
                  "alias = ?1)) AND p.entry_type = ?2 AND p.entry_fields = ?3 AND p.in_library = 1");
        if (!written_back)
            return written_back.error();
        auto const started = std::chrono::steady_clock::now();
        // The time is measured from when the batch's statements are ready, not from when the lock
        // was taken.
        auto const batch_open = [&] {
            auto const held = std::chrono::steady_clock::now() - started;
            return held < import_batch || (held < longest_import_batch && !m_database.others_waiting());
        };
        // batch_open is checked before each entry, so one entry is never split across two batches.
        for (; index < references.size() && batch_open(); ++index) {
            auto const& parsed = references[index];
            // Only a usable key that an earlier entry of this file has claimed is looked up. The
            // result is a duplicate that records whether the merge gained anything and whether
            // that paper is new in this file.
            if (auto const first = usable_key(parsed.key) ? keyed.find(parsed.key) : keyed.end(); first != keyed.end()) {
                auto paper = find_locked(first->second);
                if (!paper)
                    return paper.error();
                // If the paper found earlier is gone, the entry goes through the usual lookups
                // below.
                if (*paper) {
                    auto gained = merge(**paper, parsed, import);
                    if (!gained)
                        return gained.error();
                    imported.push_back({ .paper_id = (*paper)->paper_id, .citekey = (*paper)->citekey,
                        .title = (*paper)->title, .duplicate = true, .merged = *gained,
                        .in_file = added.contains((*paper)->paper_id),
                        .file_key = {}, .repeated_key = parsed.key });
                    continue;
                }
            }
            std::optional<Reference> existing;
            // An entry without a type gets no fields JSON and skips both exact lookups, going
            // straight to duplicate_locked.
            auto const fields = parsed.type.empty() ? std::string() : fields_json(parsed.fields);
            if (!parsed.type.empty()) {
                // Both statements are reused for every entry, so each is reset before binding. The
                // first one that finds a paper wins.
                for (auto* select : { same_entry, *written_back }) {
                    select->reset();
                    if (select == same_entry) {
                        select->bind(1, entry_hash(parsed.type, parsed.key, fields)).bind(2, parsed.type);
                        select->bind(3, parsed.key).bind(4, fields);
                    } else {
                        select->bind(1, parsed.key).bind(2, parsed.type).bind(3, fields);
                    }
                    auto found = read_first(*select, read_paper);
                    if (!found)
                        return found.error();
                    if ((existing = std::move(*found)))
                        break;
                }
            }
            // A paper found by an exact entry lookup is not merged, because its stored entry
            // already matches, so merged stays false.
            bool merged = false;
            if (!existing) {
                auto found = duplicate_locked(identity_of(parsed), &import);
                if (!found)
                    return found.error();
                existing = std::move(*found);
                if (existing) {
                    auto gained = merge(*existing, parsed, import);
                    if (!gained)
                        return gained.error();
                    merged = *gained;
                }
            }
            if (existing) {
                // emplace keeps a key's first paper, as BibTeX does, so a later entry with the
                // same key never moves that mapping.
                if (usable_key(parsed.key))
                    keyed.emplace(parsed.key, existing->paper_id);
                bool const in_file = added.contains(existing->paper_id);
                imported.push_back({ existing->paper_id, existing->citekey, existing->title, true, merged, in_file });
                continue;
            }
            // The fields JSON computed above is passed along, and it is empty for an entry without
            // a type.
            auto paper = insert(to_new_reference(parsed), &import, &fields);
            if (!paper)
                return paper.error();
            // file_key is kept only when the paper was given a citekey that differs from the
            // file's key, so the record shows which key the file used.
            auto file_key = usable_key(parsed.key) && parsed.key != paper->citekey ? parsed.key : std::string();
            imported.push_back(
                { paper->paper_id, paper->citekey, paper->title, false, false, false, std::move(file_key) });
            added.insert(paper->paper_id);
            if (usable_key(parsed.key))
                keyed.emplace(parsed.key, paper->paper_id);
            if (!parsed.aliases.empty()) {
                // The aliases go in through merge with a reference that holds nothing else, so
                // they are recorded as this import's; what merge gained is not needed here.
                auto gained = merge(*paper, ParsedReference { .aliases = parsed.aliases }, import);
                if (!gained)
                    return gained.error();
            }
        }
        for (auto& [sql, statement] : import.prepared) // None may still be reading when the batch commits.
            statement.reset();
        if (auto committed = transaction->commit(); !committed)
            return committed.error();
    }
    return imported;
}

Result<void> ReferenceStore::link_preambles(
    std::vector<std::string> const& preambles, std::vector<ImportedReference> const& imported, Import& import)
{
    // Every preamble and every link is written in one transaction, so either all are linked or
    // none are.
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    // DO UPDATE rather than DO NOTHING makes RETURNING give the existing row's seq when the same
    // text was kept before.
    auto keep = m_database.prepare("INSERT INTO bib_preambles (text) VALUES (?1) ON CONFLICT (text) DO UPDATE SET "
                                   "text = excluded.text RETURNING seq");
    // OR IGNORE lets a paper that already has this preamble keep its link and that link's
    // import_id.
    auto link = m_database.prepare(
        "INSERT OR IGNORE INTO paper_preambles (paper_id, preamble_seq, import_id) VALUES (?1, ?2, ?3)");
    if (!keep || !link)
        return !keep ? keep.error() : link.error();
    std::set<std::string> papers; // The papers the file brought something to.
    // A duplicate that gained nothing from the file gets no preamble; new papers and merged papers
    // do.
    for (auto const& entry : imported)
        if (!entry.duplicate || entry.merged)
            papers.insert(entry.paper_id);
    for (auto const& preamble : preambles) {
        keep->reset();
        keep->bind(1, preamble);
        // A missing row or a null seq means no preamble row came back, which is treated as an
        // error.
        auto seq = read_first(*keep, [](Statement const& row) { return row.integer(0); });
        if (!seq || !*seq)
            return !seq ? seq.error() : Error { "cannot keep a @preamble" };
        // The upsert is reset before the links run, so it is not left in the middle of a step.
        keep->reset();
        for (auto const& paper_id : papers) {
            link->reset();
            // With 2 preambles and 3 papers, this makes 6 link attempts, each tagged with the
            // import so a rollback can find it.
            link->bind(1, paper_id).bind(2, **seq).bind(3, import.id);
            if (auto done = link->execute(); !done)
                return done;
        }
    }
    return transaction->commit();
}

Result<void> ReferenceStore::roll_back_import(std::string const& import_id, std::function<bool()> const& stopped)
{
    {
        // The merges are undone and committed first, on their own, so the existing papers get
        // their values back before any paper is deleted.
        auto lock = m_database.lock();
        auto transaction = Database::Transaction::begin(m_database);
        if (!transaction)
            return transaction.error();
        if (auto undone = undo_merges(import_id); !undone)
            return undone;
        if (auto committed = transaction->commit(); !committed)
            return committed;
    }
    // Each pass removes at most 500 papers in its own transaction. When stopped, the function
    // returns success with the pending row kept, so the rollback is unfinished.
    while (!(stopped && stopped())) {
        auto lock = m_database.lock();
        auto transaction = Database::Transaction::begin(m_database);
        if (!transaction)
            return transaction.error();
        // The batch is a JSON array of paper ids, and "[]" means that no deletable paper of this
        // import is left.
        auto batch = rollback_batch_of(import_id);
        if (!batch)
            return batch.error();
        if (**batch != "[]") {
            if (auto erased = erase_papers(m_database, "SELECT value FROM json_each(?1)", **batch); !erased)
                return erased;
            if (auto committed = transaction->commit(); !committed)
                return committed;
            // 32u << 20 is 32 MiB; the log is kept within it after each batch commits.
            m_database.keep_log_within(rollback_log);
            continue;
        }
        // Only papers the user touched are left: they stay, no longer the import's, with their keys and preambles.
        for (auto const* sql : { "UPDATE papers SET import_id = NULL WHERE import_id = ?1",
                 "UPDATE paper_aliases SET import_id = NULL WHERE import_id = ?1",
                 "UPDATE paper_preambles SET import_id = NULL WHERE import_id = ?1",
                 "DELETE FROM pending_imports WHERE import_id = ?1" }) {
            // The pending row is deleted in the same transaction that frees the remaining rows, so
            // a finished rollback no longer shows as unfinished.
            auto statement = m_database.prepare(sql);
            if (!statement)
                return statement.error();
            if (auto done = statement->bind(1, import_id).execute(); !done)
                return done;
        }
        return transaction->commit();
    }
    return {};
}

// Papers the user touched stay. The statement is finalised on return, before the batch's checkpoint: one left open
// keeps a read of the log, which then cannot be emptied.
Result<std::optional<std::string>> ReferenceStore::rollback_batch_of(std::string const& import_id)
{
    // LIMIT sits inside the subquery, so at most 500 ids are grouped. json_group_array over no
    // rows yields "[]", which roll_back_import takes as done.
    auto select = m_database.prepare(
        "SELECT json_group_array(paper_id) FROM (SELECT p.paper_id FROM papers p WHERE p.import_id = ?1 "
        "AND NOT EXISTS (SELECT 1 FROM user_annotations a WHERE a.paper_id = p.paper_id) "
        "AND NOT EXISTS (SELECT 1 FROM manuscript_papers m WHERE m.paper_id = p.paper_id) "
        "AND NOT EXISTS (SELECT 1 FROM review_papers r WHERE r.paper_id = p.paper_id) "
        "AND NOT EXISTS (SELECT 1 FROM paper_files f WHERE f.paper_id = p.paper_id) LIMIT ?2)");
    if (!select)
        return select.error();
    select->bind(1, import_id).bind(2, static_cast<std::int64_t>(rollback_batch));
    return read_first(*select, [](Statement const& row) { return row.text(0); });
}

Result<void> ReferenceStore::undo_merges(std::string const& import_id)
{
    // Each merged paper gets back the columns saved in m.previous as JSON; columns that are not
    // listed keep their current values.
    auto restore = m_database.prepare(
        "UPDATE papers SET title = json_extract(m.previous, '$.title'), title_key = json_extract(m.previous, "
        "'$.title_key'), authors = json_extract(m.previous, '$.authors'), year = json_extract(m.previous, '$.year'), "
        "venue = json_extract(m.previous, '$.venue'), doi = json_extract(m.previous, '$.doi'), abstract = "
        "json_extract(m.previous, '$.abstract'), open_access_url = json_extract(m.previous, '$.open_access_url'), "
        "entry_type = json_extract(m.previous, '$.entry_type'), entry_key = json_extract(m.previous, '$.entry_key'), "
        "entry_fields = json_extract(m.previous, '$.entry_fields'), entry_hash = json_extract(m.previous, "
        "'$.entry_hash') FROM import_merges m WHERE m.import_id = ?1 AND papers.paper_id = m.paper_id");
    if (!restore)
        return restore.error();
    restore->bind(1, import_id);
    if (auto done = restore->execute(); !done)
        return done;
    // Papers the import made keep theirs until they go with their papers, or stay with a paper the user touched.
    for (auto const* sql :
        { "DELETE FROM paper_aliases WHERE import_id = ?1 AND paper_id NOT IN (SELECT paper_id FROM papers WHERE "
          "import_id = ?1)",
            "DELETE FROM paper_preambles WHERE import_id = ?1 AND paper_id NOT IN (SELECT paper_id FROM papers WHERE "
            "import_id = ?1)" }) {
        auto remove = m_database.prepare(sql);
        if (!remove)
            return remove.error();
        remove->bind(1, import_id);
        if (auto done = remove->execute(); !done)
            return done;
    }
    // The ids are read before import_merges is cleared, so that each restored paper's search row
    // can be rebuilt from its restored values.
    auto merged = m_database.prepare("SELECT paper_id FROM import_merges WHERE import_id = ?1");
    if (!merged)
        return merged.error();
    merged->bind(1, import_id);
    auto touched = read_rows(*merged, [](Statement const& row) { return row.text(0); });
    if (!touched)
        return touched.error();
    for (auto const& paper_id : *touched)
        if (auto refreshed = refresh_search_row(paper_id); !refreshed)
            return refreshed;
    // import_merges is cleared last, because the restore and the ids above both read it.
    auto forget = m_database.prepare("DELETE FROM import_merges WHERE import_id = ?1");
    if (!forget)
        return forget.error();
    forget->bind(1, import_id);
    return forget->execute();
}

Result<std::vector<std::string>> ReferenceStore::unfinished_imports()
{
    // This takes a read rather than the write lock; the ids come back in id order.
    auto reading = m_database.read();
    auto select = m_database.prepare("SELECT import_id FROM pending_imports ORDER BY import_id");
    if (!select)
        return select.error();
    return read_rows(*select, [](Statement const& row) { return row.text(0); });
}

}
