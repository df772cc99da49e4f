#include "latex/tex_passes.h"
#include "base/confine.h"
#include "base/text.h"
#include "latex/latex_outputs.h"
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <system_error>

namespace fenk {

namespace {

// A file that only sets the PDF mode, which the -pdf option given to latexmk overrides.
bool only_sets_pdf_mode(std::string_view text)
{
    for (auto line : text_lines(text)) {
        line = trim_white_space(line);
        if (line.empty() || line.starts_with('#'))
            continue;
        if (!line.starts_with("$pdf_mode"))
            return false;
        auto rest = trim_white_space(line.substr(9));
        if (!rest.starts_with('='))
            return false;
        rest = trim_white_space(rest.substr(1));
        auto const digits = rest.find_first_not_of("0123456789");
        if (digits == 0 || digits == std::string_view::npos || trim_white_space(rest.substr(digits)) != ";")
            return false;
    }
    return true;
}

std::filesystem::path record_path(std::filesystem::path const& build_dir, std::string const& stem)
{
    return build_dir / (stem + ".sources.json");
}

// On the system clock's epoch: the file clock's may lie ahead, which would make every time negative.
std::int64_t nanoseconds(std::filesystem::file_time_type time)
{
    auto const system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count();
}

struct Stamp {
    std::int64_t size;
    std::int64_t mtime_ns;
    std::int64_t ctime_ns;
};

std::optional<Stamp> file_stamp(std::filesystem::path const& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return std::nullopt;
    auto const ns = [](timespec const& time) { return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    return Stamp { std::int64_t(status.st_size), ns(status.st_mtim), ns(status.st_ctim) };
}

// Each INPUT and OUTPUT line of TeX's recorder, in order, as an absolute path.
struct Recorded {
    bool input;
    std::filesystem::path path;
};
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

// The databases biber's log names, by the path it gives: below the root where biber ran, or absolute.
std::vector<std::filesystem::path> biber_databases(
    std::filesystem::path const& build_dir, std::string const& stem, std::filesystem::path const& canonical_root)
{
    constexpr std::string_view marker = "INFO - Found BibTeX data source '";
    std::vector<std::filesystem::path> found;
    auto const log = read_whole_file(build_dir / (stem + ".blg"));
    for (auto const line : text_lines(log.value_or(std::string())))
        if (auto const at = line.find(marker); at != std::string_view::npos) {
            auto const name = line.substr(at + marker.size());
            if (auto const end = name.rfind('\''); end != std::string_view::npos && end > 0)
                found.push_back((canonical_root / std::filesystem::path(name.substr(0, end))).lexically_normal());
        }
    return found;
}

// Whether biber must run: its answer is missing or empty (a failed run leaves one), or older than a database.
bool bibliography_stale(
    std::filesystem::path const& build_dir, std::string const& stem, std::filesystem::path const& canonical_root)
{
    auto const answer = file_stamp(build_dir / (stem + ".bbl"));
    if (!answer || answer->size == 0)
        return true;
    for (auto const& database : biber_databases(build_dir, stem, canonical_root))
        if (auto const stamp = file_stamp(database); !stamp || stamp->mtime_ns > answer->mtime_ns)
            return true;
    return false;
}

// A search path with the build folder first, as latexmk gives TeX and the bibliography tools.
std::string build_folder_first(char const* variable, std::filesystem::path const& build_dir)
{
    char const* value = std::getenv(variable);
    return build_dir.string() + ":" + (value ? value : "");
}

}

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
    for (auto const& file : user_files) {
        std::error_code error;
        if (std::filesystem::exists(file, error))
            return true;
    }
    // latexmk reads the first of these that exists.
    for (char const* name : { "LatexMk", "latexmkrc" })
        for (char const* folder :
            { "/etc", "/opt/local/share/latexmk", "/usr/local/share/latexmk", "/usr/local/lib/latexmk" }) {
            auto const file = std::filesystem::path(folder) / name;
            std::error_code error;
            if (!std::filesystem::exists(file, error))
                continue;
            auto const text = read_whole_file(file);
            return !text || !only_sets_pdf_mode(*text);
        }
    return false;
}

std::optional<BuildRecord> read_build_record(std::filesystem::path const& build_dir, std::string const& stem)
{
    auto const text = read_whole_file(record_path(build_dir, stem));
    if (!text)
        return std::nullopt;
    auto const json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object() || !json.value("compiler", nlohmann::json()).is_string()
        || !json.value("log", nlohmann::json()).is_string())
        return std::nullopt;
    BuildRecord record { json["compiler"], json["log"], {}, {} };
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
            list->push_back({ entry["path"], entry["size"], entry["mtime"], entry["ctime"], entry["tex"] });
        }
    }
    return record;
}

