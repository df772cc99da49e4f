/*
 * Runs the TeX passes of a build and keeps the record that decides whether the next build is
 * needed. run_tex_passes alternates the TeX program with the bibliography and index tools until
 * the files TeX reads back stop changing. It stops after MAX_TEX_PASSES passes or at one overall
 * time limit, and meanwhile keeps the previous PDF and SyncTeX under .last-good names. After a
 * build, build_inputs gathers what was used from the recorder, the .deps.mk list, the tool sources
 * and the log, and record_build stamps those files. write_build_record stores the result, and a
 * later changed_sources compares it with the disk.
 */
#include "latex/tex_passes.h"
#include "base/confine.h"
#include "base/sha256.h"
#include "base/text.h"
#include "latex/latex_outputs.h"
#include "latex/tex_tools.h"
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>

namespace fenk {

namespace {

// A file that only sets the PDF mode, which the -pdf option given to latexmk overrides.
bool only_sets_pdf_mode(std::string_view text)
{
    // Every line that is not blank or a comment must read "$pdf_mode = <digits> ;", with optional
    // spaces. For example, "$pdf_mode = 1;" passes, while "$pdf_mode = 1; $x = 2;" fails because
    // more than ";" follows the digits. An empty file passes.
    for (auto line : text_lines(text)) {
        line = trim_white_space(line);
        if (line.empty() || line.starts_with('#'))
            continue;
        if (!line.starts_with("$pdf_mode"))
            return false;
        // 9 is the length of "$pdf_mode", so rest starts just after the name.
        auto rest = trim_white_space(line.substr(9));
        if (!rest.starts_with('='))
            return false;
        rest = trim_white_space(rest.substr(1));
        auto const digits = rest.find_first_not_of("0123456789");
        // digits == 0 means there is no number. npos means nothing follows the number, not even
        // the ";".
        if (digits == 0 || digits == std::string_view::npos || trim_white_space(rest.substr(digits)) != ";")
            return false;
    }
    return true;
}

std::filesystem::path record_path(std::filesystem::path const& build_dir, std::string const& stem)
{
    return build_dir / (stem + ".sources.json");
}

// Each INPUT and OUTPUT line of TeX's recorder, in order, as an absolute path.
struct Recorded {
    bool input;
    std::filesystem::path path;
};
// A PWD line changes the folder that later relative names are joined to. An absolute name replaces
// that folder when joined. Keywords with nothing after them, and all other lines, add no entry.
std::vector<Recorded> recorder_lines(std::string_view recorder, std::filesystem::path const& canonical_root)
{
    std::filesystem::path folder = canonical_root; // where TeX ran, for a relative name
    std::vector<Recorded> recorded;
    for (auto const line : text_lines(recorder)) {
        if (line.starts_with("PWD "))
            folder = std::filesystem::path(line.substr(4));
        else if (line.starts_with("INPUT ") && line.size() > 6)
            recorded.push_back({ true, (folder / std::filesystem::path(line.substr(6))).lexically_normal() });
        else if (line.starts_with("OUTPUT ") && line.size() > 7)
            recorded.push_back({ false, (folder / std::filesystem::path(line.substr(7))).lexically_normal() });
    }
    return recorded;
}

// The names LaTeX's log says it looked for and did not find ("No file main.toc.").
std::vector<std::string> missing_in_log(std::string_view log)
{
    std::vector<std::string> names;
    for (auto const line : text_lines(log))
        if (line.starts_with("No file ") && line.ends_with('.') && line.size() > 9)
            names.emplace_back(line.substr(8, line.size() - 9));
    return names;
}

// The bibliographies TeX's last pass read or looked for, by their names below the build folder without ".bbl".
// One TeX found in the project stands for the build folder's, where BibTeX writes it and TeX looks first.
std::set<std::string> bibliographies_read(
    std::filesystem::path const& build_dir, std::string const& stem, std::filesystem::path const& canonical_root)
{
    std::set<std::string> names;
    // Only relative .bbl names that stay below their base after normalizing are kept, without the
    // extension. "sub/refs.bbl" gives "sub/refs", while "../x.bbl" and absolute names are dropped.
    auto const add = [&](std::filesystem::path const& name) {
        auto const normal = name.lexically_normal();
        if (normal.extension() == ".bbl" && !normal.empty() && normal.is_relative() && *normal.begin() != "..")
            names.insert(std::filesystem::path(normal).replace_extension().generic_string());
    };
    auto const recorder = read_whole_file(build_dir / (stem + ".fls")).value_or("");
    // The build folder is tried first, so a .bbl there is named relative to it even when the build
    // folder lies below the root.
    for (auto const& line : recorder_lines(recorder, canonical_root))
        if (line.input && lies_inside(line.path, build_dir))
            add(line.path.lexically_relative(build_dir));
        else if (line.input && lies_inside(line.path, canonical_root))
            add(line.path.lexically_relative(canonical_root));
    // Log names are taken as written, and add drops any that are not relative .bbl names.
    for (auto const& name : missing_in_log(read_whole_file(build_dir / (stem + ".log")).value_or("")))
        add(name);
    return names;
}

constexpr char const* LAST_GOOD_OUTPUTS[] = { ".pdf", ".synctex.gz" };
constexpr std::string_view LAST_GOOD_SUFFIX = ".last-good";

// A project file's content digest; empty when it cannot be read.
std::string content_digest(std::filesystem::path const& path)
{
    auto const text = read_whole_file(path);
    // changed_sources compares digests only when a stored digest is non-empty, so an unreadable
    // file never matches one.
    return text ? sha256_of_text(*text) : std::string();
}

}

// The result is true when the context's latexmk_system_rc is set, when any user file exists
// whatever it holds, or when the first system file found does more than set the PDF mode.
bool latexmk_configured_outside(LatexContext const& context)
{
    if (context.latexmk_system_rc)
        return true;
    std::vector<std::filesystem::path> user_files;
    bool const has_home = context.home && !context.home->empty();
    // latexmk takes ~/.config when XDG_CONFIG_HOME is not set.
    if (context.xdg_config_home && !context.xdg_config_home->empty())
        user_files.push_back(std::filesystem::path(*context.xdg_config_home) / "latexmk" / "latexmkrc");
    else if (has_home)
        user_files.push_back(std::filesystem::path(*context.home) / ".config" / "latexmk" / "latexmkrc");
    if (has_home)
        user_files.push_back(std::filesystem::path(*context.home) / ".latexmkrc");
    // An error while checking counts as the file being absent.
    for (auto const& file : user_files) {
        std::error_code error;
        if (std::filesystem::exists(file, error))
            return true;
    }
    // latexmk reads the first of these that exists.
    for (char const* name : { "LatexMk", "latexmkrc" })
        for (char const* folder :
            { "/etc", "/opt/local/share/latexmk", "/usr/local/share/latexmk", "/usr/local/lib/latexmk" }) {
            // The search goes through every folder for LatexMk, then every folder for latexmkrc,
            // and the first file that exists decides the result.
            auto const file = std::filesystem::path(folder) / name;
            std::error_code error;
            if (!std::filesystem::exists(file, error))
                continue;
            // A file that exists but cannot be read counts as configuring latexmk.
            auto const text = read_whole_file(file);
            return !text || !only_sets_pdf_mode(*text);
        }
    return false;
}

// Any missing or wrongly typed field rejects the whole record with nullopt, so a damaged file
// never yields a partial record. Only sha256 is optional: when it is missing or not a string, it
// reads as empty.
std::optional<BuildRecord> read_build_record(std::filesystem::path const& build_dir, std::string const& stem)
{
    auto const text = read_whole_file(record_path(build_dir, stem));
    if (!text)
        return std::nullopt;
    // With exceptions off, bad text parses to a discarded value, which is not an object.
    auto const json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object() || !json.value("compiler", nlohmann::json()).is_string()
        || !json.value("log", nlohmann::json()).is_string())
        return std::nullopt;
    BuildRecord record { json["compiler"], json["log"], {}, {} };
    // Both lists must be arrays, even when empty. write_build_record writes both every time.
    for (auto [key, list] : { std::pair { "sources", &record.sources }, std::pair { "outside", &record.outside } }) {
        auto const& entries = json.value(key, nlohmann::json());
        if (!entries.is_array())
            return std::nullopt;
        for (auto const& entry : entries) {
            if (!entry.is_object() || !entry.value("path", nlohmann::json()).is_string()
                || !entry.value("tex", nlohmann::json()).is_boolean())
                return std::nullopt;
            for (auto const* number : { "size", "mtime", "ctime" })
                if (!entry.value(number, nlohmann::json()).is_number_integer())
                    return std::nullopt;
            auto const digest = entry.value("sha256", nlohmann::json(""));
            list->push_back({ entry["path"], entry["size"], entry["mtime"], entry["ctime"], entry["tex"],
                digest.is_string() ? digest.get<std::string>() : std::string() });
        }
    }
    return record;
}

