#pragma once
// The unified diff a permission card shows before the assistant writes a file: line based, three lines of context,
// cut at a hunk boundary once it grows past what a card can show.
#include <cstddef>
#include <string>
#include <string_view>

namespace fenk::engine {

struct DiffLimits {
    std::size_t lines = 400;
    std::size_t characters = 40000;
};

struct UnifiedDiff {
    std::string unified; // "--- a/<path>", "+++ b/<path>", hunks.
    std::size_t added_lines = 0; // Of the whole change, also when the text was cut.
    std::size_t removed_lines = 0;
    bool truncated = false;
};

// `before` empty and `created` true: a new file, "--- /dev/null".
UnifiedDiff unified_diff(
    std::string_view path, std::string_view before, std::string_view after, bool created = false, DiffLimits = {});

}
