#include "latex/latex_build.h"
#include "base/confine.h"
#include "base/hex.h"
#include "base/os_error.h"
#include "base/text.h"
#include "latex/build_processes.h"
#include "latex/tex_passes.h"
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <openssl/sha.h>
#include <utility>
#include <vector>

namespace fenk {

std::string build_dir_id(std::string_view root, std::string_view main_tex_path)
{
    std::string input;
    input.reserve(root.size() + 1 + main_tex_path.size());
    input.append(root);
    input.push_back('\0');
    input.append(main_tex_path);
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<unsigned char const*>(input.data()), input.size(), digest);
    return hex_encode(digest).substr(0, 16);
}

std::filesystem::path latex_build_dir(
    std::filesystem::path const& data_dir, std::string_view root, std::string_view main_tex_path)
{
    return data_dir / "latex-builds" / build_dir_id(root, main_tex_path);
}

Result<std::filesystem::path> resolve_main_tex(
    std::filesystem::path const& canonical_root, std::string_view main_tex_path)
{
    // Joining keeps an absolute main file as it is: it is accepted when it lies inside the root.
    return confine_path(canonical_root, canonical_root / std::filesystem::path(main_tex_path), MustExist::Yes);
}

namespace {

bool has_tex_suffix(std::string_view path)
{
    if (path.size() < 4)
        return false;
    std::string suffix(path.substr(path.size() - 4));
    for (char& c : suffix)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return suffix == ".tex";
}

// Two compiles of one pair would write the same files at once; each build folder takes one compile at a time.
std::shared_ptr<std::mutex> build_dir_lock(std::filesystem::path const& build_dir)
{
    static std::mutex locks_mutex;
    static std::map<std::string, std::weak_ptr<std::mutex>> locks;
    std::lock_guard guard(locks_mutex);
    std::erase_if(locks, [](auto const& entry) { return entry.second.expired(); });
    auto& slot = locks[build_dir.string()];
    auto lock = slot.lock();
    if (!lock) {
        lock = std::make_shared<std::mutex>();
        slot = lock;
    }
    return lock;
}

// pdflatex writes an .aux file per \include beside the output, in the same sub-folder as the source, and stops
// when that folder is missing from the build folder. Hidden folders (.git, caches) are left out. A link to a folder
// is mirrored by its name; what lies under it only when it leads to a folder of the project, never out of it.
void mirror_project_folders(std::filesystem::path const& root, std::filesystem::path const& build_dir)
{
    namespace fs = std::filesystem;
    constexpr int max_folders = 10'000;
    int count = 0;
    std::vector<std::pair<fs::path, fs::path>> links; // each link to a folder, and its mirror
    // Walks `source` without following links, making each folder it finds under `mirror`.
    auto const mirror_tree = [&](fs::path const& source, fs::path const& mirror, bool note_links) {
        std::error_code error;
        fs::recursive_directory_iterator walk(source, fs::directory_options::skip_permission_denied, error);
        for (auto end = fs::recursive_directory_iterator(); !error && walk != end; walk.increment(error)) {
            auto const& entry = *walk;
            std::error_code ignored;
            if (!entry.is_directory(ignored)) // follows a link
                continue;
            // The build folder itself may lie inside the project: never mirror it into itself.
            if (entry.path().filename().string().starts_with('.') || lies_inside(entry.path(), build_dir)) {
                walk.disable_recursion_pending();
                continue;
            }
            if (++count > max_folders)
                return;
            auto const folder = mirror / entry.path().lexically_relative(source);
            fs::create_directories(folder, ignored);
            if (note_links && entry.is_symlink(ignored))
                links.emplace_back(entry.path(), folder);
        }
    };
    mirror_tree(root, build_dir, true);
    for (auto const& [link, folder] : links) {
        std::error_code error;
        auto const target = fs::canonical(link, error);
        // A link to a folder that holds it would mirror the project again inside itself.
        if (error || !lies_inside(target, root) || lies_inside(target, build_dir) || lies_inside(link, target))
            continue;
        mirror_tree(target, folder, false); // One step through links: a link met there is mirrored by name only.
    }
}

// The main file as the checks saw it, lexically normalised. Given "sub/../main.tex" unchanged, the system would
// follow a link at sub before climbing back, out of the project, and fail where sub does not exist.
std::string engine_main_path(std::filesystem::path const& canonical_root, std::string const& main_tex_path)
{
    std::filesystem::path const given(main_tex_path);
    auto const normal = normalise_lexically(canonical_root / given);
    return (given.is_absolute() ? normal : normal.lexically_relative(canonical_root)).string();
}

// Where a candidate leaves its list of the files the document read: its dependency list, or pdfTeX's recorder file.
std::filesystem::path dependency_file(
    std::string_view compiler, std::filesystem::path const& build_dir, std::string const& stem)
{
    return build_dir / (stem + (compiler == "pdflatex" ? ".fls" : ".deps.mk"));
}

std::optional<std::vector<std::string>> read_dependencies(
    std::string_view compiler, std::filesystem::path const& file, std::filesystem::path const& canonical_root)
{
    auto text = read_whole_file(file);
    if (!text || !is_valid_utf8(*text))
        return std::nullopt;
    if (compiler == "tectonic")
        return parse_make_deps(*text, canonical_root);
    if (compiler == "latexmk")
        return parse_latexmk_deps(*text, canonical_root);
    return parse_recorder_inputs(*text, canonical_root);
}

// The build's own notes first, then as much of the end of `log` as the limit leaves room for.
std::string with_notes(std::string const& notes, std::string_view log)
{
    auto kept = tail_log(log);
    auto const over = notes.size() + kept.size();
    if (over <= LOG_TAIL_BYTES)
        return notes + kept;
    std::size_t start = over - LOG_TAIL_BYTES;
    while (start < kept.size() && (static_cast<unsigned char>(kept[start]) & 0xC0) == 0x80)
        ++start;
    return notes + kept.substr(start);
}

std::string compile_failure(std::string_view heading, std::string const& notes, std::string const& log,
    std::filesystem::path const& build_dir, std::string const& main_tex_path, std::string const& failed_log = {})
{
    auto outputs = read_latex_outputs(build_dir, main_tex_path);
    // A section's or a unit's bibliography that failed: its own log, which the main one's does not hold.
    if (!failed_log.empty() && failed_log != latex_stem(main_tex_path) + ".blg")
        if (auto const text = read_whole_file(build_dir / failed_log); text && is_valid_utf8(*text))
            outputs += "\n\n===== " + failed_log + " =====\n" + tail_log(*text);
    return std::string(heading) + "\n" + with_notes(notes, log + outputs);
}

// Records a good build for the next compile to compare with. None when TeX's recorder does not show the main file
// read: a record without it would call every later compile done.
void record_good_build(std::filesystem::path const& canonical_root, std::filesystem::path const& build_dir,
    std::string const& stem, std::string const& engine_main, std::string compiler, std::string const& log,
    BuildInputs inputs, std::filesystem::file_time_type build_start)
{
    auto const main = relative_to_root(canonical_root, (canonical_root / engine_main).lexically_normal());
    if (!inputs.read_by_tex.contains(main))
        return;
    write_build_record(build_dir, stem, record_build(canonical_root, std::move(compiler), log, inputs, build_start));
}

// The documents beside the main file whose own builds left an .aux or a PDF: a document that reads its companion's
// (xr's \externaldocument, \includepdf) finds them there before any copy in the project.
std::vector<std::filesystem::path> companion_build_dirs(std::filesystem::path const& data_dir, std::string const& root,
    std::filesystem::path const& canonical_root, std::string const& main_tex_path, std::string const& engine_main)
{
    std::vector<std::filesystem::path> found;
    auto const main = (canonical_root / engine_main).lexically_normal();
    std::error_code error;
    std::filesystem::directory_iterator list(main.parent_path(), error);
    for (auto end = std::filesystem::directory_iterator(); !error && list != end; list.increment(error)) {
        auto const& name = list->path().filename();
        std::error_code ignored;
        if (name == main.filename() || !has_tex_suffix(name.string()) || !list->is_regular_file(ignored))
            continue;
        // Spelled as the main file is, which is how its own compiles name it.
        auto const companion = std::filesystem::path(main_tex_path).replace_filename(name).string();
        auto const folder = latex_build_dir(data_dir, root, companion);
        auto const stem = latex_stem(companion);
        if (std::filesystem::exists(folder / (stem + ".aux"), ignored)
            || std::filesystem::exists(folder / (stem + ".pdf"), ignored))
            found.push_back(folder);
    }
    std::ranges::sort(found);
    return found;
}

// A line the build adds at the top of its log, about itself rather than TeX.
std::string build_note(std::string_view text) { return "Fenk: " + std::string(text) + "\n"; }
std::string build_warning(std::string_view text) { return "Fenk warning: " + std::string(text) + "\n"; }
std::string build_error(std::string_view text) { return "Fenk error: " + std::string(text) + "\n"; }

// The last TeX pass still reports unresolved references: said at the top of the log, and no record is kept, so
// the next compile runs TeX again rather than answering that nothing changed.
std::optional<std::string> unsettled_warning(std::filesystem::path const& build_dir, std::string const& stem)
{
    auto const message = unsettled_message(read_whole_file(build_dir / (stem + ".log")).value_or(""));
    if (!message)
        return std::nullopt;
    return build_warning("The document has not settled: TeX's last pass still says \"" + *message + "\"");
}

struct OwnPasses {
    std::filesystem::path pdflatex;
    std::filesystem::path canonical_root;
    std::filesystem::path build_dir;
    std::string stem;
    std::string engine_main;
    std::vector<std::filesystem::path> companions;
    EnvironmentPairs environment;
    ProgressSink const* progress;
    std::chrono::milliseconds timeout;
    std::filesystem::file_time_type build_start;
};

// The build's own TeX passes in latexmk's place. Nothing changed since the last good build: its result as it
// stands. `notes` open the log.
Result<LatexCompileResult> own_tex_passes(
    OwnPasses const& run, std::optional<BuildRecord> record, std::string const& main, std::string const& notes)
{
    auto const pdf = run.build_dir / (run.stem + ".pdf");
    std::error_code error;
    bool tools_first = false;
    if (record && std::filesystem::is_regular_file(pdf, error)) {
        auto const changed = changed_sources(*record, run.canonical_root);
        if (changed.empty()) {
            std::vector<std::string> paths;
            for (auto const& source : record->sources)
                paths.push_back(source.path);
            auto result = build_latex_result(run.build_dir, run.stem, record->compiler, record->log, paths);
            if (result)
                write_build_record(run.build_dir, run.stem, *record); // with the times of files saved unchanged
            return result;
        }
        tools_first = record->compiler == "pdflatex" && std::ranges::none_of(changed, &BuildSource::read_by_tex);
    }

    auto passes = run_tex_passes(
        { run.pdflatex, compiler_args("pdflatex", run.engine_main, run.build_dir, std::nullopt), run.canonical_root,
            run.build_dir, run.stem, run.companions, run.environment, run.progress, run.timeout, tools_first });
    auto const failure_notes = notes + (passes.stopped ? build_error(*passes.stopped) : "");
    switch (passes.outcome) {
    case PassesOutcome::TimedOut:
        return Error { compile_failure(
            "LaTeX compile timed out.", failure_notes, passes.log, run.build_dir, main, passes.failed_log) };
    case PassesOutcome::Failed:
        return Error { compile_failure(
            "LaTeX compile failed.", failure_notes, passes.log, run.build_dir, main, passes.failed_log) };
    case PassesOutcome::Unsettled:
        return Error { compile_failure("LaTeX compile failed.", notes,
            passes.log + "\nThe document's cross-references still changed after " + std::to_string(MAX_TEX_PASSES)
                + " TeX passes.\n",
            run.build_dir, main) };
    case PassesOutcome::Settled:
        break;
    }
    auto inputs = build_inputs(run.canonical_root, run.build_dir, run.stem);
    std::vector<std::string> const listed(inputs.project.begin(), inputs.project.end());
    auto const unsettled = unsettled_warning(run.build_dir, run.stem);
    // Without a TeX pass the last build's log still tells of its TeX, and the tools' runs follow it.
    auto const log = passes.tex_runs == 0 ? tail_log(record->log + passes.log)
                                          : with_notes(notes + unsettled.value_or(""), passes.log);
    auto result = build_latex_result(run.build_dir, run.stem, "pdflatex", log, listed);
    if (result && !unsettled)
        record_good_build(run.canonical_root, run.build_dir, run.stem, run.engine_main, "pdflatex", log,
            std::move(inputs), run.build_start);
    return result;
}

}

