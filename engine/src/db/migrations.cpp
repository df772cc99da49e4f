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
};

std::span<char const* const> engine_migrations()
{
    return steps;
}

}
