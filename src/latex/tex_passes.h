#pragma once
// TeX passes run by the build itself in latexmk's place: pdflatex, and biber, BibTeX and makeindex whenever a pass
// leaves them work (tex_tools.h), until the files TeX reads back stop changing. latexmk spends a Perl start and a
// checksum of every file TeX read (hundreds, with TikZ) around each pass. A record of the last good build lets a
// compile with nothing changed answer at once.
#include "latex/latex_context.h"
#include "latex/latex_runner.h"
#include "latex/tex_tools.h"
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fenk {

inline constexpr int MAX_TEX_PASSES = 5; // latexmk's own limit

// Whether latexmk reads a configuration of the user's or the system's, which may change how it runs TeX. The
// system file that only sets $pdf_mode (as some distributions ship) is no configuration: -pdf overrides it.
bool latexmk_configured_outside(LatexContext const&);

// A file a build read, or looked for and did not find, as it stood when the build began.
struct BuildSource {
    std::string path; // below the project root, or absolute outside it
    std::int64_t size = -1; // -1: it was not there
    std::int64_t mtime_ns = 0; // -1: changed while the build ran, so never taken as built
    std::int64_t ctime_ns = 0; // which a copy that keeps the modification time still changes
    bool read_by_tex = false; // false: only a bibliography or index tool read it
    std::string sha256; // of a project file's content, which decides when only its times changed; else empty
};

struct BuildRecord {
    std::string compiler;
    std::string log;
    std::vector<BuildSource> sources; // the project's, listed as the build's dependencies
    // Outside the project and the build folder: a style in the user's own TeX folder, a shared bibliography, the
    // distribution's classes. An update to one builds again, as latexmk's checksums would notice.
    std::vector<BuildSource> outside;
};

// <build>/<stem>.sources.json; nothing when it is missing or damaged.
std::optional<BuildRecord> read_build_record(std::filesystem::path const& build_dir, std::string const& stem);
void write_build_record(std::filesystem::path const& build_dir, std::string const& stem, BuildRecord const&);
void remove_build_record(std::filesystem::path const& build_dir, std::string const& stem);

// The record's files whose size or times differ now, that are gone, or that have come since. A project file whose
// times changed and whose content did not (saved unchanged) is no change: the record takes its times as they are.
std::vector<BuildSource> changed_sources(BuildRecord&, std::filesystem::path const& canonical_root);

// What a finished build read: each path below the root or absolute, and whether TeX read it.
struct BuildInputs {
    std::set<std::string> project; // the dependencies
    std::set<std::string> read_by_tex; // of the project's
    std::set<std::string> outside; // absolute
    std::set<std::string> outside_read_by_tex;
    std::set<std::string> absent; // looked for by TeX and not found, below the root
};

// From TeX's recorder (<stem>.fls), its log, the bibliography tools' logs and latexmk's dependency list in
// `build_dir`. A companion's .aux or PDF TeX read lies outside the project, where its changes count too.
BuildInputs build_inputs(
    std::filesystem::path const& canonical_root, std::filesystem::path const& build_dir, std::string const& stem);

// A record of `inputs` as they stand; a file changed at or after `build_start` is marked changed.
BuildRecord record_build(std::filesystem::path const& canonical_root, std::string compiler, std::string log,
    BuildInputs const& inputs, std::filesystem::file_time_type build_start);

// The files of the build folder, by path below it, with their contents. The PDF, the logs, SyncTeX, the recorder,
// biblatex's requests to biber and latexmk's own files are left out: TeX never reads them.
std::map<std::string, std::string> build_files_state(std::filesystem::path const& build_dir, std::string const& stem);

// Of the build folder's files, those TeX read in its last pass before writing them (a file written first and read
// after, as some packages' metadata, says nothing of the pass before), and those it looked for and did not find.
std::set<std::string> read_back_files(std::filesystem::path const& build_dir, std::string const& stem);

// A search path of `folders` before the one this process inherited in `variable`, as latexmk gives TeX and the
// bibliography tools.
std::string search_path(char const* variable, std::vector<std::filesystem::path> const& folders);

// What TeX's last pass left for the bibliography and index tools.
PassTraces pass_traces(
    std::filesystem::path const& build_dir, std::string const& stem, std::filesystem::path const& canonical_root);

// The files TeX wrote in its last pass below the build folder, by path below it.
std::set<std::string> written_files(std::filesystem::path const& build_dir, std::string const& stem);

// What TeX's last log says is still unresolved ("There were undefined references.", "Rerun to get
// cross-references right."), as it says it; nothing when the document settled.
std::optional<std::string> unsettled_message(std::string_view tex_log);

// Whether a failed build stopped inside one of the build folder's own files, such as an .aux or .out that a killed
// pass left cut short: TeX's log places its error there, or biber found its request malformed. The file's name
// below the build folder; nothing otherwise.
std::optional<std::string> stopped_in_build_file(
    std::filesystem::path const& build_dir, std::string const& stem, std::string_view console_log);

// The bibliography a failed build's TeX refused as another tool's: biblatex stops at the .bbl that BibTeX wrote
// while the document still used it ("File 'main.bbl' not created by biblatex."). Its name below the build folder;
// nothing otherwise.
std::optional<std::string> bibliography_of_another_tool(
    std::filesystem::path const& build_dir, std::string const& stem);

// Removes every file of the build folder and keeps its folders, as `latexmk -C` leaves a clean start.
void remove_build_files(std::filesystem::path const& build_dir);

// The last good build's PDF and SyncTeX, kept beside the build while TeX runs. The PDF is moved, so that TeX
// ending well without a page hands back no PDF, or copied, for latexmk, which leaves a PDF it finds current alone.
// The SyncTeX is copied: TeX replaces it only as it ends, and until then a double click on the PDF on show reads
// it. A failed build puts both back, as its PDF is the one still on show.
enum class LastGood { Moved, Copied };
void keep_last_good(std::filesystem::path const& build_dir, std::string const& stem, LastGood);
void settle_last_good(std::filesystem::path const& build_dir, std::string const& stem, bool failed);

enum class PassesOutcome { Settled, Failed, TimedOut, Unsettled };

struct PassesRun {
    PassesOutcome outcome;
    std::string log;
    int tex_runs = 0; // none when the tools, run first, changed nothing TeX reads: the last build's PDF stands
    std::optional<std::string> stopped; // how a run that gave no exit status ended (how_run_ended)
    std::string failed_log; // the log, below the build folder, of a bibliography tool that failed
};

struct TexPasses {
    std::filesystem::path pdflatex;
    std::vector<std::string> arguments;
    std::filesystem::path canonical_root;
    std::filesystem::path build_dir;
    std::string stem;
    // Build folders of the project's other documents, where TeX looks after its own folder and before the project
    // (a companion's .aux for xr, its PDF to include).
    std::vector<std::filesystem::path> companions;
    EnvironmentPairs environment;
    ProgressSink const* progress;
    std::chrono::milliseconds timeout;
    // Only what the tools read (a database, a style) changed since the last good build: they run before TeX, as
    // latexmk runs them, and TeX runs only if what they wrote changed.
    bool tools_first = false;
};

// pdflatex, then each tool the pass left work for, until the files TeX reads back stop changing. One time limit
// covers all the runs.
PassesRun run_tex_passes(TexPasses const&);

}
