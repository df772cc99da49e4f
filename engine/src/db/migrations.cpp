#include "db/migrations.h"

namespace fenk::engine {

static constexpr char const* steps[] = {
    // 1: folders the shell granted: project roots and the PDF store. `path` is canonical, or lexically normalised
    // text for a store folder that did not exist yet (canonicalised again when first used).
    R"sql(
    CREATE TABLE authorised_roots (
        path TEXT NOT NULL,
        kind TEXT NOT NULL CHECK (kind IN ('project', 'pdf_store')),
        granted_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now')),
        PRIMARY KEY (path, kind)
    );
    )sql",
    // 2: manuscripts, and the reference papers linked to each in link order. `root` is kept as the caller sent it;
    // folders are compared on disk when a manuscript is registered.
    R"sql(
    CREATE TABLE manuscripts (
        seq INTEGER PRIMARY KEY,
        manuscript_id TEXT NOT NULL UNIQUE,
        title TEXT NOT NULL,
        root TEXT,
        status TEXT,
        venue_id TEXT,
        venue_name TEXT,
        deadline TEXT,
        deadline_source TEXT,
        deadline_source_url TEXT,
        created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now')),
        updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now'))
    );
    CREATE TABLE manuscript_papers (
        seq INTEGER PRIMARY KEY,
        manuscript_id TEXT NOT NULL REFERENCES manuscripts (manuscript_id) ON DELETE CASCADE,
        paper_id TEXT NOT NULL,
        linked_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now')),
        UNIQUE (manuscript_id, paper_id)
    );
    )sql",
    // 3: the assistant settings the renderer mirrors; one row, and at most one model per provider.
    R"sql(
    CREATE TABLE agent_config (
        id INTEGER PRIMARY KEY CHECK (id = 1),
        provider TEXT NOT NULL,
        web_access_enabled INTEGER NOT NULL
    );
    CREATE TABLE agent_models (
        provider TEXT PRIMARY KEY,
        model TEXT NOT NULL
    );
    )sql",
    // 4: assistant conversations and their transcripts. `events` holds the JSON list of an assistant message's stream
    // events; `updated_at` is milliseconds since the epoch, as the agent API gives it.
    R"sql(
    CREATE TABLE agent_conversations (
        conversation_id TEXT PRIMARY KEY,
        title TEXT,
        title_custom INTEGER NOT NULL DEFAULT 0,
        updated_at INTEGER NOT NULL
    );
    CREATE TABLE agent_messages (
        seq INTEGER PRIMARY KEY,
        conversation_id TEXT NOT NULL REFERENCES agent_conversations (conversation_id) ON DELETE CASCADE,
        role TEXT NOT NULL CHECK (role IN ('user', 'assistant')),
        text TEXT NOT NULL,
        events TEXT
    );
    CREATE INDEX agent_messages_by_conversation ON agent_messages (conversation_id, seq);
    )sql",
    // 5: the reference library. `authors` is a JSON list; `title_key` is the normalised title duplicates are found
    // by. Files come only from indexing; `paper_text` holds their pages' passages and `paper_search` each paper's
    // metadata (rowid = papers.seq), both for full-text search.
    R"sql(
    CREATE TABLE papers (
        seq INTEGER PRIMARY KEY,
        paper_id TEXT NOT NULL UNIQUE,
        title TEXT NOT NULL,
        title_key TEXT NOT NULL,
        authors TEXT NOT NULL,
        year INTEGER,
        venue TEXT,
        doi TEXT,
        abstract TEXT,
        citekey TEXT NOT NULL UNIQUE,
        cited_by_count INTEGER,
        open_access_url TEXT,
        index_status TEXT,
        openalex_id TEXT,
        in_library INTEGER NOT NULL DEFAULT 1,
        created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now'))
    );
    CREATE INDEX papers_by_doi ON papers (doi);
    CREATE INDEX papers_by_title ON papers (title_key, year);
    CREATE INDEX manuscript_papers_by_paper ON manuscript_papers (paper_id);
    CREATE TABLE paper_files (
        seq INTEGER PRIMARY KEY,
        file_id TEXT NOT NULL UNIQUE,
        paper_id TEXT NOT NULL,
        path TEXT NOT NULL,
        page_count INTEGER,
        sha256 TEXT NOT NULL,
        added_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now')),
        UNIQUE (paper_id, path)
    );
    CREATE INDEX paper_files_by_sha ON paper_files (sha256);
    CREATE TABLE jobs (
        seq INTEGER PRIMARY KEY,
        job_id TEXT NOT NULL UNIQUE,
        kind TEXT NOT NULL CHECK (kind IN ('paper', 'project')),
        status TEXT NOT NULL,
        detail TEXT,
        paper_id TEXT,
        project_root TEXT,
        file_path TEXT,
        created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now')),
        finished_at TEXT
    );
    CREATE VIRTUAL TABLE paper_text USING fts5 (
        text, paper_id UNINDEXED, file_id UNINDEXED, page UNINDEXED, tokenize = 'porter unicode61 remove_diacritics 2'
    );
    CREATE VIRTUAL TABLE paper_search USING fts5 (
        title, authors, venue, abstract, citekey, doi, tokenize = 'porter unicode61 remove_diacritics 2'
    );
    )sql",
    // 6: the text lines of each indexed page with their boxes, a JSON list of [text, left, top, right, bottom].
    R"sql(
    CREATE TABLE page_lines (
        file_id TEXT NOT NULL,
        page INTEGER NOT NULL,
        lines TEXT NOT NULL,
        PRIMARY KEY (file_id, page)
    );
    )sql",
    // 7: the user's highlights and notes. `rects` is the JSON list of page rectangles as the reader sent them.
    R"sql(
    CREATE TABLE user_annotations (
        seq INTEGER PRIMARY KEY,
        annotation_id TEXT NOT NULL UNIQUE,
        paper_id TEXT NOT NULL,
        page_no INTEGER NOT NULL,
        rects TEXT NOT NULL,
        quoted_text TEXT NOT NULL,
        note_text TEXT NOT NULL,
        color TEXT NOT NULL,
        created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now')),
        updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now'))
    );
    CREATE INDEX user_annotations_by_paper ON user_annotations (paper_id, seq);
    )sql",
    // 8: the works each library paper cites, as the online catalogue listed them; `position` is 1-based in the
    // citing paper's reference list and `authors` a JSON list.
    R"sql(
    CREATE TABLE cited_works (
        citing_paper_id TEXT NOT NULL,
        position INTEGER NOT NULL,
        openalex_id TEXT,
        doi TEXT,
        title TEXT,
        authors TEXT NOT NULL,
        year INTEGER,
        venue TEXT,
        cited_by_count INTEGER,
        PRIMARY KEY (citing_paper_id, position)
    );
    )sql",
    // 9: the peer reviews the user writes, and the papers attached to each (reference rows kept out of the library,
    // `in_library` 0), in attach order.
    R"sql(
    CREATE TABLE reviews (
        seq INTEGER PRIMARY KEY,
        review_id TEXT NOT NULL UNIQUE,
        title TEXT NOT NULL,
        status TEXT,
        venue_id TEXT,
        venue_name TEXT,
        due_date TEXT,
        notes TEXT,
        created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now')),
        updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now'))
    );
    CREATE TABLE review_papers (
        seq INTEGER PRIMARY KEY,
        review_id TEXT NOT NULL REFERENCES reviews (review_id) ON DELETE CASCADE,
        paper_id TEXT NOT NULL,
        attached_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now')),
        UNIQUE (review_id, paper_id)
    );
    CREATE INDEX review_papers_by_paper ON review_papers (paper_id);
    )sql",
    // 10: the citation keys the engine wrote into each manuscript's references.bib, so that the entries it did not
    // write, the user's own, are kept on the next sync.
    R"sql(
    CREATE TABLE manuscript_bib_keys (
        manuscript_id TEXT NOT NULL,
        citekey TEXT NOT NULL,
        PRIMARY KEY (manuscript_id, citekey)
    );
    )sql",
    // 11: the venue catalogue, replaced whole when its data file changes (`catalogue_state` keeps the file's SHA-256),
    // and venues met in the online catalogues. `record` is the venue as JSON; ISSNs and fields are also kept one a
    // row for exact matching and narrowing, their keys normalised; `venue_search` has rowid = venues.seq.
    R"sql(
    CREATE TABLE venues (
        seq INTEGER PRIMARY KEY,
        venue_id TEXT NOT NULL UNIQUE,
        name_key TEXT NOT NULL,
        h_index INTEGER,
        record TEXT NOT NULL
    );
    CREATE INDEX venues_by_name ON venues (name_key);
    CREATE TABLE venue_issns (
        issn TEXT NOT NULL,
        venue_seq INTEGER NOT NULL REFERENCES venues (seq) ON DELETE CASCADE
    );
    CREATE INDEX venue_issns_by_issn ON venue_issns (issn);
    CREATE TABLE venue_fields (
        field_key TEXT NOT NULL,
        field TEXT NOT NULL,
        venue_seq INTEGER NOT NULL REFERENCES venues (seq) ON DELETE CASCADE,
        UNIQUE (venue_seq, field_key)
    );
    CREATE INDEX venue_fields_by_field ON venue_fields (field_key);
    CREATE VIRTUAL TABLE venue_search USING fts5 (
        name, issns, fields, scope, tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3'
    );
    CREATE TABLE venue_catalogue_state (
        id INTEGER PRIMARY KEY CHECK (id = 1),
        sha256 TEXT NOT NULL
    );
    CREATE TABLE external_venues (
        venue_id TEXT PRIMARY KEY,
        record TEXT NOT NULL,
        fetched_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now'))
    );
    )sql",
    // 12: an assistant answer is written while it streams ('streaming'); one that a killed engine never finished is
    // marked 'interrupted' at the next start.
    R"sql(
    ALTER TABLE agent_messages ADD COLUMN state TEXT NOT NULL DEFAULT 'complete'
        CHECK (state IN ('streaming', 'complete', 'interrupted'));
    )sql",
    // 13: each imported entry as its file held it, beside the paper: the BibTeX type, its own key, every field as a
    // JSON
    // list of [name, value] in file order (values' LaTeX as written), and `entry_hash` of the three to find the same
    // entry imported again. `import_id` names the import that wrote the row; its `pending_imports` row stays until the
    // whole file is in, so an import cut short (the engine killed) is rolled back at the next start. Library search
    // ranks `paper_search` alone, so it holds library papers only from now on.
    R"sql(
    ALTER TABLE papers ADD COLUMN entry_type TEXT;
    ALTER TABLE papers ADD COLUMN entry_key TEXT;
    ALTER TABLE papers ADD COLUMN entry_fields TEXT;
    ALTER TABLE papers ADD COLUMN entry_hash TEXT;
    ALTER TABLE papers ADD COLUMN import_id TEXT;
    CREATE INDEX papers_by_entry ON papers (entry_hash);
    CREATE INDEX papers_by_import ON papers (import_id);
    DELETE FROM paper_search WHERE rowid IN (SELECT seq FROM papers WHERE in_library = 0);
    CREATE TABLE pending_imports (
        import_id TEXT PRIMARY KEY,
        started_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now'))
    );
    )sql",
    // 14: the project full-text index. Each text file of a project root that was indexed, with the size and
    // modification time it had then, so that an unchanged file is not read again; `project_text` holds its text
    // (rowid = project_files.seq). A job's `force` reads every file again.
    R"sql(
    ALTER TABLE jobs ADD COLUMN force INTEGER NOT NULL DEFAULT 0;
    CREATE INDEX jobs_by_project_root ON jobs (project_root, status) WHERE kind = 'project';
    CREATE TABLE project_files (
        seq INTEGER PRIMARY KEY,
        project_root TEXT NOT NULL,
        rel_path TEXT NOT NULL,
        size INTEGER NOT NULL,
        modified_ns INTEGER NOT NULL,
        UNIQUE (project_root, rel_path)
    );
    CREATE VIRTUAL TABLE project_text USING fts5 (text, tokenize = 'porter unicode61 remove_diacritics 2');
    )sql",
    // 15: what users told of search results, and the retrieval evaluation's cases: a query and the papers it should
    // find (`expected_paper_ids`, a JSON list).
    R"sql(
    CREATE TABLE retrieval_feedback (
        seq INTEGER PRIMARY KEY,
        feedback_id TEXT NOT NULL UNIQUE,
        query TEXT NOT NULL,
        paper_id TEXT NOT NULL,
        file_id TEXT,
        page_no INTEGER,
        helpful INTEGER NOT NULL,
        note TEXT,
        created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now'))
    );
    CREATE TABLE evaluation_cases (
        seq INTEGER PRIMARY KEY,
        case_id TEXT NOT NULL UNIQUE,
        query TEXT NOT NULL,
        expected_paper_ids TEXT NOT NULL,
        note TEXT,
        created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now')),
        updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now'))
    );
    )sql",
    // 16: the agent program's own session behind a conversation, per provider, resumed by the next turn; `folder` is
    // the working folder it ran in (a program finds its sessions by that folder).
    R"sql(
    CREATE TABLE agent_sessions (
        conversation_id TEXT NOT NULL REFERENCES agent_conversations (conversation_id) ON DELETE CASCADE,
        provider TEXT NOT NULL,
        session_id TEXT NOT NULL,
        folder TEXT NOT NULL,
        PRIMARY KEY (conversation_id, provider)
    );
    )sql",
    // 17: venue search knows acronyms (`acronyms`, initials made from the name) and keeps accents apart where the
    // user typed them (`venue_marks`, the same text without folding them away). The catalogue is loaded again.
    R"sql(
    DROP TABLE venue_search;
    CREATE VIRTUAL TABLE venue_search USING fts5 (
        name, acronyms, issns, fields, scope, tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3'
    );
    CREATE VIRTUAL TABLE venue_marks USING fts5 (
        name, acronyms, fields, scope, tokenize = 'unicode61 remove_diacritics 0', prefix = '2 3'
    );
    DELETE FROM venue_catalogue_state;
    )sql",
    // 18: each file's own index status, so a paper's failed PDF does not mark its readable one. A file indexed
    // before kept its page lines; any other takes its paper's status.
    R"sql(
    ALTER TABLE paper_files ADD COLUMN index_status TEXT;
    UPDATE paper_files SET index_status = CASE
        WHEN EXISTS (SELECT 1 FROM page_lines WHERE page_lines.file_id = paper_files.file_id) THEN 'indexed'
        ELSE (SELECT papers.index_status FROM papers WHERE papers.paper_id = paper_files.paper_id) END;
    )sql",
    // 19: what merging two entries of one work keeps. `paper_aliases` holds the keys of the entries folded into a
    // paper, unique beside every citekey; `bib_preambles` each imported file's @preamble once, linked to the papers
    // that file brought or merged into; `import_merges` a paper's columns before an unfinished import merged into it,
    // put back if that import is rolled back. `text_status` says a paper's PDF had no text ('none') or text that
    // cannot be read ('unreadable'). `papers_by_added` gives the library's list in its order without sorting it.
    R"sql(
    CREATE TABLE paper_aliases (
        alias TEXT PRIMARY KEY,
        paper_id TEXT NOT NULL,
        import_id TEXT
    );
    CREATE INDEX paper_aliases_by_paper ON paper_aliases (paper_id);
    CREATE TABLE bib_preambles (
        seq INTEGER PRIMARY KEY,
        text TEXT NOT NULL UNIQUE
    );
    CREATE TABLE paper_preambles (
        paper_id TEXT NOT NULL,
        preamble_seq INTEGER NOT NULL,
        import_id TEXT,
        PRIMARY KEY (paper_id, preamble_seq)
    );
    CREATE TABLE import_merges (
        import_id TEXT NOT NULL,
        paper_id TEXT NOT NULL,
        previous TEXT NOT NULL,
        PRIMARY KEY (import_id, paper_id)
    );
    ALTER TABLE papers ADD COLUMN text_status TEXT;
    CREATE INDEX papers_by_added ON papers (in_library, created_at, seq);
    )sql",
    // 20: the passages' and the papers' indexes split Chinese, Japanese and Korean runs into pairs of characters (the
    // "cjk" tokenizer the engine registers on each connection), so that a word of them is found inside a sentence.
    R"sql(
    CREATE VIRTUAL TABLE paper_text_cjk USING fts5 (
        text, paper_id UNINDEXED, file_id UNINDEXED, page UNINDEXED,
        tokenize = 'cjk porter unicode61 remove_diacritics 2'
    );
    INSERT INTO paper_text_cjk (rowid, text, paper_id, file_id, page)
        SELECT rowid, text, paper_id, file_id, page FROM paper_text;
    DROP TABLE paper_text;
    ALTER TABLE paper_text_cjk RENAME TO paper_text;
    CREATE VIRTUAL TABLE paper_search_cjk USING fts5 (
        title, authors, venue, abstract, citekey, doi, tokenize = 'cjk porter unicode61 remove_diacritics 2'
    );
    INSERT INTO paper_search_cjk (rowid, title, authors, venue, abstract, citekey, doi)
        SELECT rowid, title, authors, venue, abstract, citekey, doi FROM paper_search;
    DROP TABLE paper_search;
    ALTER TABLE paper_search_cjk RENAME TO paper_search;
    )sql",
    // 21: an answer's stream events, one row each, appended while it streams and never written again; an assistant
    // message's `events` is only '[]' from now on. Chunks of text stay as they were saved and are joined when read.
    R"sql(
    CREATE TABLE agent_answer_events (
        answer INTEGER NOT NULL REFERENCES agent_messages (seq) ON DELETE CASCADE,
        position INTEGER NOT NULL,
        event TEXT NOT NULL,
        PRIMARY KEY (answer, position)
    );
    INSERT INTO agent_answer_events (answer, position, event)
        SELECT m.seq, e.key, e.value FROM agent_messages m, json_each(CASE WHEN json_valid(m.events)
            AND json_type(m.events) = 'array' THEN m.events ELSE '[]' END) e
        WHERE m.role = 'assistant';
    UPDATE agent_messages SET events = '[]' WHERE events IS NOT NULL;
    )sql",
    // 22: a reference file's `url` was kept as the paper's open-access location; it is one only on an open
    // repository. The entry's own field keeps the address.
    R"sql(
    UPDATE papers SET open_access_url = NULL WHERE open_access_url IS NOT NULL AND entry_fields IS NOT NULL
        AND json_valid(entry_fields) AND EXISTS (SELECT 1 FROM json_each(papers.entry_fields) f
            WHERE json_extract(f.value, '$[0]') = 'url' AND json_extract(f.value, '$[1]') = papers.open_access_url)
        AND NOT (lower(open_access_url) GLOB 'http*://arxiv.org/*' OR lower(open_access_url) GLOB 'http*://www.arxiv.org/*'
            OR lower(open_access_url) GLOB 'http*://export.arxiv.org/*' OR lower(open_access_url) GLOB 'http*://*biorxiv.org/*'
            OR lower(open_access_url) GLOB 'http*://*medrxiv.org/*' OR lower(open_access_url) GLOB 'http*://*europepmc.org/*'
            OR lower(open_access_url) GLOB 'http*://*ncbi.nlm.nih.gov/pmc/*' OR lower(open_access_url) GLOB 'http*://pmc.ncbi.nlm.nih.gov/*'
            OR lower(open_access_url) GLOB 'http*://openreview.net/*' OR lower(open_access_url) GLOB 'http*://aclanthology.org/*'
            OR lower(open_access_url) GLOB 'http*://proceedings.neurips.cc/*' OR lower(open_access_url) GLOB 'http*://papers.nips.cc/*'
            OR lower(open_access_url) GLOB 'http*://proceedings.mlr.press/*' OR lower(open_access_url) GLOB 'http*://*jmlr.org/*'
            OR lower(open_access_url) GLOB 'http*://hal.science/*' OR lower(open_access_url) GLOB 'http*://*hal.archives-ouvertes.fr/*'
            OR lower(open_access_url) GLOB 'http*://zenodo.org/*' OR lower(open_access_url) GLOB 'http*://osf.io/*'
            OR lower(open_access_url) GLOB 'http*://ceur-ws.org/*' OR lower(open_access_url) GLOB 'http*://openaccess.thecvf.com/*');
    )sql",
};

std::span<char const* const> engine_migrations() { return steps; }

}
