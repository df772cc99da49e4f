#pragma once
// The reference library in SQLite: papers with their citation keys, the PDF files registered for them, the
// full-text index of those files and of the papers' metadata, and the indexing jobs.
#include "base/result.h"
#include "db/database.h"
#include "db/erase_gate.h"
#include "references/bibtex_writer.h"
#include "references/line_boxes.h"
#include "references/parsed_reference.h"
#include "references/text_quality.h"
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

struct Reference {
    std::string paper_id;
    std::string title;
    std::vector<std::string> authors;
    std::optional<int> year;
    std::optional<std::string> venue;
    std::optional<std::string> doi;
    std::optional<std::string> abstract;
    bool pdf_stored = false;
    std::string citekey;
    std::optional<std::int64_t> cited_by_count;
    std::optional<std::string> open_access_url;
    std::optional<std::string> index_status;
    std::string created_at;
    std::optional<std::string> openalex_id;
    std::int64_t manuscript_count = 0;
    std::optional<std::string> text_status; // "none" or "unreadable": its PDF gave no text search can use.
    bool in_library = true; // False for a review's paper.
};

struct StoredFile {
    std::string file_id;
    std::string path;
    std::optional<std::int64_t> page_count;
    std::string sha256;
    std::string added_at;
    std::optional<std::string> index_status; // As the paper's, for this file alone.
};

struct NewReference {
    std::optional<std::string> paper_id; // A client's id; else the engine makes one.
    std::string preferred_key; // A BibTeX entry's own key, kept when free.
    std::string title;
    std::vector<std::string> authors;
    std::optional<int> year;
    std::optional<std::string> venue;
    std::optional<std::string> doi; // Normalised before it is stored or compared.
    std::optional<std::string> abstract;
    std::optional<std::string> url; // Kept only when http: or https:.
    // The catalogue's open-access location; a file's `url` is one only on an open repository (`open_access_location`).
    bool url_open_access = false;
    std::optional<std::int64_t> cited_by_count; // From the catalogues.
    std::optional<std::string> openalex_id;
    bool in_library = true; // False for a review's paper: reachable by id, left out of the library's lists.
    std::string entry_type; // The imported entry's BibTeX type and fields, kept to be written back; empty for none.
    std::vector<EntryField> entry_fields;
};

// What tells two references apart as works.
struct WorkIdentity {
    std::optional<std::string> doi;
    std::string title;
    std::vector<std::string> authors;
    std::optional<int> year;
    std::vector<EntryField> const* fields = nullptr; // Volume, number and pages, where known.
};

struct ImportedReference {
    std::string paper_id;
    std::string citekey;
    std::string title;
    bool duplicate = false; // The entry is a paper already in the library, or met earlier in the same file.
    bool merged = false; // A duplicate that brought the paper a field, a value or a key it lacked.
    bool in_file = false; // A duplicate of an entry the same file added earlier.
    std::string file_key; // The key its file gave a new paper, when another paper had it; "" otherwise.
    std::string repeated_key; // The key, for an entry whose file gave its key to an earlier entry: merged into that.
};

struct Job {
    std::string id;
    std::string status; // "queued", "running", "completed", "failed", "cancelled".
    std::optional<std::string> detail;
    std::string kind;
    std::optional<std::string> paper_id;
    std::optional<std::string> project_root;
    std::optional<std::string> file_path;
    std::string created_at;
    std::optional<std::string> finished_at;
    bool force = false; // A project job reads every file again, changed or not.
    std::optional<std::string> text_status; // A paper job's paper's: what its PDF gave search (see `Reference`).
};

struct PageText {
    int page = 0; // From 1.
    std::string text;
    std::vector<TextBox> lines; // In reading order.
};

struct SearchHit {
    Reference paper;
    double score = 0; // 1 for the best hit.
};