void write_build_record(std::filesystem::path const& build_dir, std::string const& stem, BuildRecord const& record)
{
    // The dump below replaces invalid UTF-8 in paths or the log instead of throwing.
    nlohmann::json json { { "compiler", record.compiler }, { "log", record.log } };
    for (auto [key, list] : { std::pair { "sources", &record.sources }, std::pair { "outside", &record.outside } }) {
        auto& entries = json[key] = nlohmann::json::array();
        for (auto const& source : *list) {
            nlohmann::json entry { { "path", source.path }, { "size", source.size }, { "mtime", source.mtime_ns },
                { "ctime", source.ctime_ns }, { "tex", source.read_by_tex } };
            // An empty digest is left out, and read_build_record reads a missing one back as
            // empty.
            if (!source.sha256.empty())
                entry["sha256"] = source.sha256;
            entries.push_back(std::move(entry));
        }
    }
    // A record cut short would read as damaged, which costs a full build, never a wrong answer.
    replace_build_file(
        record_path(build_dir, stem), json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void remove_build_record(std::filesystem::path const& build_dir, std::string const& stem)
{
    std::error_code ignored;
    std::filesystem::remove(record_path(build_dir, stem), ignored);
}

// A stored size of -1 means the file was absent, and it counts as the same only while still
// absent. Otherwise size, mtime and ctime must all match, and a stored mtime of -1 always counts
// as changed. Sources that match by content are updated in record itself, so the record can be
// written back with their new times.
std::vector<BuildSource> changed_sources(BuildRecord& record, std::filesystem::path const& canonical_root)
{
    std::vector<BuildSource> changed;
    for (auto* list : { &record.sources, &record.outside })
        for (auto& source : *list) {
            auto const path = canonical_root / source.path; // an absolute path stays as it is
            auto const stamp = file_stamp(path);
            // For example, a source stored with size 120, whose file still has size 120 and the
            // same mtime but a new ctime, is not the same here. It goes on to the digest check.
            bool const same = source.size < 0 ? !stamp
                                              : stamp && source.mtime_ns >= 0 && stamp->size == source.size
                    && stamp->mtime_ns == source.mtime_ns && stamp->ctime_ns == source.ctime_ns;
            if (same)
                continue;
            // Saved unchanged: compared by content, as latexmk does, and taken with its new times.
            if (stamp && source.mtime_ns >= 0 && stamp->size == source.size && !source.sha256.empty()
                && content_digest(path) == source.sha256) {
                source.mtime_ns = stamp->mtime_ns;
                source.ctime_ns = stamp->ctime_ns;
                continue;
            }
            // Outside sources, which record_build stores without a digest, end up here whenever
            // their times differ.
            changed.push_back(source);
        }
    return changed;
}

// Inputs come from four places. Recorder INPUT lines count as read by TeX. Tool sources and
// .deps.mk names count as not read by TeX. Missing names in the log count as absent. The sets
// merge duplicates, and a path once flagged as read by TeX keeps that flag when it is found again
// elsewhere.
BuildInputs build_inputs(
    std::filesystem::path const& canonical_root, std::filesystem::path const& build_dir, std::string const& stem)
{
    BuildInputs inputs;
    // Below the root, outside it, or the build folder's own (nothing to record).
    auto const place = [&](std::filesystem::path const& path, bool by_tex) {
        // The build folder is tested before the root, because it may lie below the root.
        if (lies_inside(path, build_dir))
            return;
        if (lies_inside(path, canonical_root)) {
            auto name = relative_to_root(canonical_root, path);
            if (name.empty())
                return;
            if (by_tex)
                inputs.read_by_tex.insert(name);
            inputs.project.insert(std::move(name));
        } else {
            if (by_tex)
                inputs.outside_read_by_tex.insert(path.string());
            inputs.outside.insert(path.string());
        }
    };
    for (auto const& line : recorder_lines(read_whole_file(build_dir / (stem + ".fls")).value_or(""), canonical_root))
        if (line.input)
            place(line.path, true);
    for (auto const& source :
        tool_sources(build_dir, stem, canonical_root, pass_traces(build_dir, stem, canonical_root)))
        place(source, false);
    if (auto const list = read_whole_file(build_dir / (stem + ".deps.mk")))
        for (auto const& name : latexmk_deps_names(*list))
            place((canonical_root / std::filesystem::path(name)).lexically_normal(), false);
    for (auto const& name : missing_in_log(read_whole_file(build_dir / (stem + ".log")).value_or(""))) {
        auto const path = (canonical_root / std::filesystem::path(name)).lexically_normal();
        std::error_code error;
        // Only names that are still missing and lie inside the root are recorded as absent.
        if (lies_inside(path, canonical_root) && !std::filesystem::exists(path, error))
            if (auto relative = relative_to_root(canonical_root, path); !relative.empty())
                inputs.absent.insert(std::move(relative));
    }
    return inputs;
}

// A missing project or outside file gets size -1, so changed_sources treats it as unchanged only
// while it stays missing. Absent names go to outside with size -1 and read_by_tex true.
BuildRecord record_build(std::filesystem::path const& canonical_root, std::string compiler, std::string log,
    BuildInputs const& inputs, std::filesystem::file_time_type build_start)
{
    BuildRecord record { std::move(compiler), std::move(log), {}, {} };
    auto const start = file_time_ns(build_start);
    auto const stamped = [&](std::string const& path, bool read_by_tex, bool digest) {
        auto const stamp = file_stamp(canonical_root / path);
        BuildSource source { path, -1, 0, 0, read_by_tex, {} };
        if (stamp) {
            // For example, with a build start of 1000, a file whose mtime or ctime is 1000 or
            // later gets mtime -1 and no digest, so the next compile always sees it as changed.
            // Only older project files get a digest.
            source = { path, stamp->size, stamp->mtime_ns, stamp->ctime_ns, read_by_tex, {} };
            // Changed while TeX ran: TeX may have read it before or after, so the next compile takes it as changed.
            if (stamp->mtime_ns >= start || stamp->ctime_ns >= start)
                source.mtime_ns = -1;
            else if (digest)
                source.sha256 = content_digest(canonical_root / path);
        }
        return source;
    };
    for (auto const& path : inputs.project)
        record.sources.push_back(stamped(path, inputs.read_by_tex.contains(path), true));
    // The distribution's files, hundreds of them, change only with an update: their times say enough.
    for (auto const& path : inputs.outside)
        record.outside.push_back(stamped(path, inputs.outside_read_by_tex.contains(path), false));
    // Looked for and not found: one made since builds again.
    for (auto const& path : inputs.absent)
        record.outside.push_back({ path, -1, 0, 0, true, {} });
    return record;
}

// Maps each regular file below the build folder to its content, keyed by its generic relative
// name. Outputs and bookkeeping files, names ending in "(busy)", and links are left out.
// run_tex_passes compares two such snapshots to decide whether TeX must run again.
std::map<std::string, std::string> build_files_state(std::filesystem::path const& build_dir, std::string const& stem)
{
    std::set<std::string> const unread { stem + ".pdf", stem + ".log", stem + ".synctex.gz", stem + ".synctex",
        stem + ".fls", stem + ".fdb_latexmk", stem + ".deps.mk", stem + ".blg", stem + ".sources.json",
        stem + ".sources.json.new", stem + ".bcf", stem + ".run.xml", tool_digests_name(stem),
        tool_digests_name(stem) + ".new", stem + ".pdf" + std::string(LAST_GOOD_SUFFIX),
        stem + ".synctex.gz" + std::string(LAST_GOOD_SUFFIX) };
    std::map<std::string, std::string> state;
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(build_dir, error);
    // An error while opening or stepping ends the walk, leaving whatever was read so far.
    for (auto end = std::filesystem::recursive_directory_iterator(); !error && walk != end; walk.increment(error)) {
        std::error_code ignored;
        if (!walk->is_regular_file(ignored) || walk->is_symlink(ignored))
            continue;
        auto const name = walk->path().lexically_relative(build_dir).generic_string();
        if (unread.contains(name) || name.ends_with("(busy)"))
            continue;
        state[name] = read_whole_file(walk->path()).value_or(std::string());
    }
    return state;
}

// A build-folder file counts as read back only if TeX read it before writing it in the pass. An
// INPUT that follows an OUTPUT of the same name is dropped. Names the log reports missing that now
// exist in the build folder are added.
std::set<std::string> read_back_files(std::filesystem::path const& build_dir, std::string const& stem)
{
    std::set<std::string> written_first;
    std::set<std::string> read;
    auto const recorder = read_whole_file(build_dir / (stem + ".fls")).value_or("");
    // Here relative recorder names are joined to the build folder, not to the root as in
    // build_inputs.
    for (auto const& line : recorder_lines(recorder, build_dir)) {
        if (!lies_inside(line.path, build_dir))
            continue;
        auto name = line.path.lexically_relative(build_dir).generic_string();
        if (!line.input)
            written_first.insert(std::move(name));
        else if (!written_first.contains(name))
            read.insert(std::move(name));
    }
    for (auto const& name : missing_in_log(read_whole_file(build_dir / (stem + ".log")).value_or(""))) {
        std::error_code error;
        if (std::filesystem::exists(build_dir / name, error))
            read.insert(std::filesystem::path(name).lexically_normal().generic_string());
    }
    return read;
}

// Folders go ahead of the variable's current value, each followed by ":". For example, folders /b
// and /c with TEXINPUTS unset give "/b:/c:". The trailing empty entry lets TeX's path search add
// its default path.
std::string search_path(char const* variable, std::vector<std::filesystem::path> const& folders)
{
    std::string path;
    for (auto const& folder : folders)
        path += folder.string() + ":";
    char const* value = std::getenv(variable);
    return path + (value ? value : "");
}

PassTraces pass_traces(
    std::filesystem::path const& build_dir, std::string const& stem, std::filesystem::path const& canonical_root)
{
    return { written_files(build_dir, stem), bibliographies_read(build_dir, stem, canonical_root) };
}

std::set<std::string> written_files(std::filesystem::path const& build_dir, std::string const& stem)
{
    std::set<std::string> written;
    auto const recorder = read_whole_file(build_dir / (stem + ".fls")).value_or("");
    for (auto const& line : recorder_lines(recorder, build_dir))
        if (!line.input && lies_inside(line.path, build_dir))
            written.insert(line.path.lexically_relative(build_dir).generic_string());
    return written;
}

std::optional<std::string> unsettled_message(std::string_view tex_log)
{
    // LaTeX's, natbib's and biblatex's words for a document whose references a further run would change.
    constexpr std::string_view signs[] = { "There were undefined references", "There were undefined citations",
        "Rerun to get", "Please (re)run", "Please rerun" };
    for (auto const line : text_lines(tex_log))
        for (auto const sign : signs)
            if (line.find(sign) != std::string_view::npos)
                return std::string(trim_white_space(line));
    return std::nullopt;
}

// Finds the build-folder file, other than a .tex, in which a failed run stopped. It tries three
// signs in order: a biber error naming <stem>.bcf in the console log, a file:line error in the TeX
// log, and the last file TeX opened when the log says a file ended in the middle of something.
std::optional<std::string> stopped_in_build_file(
    std::filesystem::path const& build_dir, std::string const& stem, std::string_view console_log)
{
    // TeX names the build folder's files by their whole path, the project's relative to it.
    auto const inside = [&](std::string_view name) -> std::optional<std::string> {
        auto const path = std::filesystem::path(name).lexically_normal();
        // Relative names belong to the project, and the build folder itself names no file.
        if (!path.is_absolute() || !lies_inside(path, build_dir) || path == build_dir)
            return std::nullopt;
        return path.lexically_relative(build_dir).generic_string();
    };
    // biber: "ERROR - /…/main.bcf is malformed, last biblatex run probably failed."
    for (auto const line : text_lines(console_log))
        if (line.find("ERROR - ") != std::string_view::npos && line.find(stem + ".bcf") != std::string_view::npos)
            return stem + ".bcf";
    auto const log = read_whole_file(build_dir / (stem + ".log")).value_or("");
    for (auto const line : text_lines(log)) {
        // With -file-line-error TeX places its error at the file it reads: "/…/main.out:2: Undefined control …".
        auto const place = line.find(": ");
        if (place != std::string_view::npos && !line.starts_with("!")) {
            auto const head = line.substr(0, place);
            // For example, in "/b/main.out:2: Undefined" the head is "/b/main.out:2". Only digits
            // follow its last colon, and "/b/main.out" gives "main.out".
            auto const colon = head.rfind(':');
            if (colon != std::string_view::npos && colon + 1 < head.size()
                && head.find_first_not_of("0123456789", colon + 1) == std::string_view::npos) {
                if (auto const file = inside(head.substr(0, colon)); file && !file->ends_with(".tex"))
                    return file;
            }
        }
        // A file that ended in the middle of something is closed by then: the one TeX opened last is the cut one.
        if (line.find("File ended while scanning use of") != std::string_view::npos
            || (line.find("Incomplete \\if") != std::string_view::npos
                && line.find("all text was ignored") != std::string_view::npos)) {
            auto const recorder = read_whole_file(build_dir / (stem + ".fls")).value_or("");
            std::optional<std::filesystem::path> last;
            for (auto const& entry : recorder_lines(recorder, build_dir))
                if (entry.input)
                    last = entry.path;
            if (last && lies_inside(*last, build_dir) && last->extension() != ".tex")
                return last->lexically_relative(build_dir).generic_string();
            // The first such message decides. With no suitable last file, the search stops rather
            // than reading later lines.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Returns the relative name of a .bbl file that exists below the build folder and that biblatex's
// log reports as not created by biblatex. Every occurrence of the message is tried in turn.
std::optional<std::string> bibliography_of_another_tool(std::filesystem::path const& build_dir, std::string const& stem)
{
    constexpr std::string_view sign = "Package biblatex Error: File '";
    auto const log = read_whole_file(build_dir / (stem + ".log")).value_or("");
    for (auto at = log.find(sign); at != std::string::npos; at = log.find(sign, at + 1)) {
        // TeX breaks its log's lines at 79 characters, which may fall inside the message.
        std::string message;
        // Up to 1024 characters after the sign are taken with newlines dropped, which rejoins a
        // path broken across log lines.
        for (char const c : std::string_view(log).substr(at + sign.size(), 1024))
            if (c != '\n')
                message += c;
        auto const end = message.find("' not created by biblatex");
        if (end == std::string::npos)
            continue;
        // The name is joined to the build folder, so an absolute one stands as it is.
        auto const path = (build_dir / std::filesystem::path(message.substr(0, end))).lexically_normal();
        std::error_code error;
        if (path.extension() == ".bbl" && lies_inside(path, build_dir) && path != build_dir
            && std::filesystem::is_regular_file(path, error))
            return path.lexically_relative(build_dir).generic_string();
    }
    return std::nullopt;
}

// Removes every file and link below the build folder but keeps the folders themselves. Links to
// folders are removed as links, not followed. Paths are gathered first and removed only after the
// walk ends.
void remove_build_files(std::filesystem::path const& build_dir)
{
    std::error_code error;
    std::vector<std::filesystem::path> files;
    std::filesystem::recursive_directory_iterator walk(build_dir, error);
    for (auto end = std::filesystem::recursive_directory_iterator(); !error && walk != end; walk.increment(error)) {
        std::error_code ignored;
        if (!walk->is_directory(ignored) || walk->is_symlink(ignored))
            files.push_back(walk->path());
    }
    for (auto const& file : files)
        std::filesystem::remove(file, error);
}

// Each output's older kept copy is dropped first. With Moved, only the PDF is moved, and SyncTeX
// is still copied. A missing output leaves no kept copy.
void keep_last_good(std::filesystem::path const& build_dir, std::string const& stem, LastGood how)
{
    for (auto const* extension : LAST_GOOD_OUTPUTS) {
        auto const output = build_dir / (stem + extension);
        auto const kept = build_dir / (stem + extension + std::string(LAST_GOOD_SUFFIX));
        std::error_code ignored;
        std::filesystem::remove(kept, ignored);
        if (how == LastGood::Moved && std::string_view(extension) == ".pdf")
            std::filesystem::rename(output, kept, ignored);
        else
            std::filesystem::copy_file(output, kept, ignored);
    }
}

// After a failed run with a kept PDF, the kept files replace the outputs. Otherwise the kept
// copies are deleted and the new outputs stay.
void settle_last_good(std::filesystem::path const& build_dir, std::string const& stem, bool failed)
{
    std::error_code ignored;
    bool const kept_pdf = std::filesystem::exists(build_dir / (stem + ".pdf" + std::string(LAST_GOOD_SUFFIX)), ignored);
    for (auto const* extension : LAST_GOOD_OUTPUTS) {
        auto const output = build_dir / (stem + extension);
        auto const kept = build_dir / (stem + extension + std::string(LAST_GOOD_SUFFIX));
        // For example, a timed-out pass with main.pdf.last-good present puts the old main.pdf
        // back. A settled run just deletes main.pdf.last-good.
        if (failed && kept_pdf) {
            std::filesystem::remove(output, ignored);
            std::filesystem::rename(kept, output, ignored);
        } else
            std::filesystem::remove(kept, ignored);
    }
    // TeX that wrote no page left the last build's SyncTeX, which maps no PDF now.
    if (!failed && !std::filesystem::exists(build_dir / (stem + ".pdf"), ignored))
        std::filesystem::remove(build_dir / (stem + ".synctex.gz"), ignored);
}

PassesRun run_tex_passes(TexPasses const& passes)
{
    auto const& build_dir = passes.build_dir;
    auto const& root = passes.canonical_root;
    auto const& stem = passes.stem;
    // As latexmk sets them for TeX Live's programs when the output goes to a folder of its own; BibTeX runs in
    // the build folder and finds the project's databases and styles first.
    std::vector<std::filesystem::path> tex_folders { build_dir };
    tex_folders.insert(tex_folders.end(), passes.companions.begin(), passes.companions.end());
    auto environment = passes.environment;
    environment.emplace_back("TEXMFOUTPUT", build_dir.string());
    environment.emplace_back("TEXINPUTS", search_path("TEXINPUTS", tex_folders));
    environment.emplace_back("BIBINPUTS", search_path("BIBINPUTS", { root, build_dir }));
    environment.emplace_back("BSTINPUTS", search_path("BSTINPUTS", { root }));
    // One deadline covers every program of the build, and each run is given only the time left.
    auto const deadline = std::chrono::steady_clock::now() + passes.timeout;
    PassesRun run { PassesOutcome::Unsettled, {} };
    // One run of a program; false when it failed, with the outcome set.
    auto const ran = [&](std::filesystem::path const& program, std::vector<std::string> const& arguments,
                         std::filesystem::path const& folder, auto const& succeeded) {
        auto const left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Once the deadline has passed, no further program starts, and the outcome becomes
        // TimedOut.
        if (left.count() <= 0) {
            run.stopped = program.filename().string() + " was not started: the build's time limit had passed.";
            run.outcome = PassesOutcome::TimedOut;
            return false;
        }
        auto const tool = run_tool(program, arguments, folder, environment, passes.progress, left, build_dir);
        run.log = tail_log(run.log + tool.stdout_text + tool.stderr_text);
        // A run with no exit code counts as failed even when it did not time out.
        if (!tool.timed_out && !tool.not_found && tool.exit_code && succeeded(*tool.exit_code, tool.stdout_text))
            return true;
        if (tool.not_found)
            run.log = tail_log(run.log + program.string() + " was not found; the document needs it.\n");
        run.stopped = how_run_ended(program, tool);
        run.outcome = tool.timed_out ? PassesOutcome::TimedOut : PassesOutcome::Failed;
        return false;
    };
    // The tools' digests carry over from earlier builds, so tool_job_due can skip a job whose
    // inputs are unchanged.
    auto digests = read_tool_digests(build_dir, stem);
    // Each tool the last pass left work for; false when one failed. The .aux files of a pass are placed once.
    auto const ran_tools = [&](std::filesystem::file_time_type pass_start, bool after_tex) {
        auto const traces = pass_traces(build_dir, stem, root);
        if (after_tex)
            place_bibtex_names(build_dir, root, traces);
        auto const known = digests;
        // The digests as they were before this round, used below to decide whether they must be
        // written again.
        for (auto const& job : tool_jobs(build_dir, stem, root, traces)) {
            if (!tool_job_due(job, build_dir, digests, pass_start))
                continue;
            // Until it ends well, its output answers nothing.
            digests.erase(job.output);
            // The erase is saved before the run, so a run killed midway leaves the job due next
            // time.
            write_tool_digests(build_dir, stem, digests);
            auto const program = find_tool(job.program, environment).value_or(std::filesystem::path(job.program));
            if (!ran(program, job.arguments, job.in_build_folder ? build_dir : root,
                    [&](int code, std::string_view output) { return tool_succeeded(job, code, output); })) {
                // failed_log names the .blg beside the job's output, except for makeindex.
                if (job.program != "makeindex")
                    run.failed_log = std::filesystem::path(job.output).replace_extension(".blg").generic_string();
                return false;
            }
            digests[job.output] = job.digest;
        }
        // The file is written again only when some successful job changed a digest.
        if (digests != known)
            write_tool_digests(build_dir, stem, digests);
        return true;
    };
    // Whether a file TeX read back in its last pass differs between two states of the build folder.
    auto const changed = [&](auto const& before, auto const& after) {
        for (auto const& name : read_back_files(build_dir, stem)) {
            auto const was = before.find(name);
            auto const is = after.find(name);
            // A file present in only one state, or with different contents, is a change. Files TeX
            // did not read back are ignored.
            if ((was == before.end()) != (is == after.end()) || (was != before.end() && was->second != is->second))
                return true;
        }
        return false;
    };
    // As latexmk starts a document it never built: the .aux LaTeX writes for a page without references, so such a
    // document settles in one pass.
    auto const aux = build_dir / (stem + ".aux");
    if (std::error_code error; !std::filesystem::exists(aux, error))
        replace_build_file(aux, "\\relax \n\\gdef \\@abspage@last{1}\n");
    auto before = build_files_state(build_dir, stem);
    // The build folder after the tools: settled when nothing TeX reads back changed, else the state the next pass
    // is measured against.
    auto const settled = [&] {
        auto after = build_files_state(build_dir, stem);
        if (!changed(before, after)) {
            run.outcome = PassesOutcome::Settled;
            return true;
        }
        before = std::move(after);
        return false;
    };
    // With tools_first, the tools run before any TeX. If one fails, or the folder is already
    // settled, TeX never runs, and the outputs are neither kept nor restored.
    if (passes.tools_first && (!ran_tools(std::filesystem::file_time_type::clock::now(), false) || settled()))
        return run;
    // TeX that ends well without a page writes no PDF: an earlier build's must not stand in for it.
    keep_last_good(build_dir, stem, LastGood::Moved);
    auto const finished = [&] {
        // Settled is the only outcome that keeps the new outputs. Failed, TimedOut, and Unsettled
        // after MAX_TEX_PASSES all restore the kept PDF when one exists.
        settle_last_good(build_dir, stem, run.outcome != PassesOutcome::Settled);
        return run;
    };
    for (int pass = 0; pass < MAX_TEX_PASSES; ++pass) {
        auto const pass_start = std::filesystem::file_time_type::clock::now();
        ++run.tex_runs;
        // TeX runs in the root, and only exit code 0 counts as success.
        if (!ran(passes.pdflatex, passes.arguments, root, [](int code, std::string_view) { return code == 0; }))
            return finished();
        // After each pass the tools run, and the folder counts as settled only when the files TeX
        // read back match the previous snapshot.
        if (!ran_tools(pass_start, true) || settled())
            return finished();
    }
    return finished();
}

}