void write_build_record(std::filesystem::path const& build_dir, std::string const& stem, BuildRecord const& record)
{
    nlohmann::json json { { "compiler", record.compiler }, { "log", record.log } };
    for (auto [key, list] : { std::pair { "sources", &record.sources }, std::pair { "outside", &record.outside } }) {
        auto& entries = json[key] = nlohmann::json::array();
        for (auto const& source : *list)
            entries.push_back({ { "path", source.path }, { "size", source.size }, { "mtime", source.mtime_ns },
                { "ctime", source.ctime_ns }, { "tex", source.read_by_tex } });
    }
    // Written aside and renamed: a record cut short would read as damaged, which costs a full build, never a wrong
    // answer; a whole one is never half replaced.
    auto const path = record_path(build_dir, stem);
    auto const aside = std::filesystem::path(path.string() + ".new");
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out << json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (!out)
            return;
    }
    std::error_code ignored;
    std::filesystem::rename(aside, path, ignored);
}

void remove_build_record(std::filesystem::path const& build_dir, std::string const& stem)
{
    std::error_code ignored;
    std::filesystem::remove(record_path(build_dir, stem), ignored);
}

std::vector<BuildSource> changed_sources(BuildRecord const& record, std::filesystem::path const& canonical_root)
{
    std::vector<BuildSource> changed;
    for (auto const* list : { &record.sources, &record.outside })
        for (auto const& source : *list) {
            auto const stamp = file_stamp(canonical_root / source.path); // an absolute path stays as it is
            bool const same = source.size < 0 ? !stamp
                                              : stamp && source.mtime_ns >= 0 && stamp->size == source.size
                    && stamp->mtime_ns == source.mtime_ns && stamp->ctime_ns == source.ctime_ns;
            if (!same)
                changed.push_back(source);
        }
    return changed;
}