// A passage of an indexed PDF that a claim's words were found in.
struct EvidencePassage {
    std::string text;
    std::string matched_text; // Its window with the most hits of the claim's words.
    std::string citekey;
    std::string title;
    int page_no = 0; // From 1.
    std::string paper_id;
    std::string file_id;
    double confidence = 0; // BM25 relative to the best passage found, which has 1.
    std::vector<TextBox> rects; // The lines `matched_text` covers; may be empty.
};

// Deletes every row of the paper (files, pages, search entries, links, annotations); files on disk are left alone.
// The caller holds the database lock and a transaction.
Result<void> erase_paper_rows(Database&, std::string_view paper_id);

// A passage of a paper's indexed text.
struct PaperPassage {
    std::string text;
    int page_no = 0; // From 1.
    std::string file_id;
};

class ReferenceStore {
public:
    explicit ReferenceStore(Database& database)
        : m_database(database)
    {
    }

    // Library papers, newest first.
    Result<std::vector<Reference>> list();
    // The same as the list route answers it: a JSON array of reference records, written straight from the rows, with
    // the members that are null left out.
    Result<std::string> list_json(bool abstracts = true);
    // {"<paper_id>": "<abstract>", …} for the library papers that have one.
    Result<std::string> abstracts_json();
    Result<std::optional<Reference>> find(std::string_view paper_id);
    // The files that still exist on disk, the most recently registered first.
    Result<std::vector<StoredFile>> files(std::string_view paper_id);
    // The registered file with this id, whatever paper it belongs to; nothing when unknown.
    Result<std::optional<StoredFile>> file(std::string_view file_id);

    // An existing paper with this id or DOI comes back unchanged, marked as such.
    Result<std::pair<Reference, bool>> add(NewReference const&);
    // Each entry is added unless it is already in the library: the same entry imported before (same type, key and
    // fields), an entry written back by an export (a paper's key, its type and fields), or the same work
    // (`find_duplicate`), into which the entry is merged: the paper keeps every field either has, its own value
    // winning a conflict, and the entry's key becomes an alias of the paper. The file's @preambles are kept with the
    // papers it brought. Written in batches, so other requests run between them; all or nothing: a failure undoes
    // what the import wrote, and an import cut short by the engine's end is undone at the next start. `stopped` is
    // asked before each batch: once it answers true the import fails with `erased_meanwhile` and is removed.
    Result<std::vector<ImportedReference>> import(std::vector<ParsedReference> const&,
        std::vector<std::string> const& preambles = {}, std::function<bool()> const& stopped = {});
    // The library paper that is the same work: the same DOI; or, where either lacks a DOI, the same normalised title,
    // year and first author's family name, with volume, number and pages not differing where both have them; and
    // where one side has neither authors nor a year, the one paper of the other kind with that title, when the title
    // is `distinctive_title`.
    Result<std::optional<Reference>> find_duplicate(WorkIdentity const&);
    // Imports an earlier engine left unfinished (it was killed while it imported).
    Result<std::vector<std::string>> unfinished_imports();
    // Removes what an import wrote, batch by batch, each batch committed so that progress is kept if the engine stops
    // meanwhile. Papers the user has touched since (an annotation, a manuscript or review link, a PDF) stay, as
    // ordinary papers. `stopped` is asked before each batch; once it answers true the rest stays for a later run.
    // Holds the lock for one batch at a time: the caller holds none.
    Result<void> roll_back_import(std::string const& import_id, std::function<bool()> const& stopped = {});
    Result<std::optional<Reference>> find_by_file_hash(std::string_view sha256);
    // Every row of the paper; an unknown id is not an error. Files on disk are left alone.
    Result<void> remove(std::string_view paper_id);

    // Library papers by citekey, or those of `paper_ids` that exist and belong to the library.
    Result<std::vector<BibtexRecord>> export_records(std::optional<std::vector<std::string>> const& paper_ids);
    // The @preambles of the files the papers came from, each once, in the order they were first imported.
    Result<std::vector<std::string>> preambles(std::vector<std::string> const& paper_ids);
    // The keys of the entries merged into the paper, beside its citekey.
    Result<std::vector<std::string>> aliases(std::string_view paper_id);
    // The web address the paper's entry gives in its `url` field; nothing without one.
    Result<std::optional<std::string>> entry_url(std::string_view paper_id);
    // The key the paper's file gave it, where another paper had that key and it got another; nothing otherwise.
    Result<std::optional<std::string>> taken_file_key(std::string_view paper_id);

