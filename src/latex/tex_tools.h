#pragma once
// The bibliography and index tools a pass of TeX leaves work for, found in the build folder the way latexmk finds
// it: biber for biblatex's request (<stem>.bcf), BibTeX for each bibliography TeX read or looked for whose .aux
// names databases (the main one, biblatex's per-section ones, a chapter's or a unit's), makeindex for each index
// TeX wrote, and makeindex again for the glossaries and nomenclature, which latexmk leaves to a configuration. A
// tool runs when what it reads differs from what its last good run read, when its output is missing, or when a
// database or style it read is newer than its output.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fenk {

struct ToolJob {
    std::string program; // "biber", "bibtex" or "makeindex"
    std::vector<std::string> arguments;
    bool in_build_folder = true; // where it runs; else in the project root
    std::string output; // the file it writes, below the build folder
    std::string digest; // of the program, its arguments and what it reads from the build folder
    std::vector<std::filesystem::path> sources; // read outside the build folder by its last run: databases
};

// What TeX's last pass left for the tools, each file by its name below the build folder.
struct PassTraces {
    std::set<std::string> written;
    std::set<std::string> bibliographies; // the .bbl files it read or looked for, without ".bbl"
};

// The work the build folder shows after a pass.
std::vector<ToolJob> tool_jobs(std::filesystem::path const& build_dir, std::string const& stem,
    std::filesystem::path const& canonical_root, PassTraces const&);

// The files outside the build folder the tools' last runs read, as their logs name them: biber's databases, and
// BibTeX's databases and styles where they are not the distribution's. Each is absolute.
std::vector<std::filesystem::path> tool_sources(std::filesystem::path const& build_dir, std::string const& stem,
    std::filesystem::path const& canonical_root, PassTraces const&);

// BibTeX runs in the build folder, where a database or style the document names from its own folder ("./refs",
// "../shared/refs") is not found: in the .aux files TeX wrote, each such name is written as it is reached from
// the build folder. TeX reads none of them back.
void place_bibtex_names(
    std::filesystem::path const& build_dir, std::filesystem::path const& canonical_root, PassTraces const&);

// <build>/<stem>.tools.json: for each output, the digest of the run that made it. Empty when missing or damaged.
using ToolDigests = std::map<std::string, std::string>;
ToolDigests read_tool_digests(std::filesystem::path const& build_dir, std::string const& stem);
void write_tool_digests(std::filesystem::path const& build_dir, std::string const& stem, ToolDigests const&);
std::string tool_digests_name(std::string const& stem);

// Whether `job` has work: its output is missing, was made from something else, or is older than a source. An
// output written since `pass_start` by someone else (a package that runs makeindex itself) counts as made from
// what it reads now, and `digests` say so.
bool tool_job_due(
    ToolJob const&, std::filesystem::path const& build_dir, ToolDigests&, std::filesystem::file_time_type pass_start);

// Whether a run of `job` that ended with `exit_code` and printed `output` did its work. BibTeX's warnings (exit
// code 1) are reported and the build goes on; its errors (2 and up: a database it could not open, an entry it
// could not read) fail it, as they fail latexmk, unless its only complaint is a bibliography nothing cites yet.
bool tool_succeeded(ToolJob const&, int exit_code, std::string_view output);

}
