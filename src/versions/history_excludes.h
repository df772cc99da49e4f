#pragma once
// What a snapshot never holds: git's and our own folders, secrets, other tools' dependency and build folders,
// LaTeX by-products and PDFs.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace fenk {

inline constexpr std::array<std::string_view, 49> HISTORY_EXCLUDES = {
    ".git",
    ".git/**",
    ".fenk",
    ".fenk/**",
    ".env",
    ".env.*",
    "**/.env",
    "**/.env.*",
    "node_modules",
    "node_modules/**",
    "**/node_modules/**",
    "dist",
    "dist/**",
    "**/dist/**",
    "out",
    "out/**",
    "**/out/**",
    "build",
    "build/**",
    "**/build/**",
    "__pycache__",
    "__pycache__/**",
    "**/__pycache__/**",
    ".venv",
    ".venv/**",
    "venv",
    "venv/**",
    "*.aux",
    "**/*.aux",
    "*.bbl",
    "**/*.bbl",
    "*.bcf",
    "**/*.bcf",
    "*.blg",
    "**/*.blg",
    "*.fdb_latexmk",
    "**/*.fdb_latexmk",
    "*.fls",
    "**/*.fls",
    "*.log",
    "**/*.log",
    "*.out",
    "**/*.out",
    "*.synctex.gz",
    "**/*.synctex.gz",
    "*.toc",
    "**/*.toc",
    "*.pdf",
    "**/*.pdf",
};

// "." and then one ":(exclude)" entry per pattern, and two more for the temporary files our atomic writes leave when
// killed (base/files.h); goes after a "--" argument.
std::vector<std::string> history_pathspec();

// Whether the pathspec leaves `path` (relative, "/"-separated) out of a version, by git's default pathspec rules.
bool is_history_excluded(std::string_view path);

// The same exclusions as the lines of a gitignore file, for the history's own info/exclude. git applies those as it
// walks the folders, and its untracked cache (which skips the folders that did not change) works with them; any
// pathspec turns that cache off and is matched against every path.
// A project's own .gitignore outranks it, though: a "!" line there can bring such a path back (see
// `is_history_excluded`).
std::string history_exclude_file();

}