    Result<std::vector<SearchHit>> search(std::string_view text, int top_k);
    // The indexed passages best matching the claim's words, best first: library papers, or only `paper_ids`
    // (review papers too) when given, and `also_paper_ids` beside either, ranked as one set. None for a claim
    // without words.
    Result<std::vector<EvidencePassage>> find_evidence(std::string_view claim, int top_k,
        std::optional<std::vector<std::string>> const& paper_ids, std::vector<std::string> const& also_paper_ids = {});

    // For each paper, up to `limit` passages that best match the words of `text`, else its first passages in
    // reading order; a paper without indexed text has none.
    Result<std::map<std::string, std::vector<PaperPassage>>> top_passages(
        std::vector<std::string> const& paper_ids, std::string_view text, int limit);

    // Registers the file (a known path keeps its row) and queues the paper's indexing in a new job.
    Result<Job> queue_indexing(std::string_view paper_id, std::string const& path, std::string const& sha256);
    Result<std::optional<Job>> job(std::string_view job_id);
    // Jobs an earlier process left queued or running, of every kind, oldest first.
    Result<std::vector<std::string>> unfinished_jobs();
    // Fails every job still marked running, and the indexing of its paper's file, with `detail`: at start, these are
    // the jobs an engine that ended was running, and one of them may be what ended it.
    Result<void> fail_jobs_left_running(std::string const& detail);
    Result<void> update_job(std::string_view job_id, std::string_view status, std::optional<std::string> const& detail);
    // Replaces the file's passages, sets its page count, its and the paper's index status, the paper's text status
    // ("none", "unreadable" or null for readable text) and, for a paper without a title, the PDF's own.
    Result<void> store_pages(std::string_view paper_id, std::string_view path, std::vector<PageText> const& pages,
        std::string_view pdf_title, PdfTextQuality = PdfTextQuality::Readable);
    // Sets the status of the paper and of its file at `path`.
    Result<void> set_index_status(std::string_view paper_id, std::string_view path, std::string_view status);

private:
    class Import;
    // `fields_text` is the entry's fields as JSON when the caller has already made it.
    Result<Reference> insert(NewReference const&, Import* = nullptr, std::string const* fields_text = nullptr);
    Result<std::vector<ImportedReference>> import_entries(
        std::vector<ParsedReference> const&, Import&, std::function<bool()> const& stopped);
    // Folds the entry into the paper; true when the paper gained anything.
    Result<bool> merge(Reference const& paper, ParsedReference const&, Import&);
    Result<void> link_preambles(std::vector<std::string> const& preambles,
        std::vector<ImportedReference> const& imported, Import&);
    // The paper's row of the metadata index again, from its record and its aliases.
    Result<void> refresh_search_row(std::string_view paper_id, Import* = nullptr);
    // Gives the papers the import merged into their columns back, and takes back the keys and preambles it gave
    // them; the caller holds the lock and a transaction.
    Result<void> undo_merges(std::string const& import_id);
    // The import's next papers to remove, as a JSON list of ids ("[]" when none is left); the caller holds the lock.
    Result<std::optional<std::string>> rollback_batch_of(std::string const& import_id);
    Result<std::optional<Reference>> find_locked(std::string_view paper_id);
    // The paper's row does not say whether its PDF is stored: its file rows do. Reads, so no lock may be held.
    Result<std::optional<Reference>> with_pdf_state(std::optional<Reference>);
    Result<std::optional<Reference>> duplicate_locked(WorkIdentity const&, Import* = nullptr);
    Result<bool> citekey_taken(std::string const&, Import* = nullptr);
    Result<Statement*> prepare(Import*, std::optional<Statement>& local, std::string const& sql);

    Database& m_database;
};

}
