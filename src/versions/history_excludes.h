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

// The same selection without the exclusions another one already covers: git matches every path against every entry,
// so on a large project each entry costs time. Under git's default pathspec rules "*" also matches "/" and a name
// without wildcards covers everything below it, so "X/**" adds nothing to "X", nor "**/*.log" to "*.log". Those rules
// hold only while the GIT_*_PATHSPECS variables are unset.
std::vector<std::string> without_covered_excludes(std::vector<std::string> const& pathspec);

}