BuildInputs build_inputs(
    std::filesystem::path const& canonical_root, std::filesystem::path const& build_dir, std::string const& stem)
{
    BuildInputs inputs;
    // Below the root, outside it, or the build folder's own (nothing to record).
    auto const place = [&](std::filesystem::path const& path, bool by_tex) {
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
    for (auto const& database : biber_databases(build_dir, stem, canonical_root))
        place(database, false);
    if (auto const list = read_whole_file(build_dir / (stem + ".deps.mk")))
        for (auto const& name : latexmk_deps_names(*list))
            place((canonical_root / std::filesystem::path(name)).lexically_normal(), false);
    for (auto const& name : missing_in_log(read_whole_file(build_dir / (stem + ".log")).value_or(""))) {
        auto const path = (canonical_root / std::filesystem::path(name)).lexically_normal();
        std::error_code error;
        if (lies_inside(path, canonical_root) && !std::filesystem::exists(path, error))
            if (auto relative = relative_to_root(canonical_root, path); !relative.empty())
                inputs.absent.insert(std::move(relative));
    }
    return inputs;
}

BuildRecord record_build(std::filesystem::path const& canonical_root, std::string compiler, std::string log,
    BuildInputs const& inputs, std::filesystem::file_time_type build_start)
{
    BuildRecord record { std::move(compiler), std::move(log), {}, {} };
    auto const start = nanoseconds(build_start);
    auto const stamped = [&](std::string const& path, bool read_by_tex) {
        auto const stamp = file_stamp(canonical_root / path);
        BuildSource source { path, -1, 0, 0, read_by_tex };
        if (stamp) {
            source = { path, stamp->size, stamp->mtime_ns, stamp->ctime_ns, read_by_tex };
            // Changed while TeX ran: TeX may have read it before or after, so the next compile takes it as changed.
            if (stamp->mtime_ns >= start || stamp->ctime_ns >= start)
                source.mtime_ns = -1;
        }
        return source;
    };
    for (auto const& path : inputs.project)
        record.sources.push_back(stamped(path, inputs.read_by_tex.contains(path)));
    for (auto const& path : inputs.outside)
        record.outside.push_back(stamped(path, inputs.outside_read_by_tex.contains(path)));
    // Looked for and not found: one made since builds again.
    for (auto const& path : inputs.absent)
        record.outside.push_back({ path, -1, 0, 0, true });
    return record;
}

std::map<std::string, std::string> build_files_state(std::filesystem::path const& build_dir, std::string const& stem)
{
    std::set<std::string> const unread { stem + ".pdf", stem + ".log", stem + ".synctex.gz", stem + ".synctex",
        stem + ".fls", stem + ".fdb_latexmk", stem + ".deps.mk", stem + ".blg", stem + ".sources.json",
        stem + ".sources.json.new", stem + ".bcf", stem + ".run.xml" };
    std::map<std::string, std::string> state;
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(build_dir, error);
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

std::set<std::string> read_back_files(std::filesystem::path const& build_dir, std::string const& stem)
{
    std::set<std::string> written_first;
    std::set<std::string> read;
    auto const recorder = read_whole_file(build_dir / (stem + ".fls")).value_or("");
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

bool needs_latexmk_tools(std::filesystem::path const& build_dir, bool with_biber)
{
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(build_dir, error);
    for (auto end = std::filesystem::recursive_directory_iterator(); !error && walk != end; walk.increment(error)) {
        std::error_code ignored;
        if (!walk->is_regular_file(ignored))
            continue;
        auto const extension = walk->path().extension();
        if ((extension == ".bcf" && !with_biber) || extension == ".idx")
            return true;
        if (extension == ".aux") {
            auto const text = read_whole_file(walk->path());
            if (text && text->find("\\bibdata{") != std::string::npos)
                return true;
        }
    }
    return false;
}

PassesRun run_tex_passes(std::filesystem::path const& pdflatex, std::filesystem::path const& biber,
    std::vector<std::string> const& arguments, std::filesystem::path const& canonical_root,
    std::filesystem::path const& build_dir, std::string const& stem, EnvironmentPairs const& environment,
    ProgressSink const* progress, std::chrono::milliseconds timeout)
{
    // As latexmk sets them for TeX Live's programs when the output goes to a folder of its own.
    auto with_output = environment;
    with_output.emplace_back("TEXMFOUTPUT", build_dir.string());
    with_output.emplace_back("TEXINPUTS", build_folder_first("TEXINPUTS", build_dir));
    with_output.emplace_back("BIBINPUTS", build_folder_first("BIBINPUTS", build_dir));
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    PassesRun run { PassesOutcome::Unsettled, {} };
    // One run of a program; false when it failed, with the outcome set.
    auto const ran = [&](std::filesystem::path const& program, std::vector<std::string> const& program_arguments) {
        auto const left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.outcome = PassesOutcome::TimedOut;
            return false;
        }
        auto const tool = run_tool(program, program_arguments, canonical_root, with_output, progress, left);
        run.log = tail_log(run.log + tool.stdout_text + tool.stderr_text);
        if (!tool.timed_out && !tool.not_found && tool.exit_code == 0)
            return true;
        run.outcome = tool.timed_out ? PassesOutcome::TimedOut : PassesOutcome::Failed;
        return false;
    };
    auto const request = build_dir / (stem + ".bcf");
    auto before = build_files_state(build_dir, stem);
    for (int pass = 0; pass < MAX_TEX_PASSES; ++pass) {
        auto const asked_before = read_whole_file(request);
        if (!ran(pdflatex, arguments))
            return run;
        if (auto const asked = read_whole_file(request); asked && !biber.empty()) {
            if ((asked != asked_before || bibliography_stale(build_dir, stem, canonical_root))
                && !ran(biber, { request.string() }))
                return run;
        }
        auto after = build_files_state(build_dir, stem);
        bool settled = true;
        for (auto const& name : read_back_files(build_dir, stem)) {
            auto const was = before.find(name);
            auto const is = after.find(name);
            if ((was == before.end()) != (is == after.end()) || (was != before.end() && was->second != is->second))
                settled = false;
        }
        if (settled) {
            run.outcome = PassesOutcome::Settled;
            return run;
        }
        if (needs_latexmk_tools(build_dir, !biber.empty())) {
            run.outcome = PassesOutcome::NeedsLatexmk;
            return run;
        }
        before = std::move(after);
    }
    return run;
}

}
