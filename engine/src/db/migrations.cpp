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
};

std::span<char const* const> engine_migrations()
{
    return steps;
}

}
