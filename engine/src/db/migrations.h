#pragma once
#include <span>

namespace fenk::engine {

// The engine's schema, one step per entry: entry N takes PRAGMA user_version from N-1 to N.
// Append new steps at the end; never edit or reorder a step that has shipped.
std::span<char const* const> engine_migrations();

}
