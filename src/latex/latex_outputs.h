#pragma once
// What a compile hands back and how it is read from the build folder: the PDF's bytes, the log, the
// project files the document read, and the excerpts of the engine's own files that failure texts end with.
#include "base/result.h"
#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk {

constexpr std::uintmax_t MAX_PREVIEW_PDF_BYTES = 30'000'000;

struct LatexCompileResult {
    std::string pdf_path;
    std::string pdf; // the bytes, answered beside the record rather than in it
    std::string compiler;
    std::string log;
    std::optional<std::vector<std::string>> dependencies; // root-relative, sorted; never an empty list
};
// In the declared order: pdfPath, compiler, log, dependencies.
void to_json(nlohmann::ordered_json&, LatexCompileResult const&);
void to_json(nlohmann::json&, LatexCompileResult const&);

// The file name of `main_tex_path` without its last extension; empty when it names no file.
std::string latex_stem(std::string_view main_tex_path);

// Reads <stem>.pdf; "LaTeX compiler finished, but no PDF was produced." or "Compiled PDF is too large to preview."
Result<LatexCompileResult> build_latex_result(std::filesystem::path const& build_dir, std::string_view stem,
    std::string_view compiler, std::string log, std::optional<std::vector<std::string>> dependencies);

// "\n\n===== main.log =====\n" and the file's tail, for each of log, blg and bbl that holds text.
std::string read_latex_outputs(std::filesystem::path const& build_dir, std::string_view main_tex_path);

// The prerequisites of the makefile rule tectonic writes, as paths below `canonical_root`.
std::vector<std::string> parse_make_deps(std::string_view text, std::filesystem::path const& canonical_root);

// The files pdfTeX read, from the recorder file its -recorder option writes (<stem>.fls), as paths below
// `canonical_root`.
std::vector<std::string> parse_recorder_inputs(std::string_view text, std::filesystem::path const& canonical_root);

// The files latexmk's -deps-out list names, bibliography databases included, as paths below `canonical_root`.
std::vector<std::string> parse_latexmk_deps(std::string_view text, std::filesystem::path const& canonical_root);

// Every name in that list, as latexmk wrote it (relative to where it ran, or absolute).
std::vector<std::string> latexmk_deps_names(std::string_view text);

// The lines of a text, without their line ends.
std::vector<std::string_view> text_lines(std::string_view text);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_whole_file(std::filesystem::path const& path);

// A file's size and times in nanoseconds, as stat gives them; nothing for a folder or a file that is not there.
struct FileStamp {
    std::int64_t size;
    std::int64_t mtime_ns;
    std::int64_t ctime_ns;
};
std::optional<FileStamp> file_stamp(std::filesystem::path const& path);

// A file clock's time in nanoseconds on the system clock's epoch, which the stamps use: the file clock's own may
// lie ahead, which would make every time negative.
std::int64_t file_time_ns(std::filesystem::file_time_type);

// Written aside and renamed over `path`, unsynced: the build's own bookkeeping, which a crash may lose but never
// leaves half written. False when it could not be written.
bool replace_build_file(std::filesystem::path const& path, std::string_view content);

}
