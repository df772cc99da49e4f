#pragma once
// TeX passes run by the build itself, where latexmk would only run pdflatex and biber: latexmk spends a Perl start
// and a checksum of every file TeX read (hundreds, with TikZ) around each pass. A manuscript that needs BibTeX or
// makeindex is handed to latexmk as soon as their work changes, and a record of the last good build lets a compile
// with nothing changed answer at once.
#include "latex/latex_context.h"
#include "latex/latex_runner.h"
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fenk {

inline constexpr int MAX_TEX_PASSES = 5; // latexmk's own limit

// Whether latexmk reads a configuration of the user's or the system's, which may change how it runs TeX. The
// system file that only sets $pdf_mode (as some distributions ship) is no configuration: -pdf overrides it.
bool latexmk_configured_outside(LatexContext const&);

// What a build read from the project, as it stood when the build began.
struct BuildSource {
    std::string path; // below the project root
    std::int64_t size = -1;
    std::int64_t mtime_ns = -1; // -1: changed while the build ran, so never taken as built
    bool read_by_tex = false; // false: only a bibliography or index tool read it
};

struct BuildRecord {
    std::string compiler;
    std::string log;
    std::vector<BuildSource> sources;
};

// <build>/<stem>.sources.json; nothing when it is missing or damaged.
std::optional<BuildRecord> read_build_record(std::filesystem::path const& build_dir, std::string const& stem);
void write_build_record(std::filesystem::path const& build_dir, std::string const& stem, BuildRecord const&);
void remove_build_record(std::filesystem::path const& build_dir, std::string const& stem);

// The record's sources whose size or modification time differ now, or that are gone.
std::vector<BuildSource> changed_sources(BuildRecord const&, std::filesystem::path const& canonical_root);

// A record of `dependencies` as they stand; a file modified at or after `build_start` is marked changed.
BuildRecord record_build(std::filesystem::path const& canonical_root, std::string compiler, std::string log,
    std::vector<std::string> const& dependencies, std::vector<std::string> const& read_by_tex,
    std::filesystem::file_time_type build_start);

// The files of the build folder TeX may read back on its next pass, by path below the folder, with their contents.
// The PDF, the logs, SyncTeX, the recorder, biblatex's requests to biber and latexmk's own files are left out: TeX
// never reads them.
std::map<std::string, std::string> build_files_state(std::filesystem::path const& build_dir, std::string const& stem);

// Whether the build folder shows work for BibTeX (\bibdata in an .aux), makeindex (an .idx), or for biber (a
// .bcf) when `with_biber` is false.
bool needs_latexmk_tools(std::filesystem::path const& build_dir, bool with_biber);

enum class PassesOutcome { Settled, NeedsLatexmk, Failed, TimedOut, Unsettled };

struct PassesRun {
    PassesOutcome outcome;
    std::string log;
};

// pdflatex with `arguments`, and biber whenever biblatex's request to it changed or its answer is missing, until
// the files TeX reads back stop changing, or until the build folder shows changed work for a tool latexmk knows
// and we do not (then latexmk takes over from there). `biber` may be empty: latexmk then takes biber's work too.
PassesRun run_tex_passes(std::filesystem::path const& pdflatex, std::filesystem::path const& biber,
    std::vector<std::string> const& arguments,
    std::filesystem::path const& canonical_root, std::filesystem::path const& build_dir, std::string const& stem,
    EnvironmentPairs const& environment, ProgressSink const* progress, std::chrono::milliseconds timeout);

}