Result<LatexCompileResult> compile_latex(LatexContext const& context, std::string const& root,
    std::string const& main_tex_path, ProgressSink const* progress)
{
    if (main_tex_path.size() > MAX_MAIN_TEX_PATH_BYTES)
        return Error { "path is too long" };
    if (!has_tex_suffix(main_tex_path))
        return Error { "LaTeX compile target must be a .tex file" };
    std::error_code error;
    auto const canonical_root = std::filesystem::canonical(root, error);
    if (error || !std::filesystem::is_directory(canonical_root, error))
        return Error { "project root is not open" };
    if (auto resolved = resolve_main_tex(canonical_root, main_tex_path); !resolved)
        return resolved.error();
    if (!context.data_dir)
        return Error { app_data_dir_error(unknown_data_dir_reason) };

    auto const build_dir = latex_build_dir(*context.data_dir, root, main_tex_path);
    std::filesystem::create_directories(build_dir, error);
    if (error)
        return Error { "cannot create build dir: " + os_error_text(error) };
    std::string const stem = latex_stem(main_tex_path);
    std::string const engine_main = engine_main_path(canonical_root, main_tex_path);
    auto const latexmkrc = latexmkrc_name(canonical_root);
    auto const environment = compiler_env(context);
    std::filesystem::path const tectonic = locate_tectonic(context).value_or("tectonic");

    auto const lock = build_dir_lock(build_dir);
    std::lock_guard const compiling(*lock);
    end_build_left_running(build_dir);
    mirror_project_folders(canonical_root, build_dir);
    auto const companions = companion_build_dirs(*context.data_dir, root, canonical_root, main_tex_path, engine_main);

    // A record of the last good build is only good for the compile right after it.
    auto const record = read_build_record(build_dir, stem);
    remove_build_record(build_dir, stem);
    auto const build_start = std::filesystem::file_time_type::clock::now();

    // latexmk never starts where the project configures it, since its configuration is code; the build's own
    // passes run there as anywhere, and say so.
    std::string notes;
    if (latexmkrc)
        notes = build_note("The project's " + *latexmkrc
            + " was not run: latexmk is left out where a project configures it, so what it sets there (a search "
              "path, another engine) does not apply. pdflatex and its tools ran directly.");

    // latexmk and bare pdflatex find a companion's files there too: their own output folder comes first anyway.
    auto candidate_environment = environment;
    if (!companions.empty())
        candidate_environment.emplace_back("TEXINPUTS", search_path("TEXINPUTS", companions));

    auto const attempt = [&](std::string const& opening) -> Result<LatexCompileResult> {
        std::string log;
        for (auto const& compiler : LATEX_COMPILERS) {
            std::filesystem::path const program
                = compiler.name == "tectonic" ? tectonic : std::filesystem::path(compiler.name);
            if (compiler.name == "latexmk") {
                auto const pdflatex = find_tool("pdflatex", environment);
                bool const own = latexmkrc || (find_tool(program, environment) && !latexmk_configured_outside(context));
                if (pdflatex && own)
                    return own_tex_passes(OwnPasses { *pdflatex, canonical_root, build_dir, stem, engine_main,
                                              companions, environment, progress, context.run_timeout, build_start },
                        record, main_tex_path, opening);
                if (latexmkrc)
                    continue;
            }
            // An engine that ends well without writing a PDF must not hand back the previous compile's. latexmk
            // fails when no PDF comes out, and leaves one alone only when it is current: keeping it for latexmk
            // spares a TeX run when nothing changed. Its dependency list it writes every time, like the others.
            auto const dependencies_from = dependency_file(compiler.name, build_dir, stem);
            if (find_tool(program, environment)) {
                std::filesystem::remove(dependencies_from, error);
                keep_last_good(build_dir, stem, compiler.name == "latexmk" ? LastGood::Copied : LastGood::Moved);
            }
            bool not_found = false;
            for (int pass = 0; pass < compiler.passes; ++pass) {
                auto const arguments = compiler_args(compiler.name, engine_main, build_dir,
                    compiler.name == "pdflatex" ? std::nullopt : std::optional(dependencies_from));
                auto run = run_tool(program, arguments, canonical_root, candidate_environment, progress,
                    context.run_timeout, build_dir);
                if (run.not_found) {
                    not_found = true;
                    break;
                }
                log = tail_log(log + run.stdout_text + run.stderr_text);
                auto const stopped = how_run_ended(program, run);
                auto const failure_notes = opening + (stopped ? build_error(*stopped) : "");
                if (run.timed_out || run.exit_code != 0)
                    settle_last_good(build_dir, stem, true);
                if (run.timed_out)
                    return Error { compile_failure(
                        "LaTeX compile timed out.", failure_notes, log, build_dir, main_tex_path) };
                if (run.exit_code != 0)
                    return Error { compile_failure(
                        "LaTeX compile failed.", failure_notes, log, build_dir, main_tex_path) };
            }
            settle_last_good(build_dir, stem, not_found);
            if (not_found)
                continue;
            auto dependencies = read_dependencies(compiler.name, dependencies_from, canonical_root);
            if (compiler.name == "latexmk") {
                auto const unsettled = unsettled_warning(build_dir, stem);
                log = with_notes(opening + unsettled.value_or(""), log);
                if (dependencies && !unsettled)
                    record_good_build(canonical_root, build_dir, stem, engine_main, "latexmk", log,
                        build_inputs(canonical_root, build_dir, stem), build_start);
            }
            return build_latex_result(build_dir, stem, compiler.name, log, std::move(dependencies));
        }
        return Error { "No LaTeX compiler found. Install tectonic (recommended), latexmk, or pdflatex and try again." };
    };
    auto result = attempt(notes);
    if (!result && result.error().text.starts_with("LaTeX compile failed.")) {
        // A pass killed while it wrote left an auxiliary file cut short, or the document moved to biblatex from
        // BibTeX, whose bibliography stays: every later pass would stumble over it. Once, from clean auxiliary
        // files, as `latexmk -C` would leave them.
        std::optional<std::string> why;
        if (auto const cut = stopped_in_build_file(build_dir, stem, result.error().text)) {
            bool const biblatex
                = read_whole_file(build_dir / *cut).value_or("").find("\\abx@aux@") != std::string::npos;
            why = *cut
                + (biblatex ? " was written by biblatex, which the document no longer loads"
                            : " was cut short, as a build stopped midway leaves it");
        } else if (auto const bibliography = bibliography_of_another_tool(build_dir, stem))
            why = *bibliography + " was written by BibTeX, and biblatex reads only its own";
        if (why) {
            remove_build_files(build_dir);
            result = attempt(notes + build_note(*why + "; the build started again from clean auxiliary files."));
        }
    }
    return result;
}

}
