#include "latex/tex_passes.h"
#include "base/text.h"
#include "latex/latex_outputs.h"
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

namespace fenk {

namespace {

std::optional<std::string> file_text(std::filesystem::path const& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return read_whole_file(path);
}

// A line that only sets the PDF mode, which the -pdf option given to latexmk overrides.
bool only_sets_pdf_mode(std::string_view text)
{
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto line = trim_white_space(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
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

std::int64_t nanoseconds(std::filesystem::file_time_type time)
{
    // On the system clock's epoch: the file clock's may lie ahead, which would make every time negative.
    auto const system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count();
}

// Size and modification time, or nothing for a file that is gone.
std::optional<std::pair<std::int64_t, std::int64_t>> file_stamp(std::filesystem::path const& path)
{
    std::error_code error;
    auto const size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    auto const time = std::filesystem::last_write_time(path, error);
    if (error)
        return std::nullopt;
    return std::pair { static_cast<std::int64_t>(size), nanoseconds(time) };
}

}

bool latexmk_configured_outside(LatexContext const& context)
{
    if (context.latexmk_system_rc)
        return true;
    std::vector<std::filesystem::path> user_files;
    if (context.xdg_config_home && !context.xdg_config_home->empty())
        user_files.push_back(std::filesystem::path(*context.xdg_config_home) / "latexmk" / "latexmkrc");
    if (context.home && !context.home->empty())
        user_files.push_back(std::filesystem::path(*context.home) / ".latexmkrc");
    for (auto const& file : user_files) {
        std::error_code error;
        if (std::filesystem::exists(file, error))
            return true;
    }
    // latexmk reads the first of these that exists.
    for (char const* name : { "LatexMk", "latexmkrc" })
        for (char const* folder : { "/etc", "/opt/local/share/latexmk", "/usr/local/share/latexmk",
                 "/usr/local/lib/latexmk" }) {
            auto const file = std::filesystem::path(folder) / name;
            std::error_code error;
            if (!std::filesystem::exists(file, error))
                continue;
            auto const text = file_text(file);
            return !text || !only_sets_pdf_mode(*text);
        }
    return false;
}

std::optional<BuildRecord> read_build_record(std::filesystem::path const& build_dir, std::string const& stem)
{
    auto const text = file_text(record_path(build_dir, stem));
    if (!text)
        return std::nullopt;
    auto const json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object() || !json.value("compiler", nlohmann::json()).is_string()
        || !json.value("log", nlohmann::json()).is_string() || !json.value("sources", nlohmann::json()).is_array())
        return std::nullopt;
    BuildRecord record { json["compiler"], json["log"], {} };
    for (auto const& source : json["sources"]) {
        if (!source.is_object() || !source.value("path", nlohmann::json()).is_string()
            || !source.value("size", nlohmann::json()).is_number_integer()
            || !source.value("mtime", nlohmann::json()).is_number_integer()
            || !source.value("tex", nlohmann::json()).is_boolean())
            return std::nullopt;
        record.sources.push_back({ source["path"], source["size"], source["mtime"], source["tex"] });
    }
    return record;
}

void write_build_record(std::filesystem::path const& build_dir, std::string const& stem, BuildRecord const& record)
{
    nlohmann::json sources = nlohmann::json::array();
    for (auto const& source : record.sources)
        sources.push_back({ { "path", source.path }, { "size", source.size }, { "mtime", source.mtime_ns },
            { "tex", source.read_by_tex } });
    nlohmann::json const json { { "compiler", record.compiler }, { "log", record.log }, { "sources", sources } };
    // Without a whole record the next compile only does the full work, so it is not synced.
    std::ofstream(record_path(build_dir, stem), std::ios::binary | std::ios::trunc)
        << json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void remove_build_record(std::filesystem::path const& build_dir, std::string const& stem)
{
    std::error_code ignored;
    std::filesystem::remove(record_path(build_dir, stem), ignored);
}

std::vector<BuildSource> changed_sources(BuildRecord const& record, std::filesystem::path const& canonical_root)
{
    std::vector<BuildSource> changed;
    for (auto const& source : record.sources) {
        auto const stamp = file_stamp(canonical_root / source.path);
        if (source.mtime_ns < 0 || !stamp || stamp->first != source.size || stamp->second != source.mtime_ns)
            changed.push_back(source);
    }
    return changed;
}

BuildRecord record_build(std::filesystem::path const& canonical_root, std::string compiler, std::string log,
    std::vector<std::string> const& dependencies, std::vector<std::string> const& read_by_tex,
    std::filesystem::file_time_type build_start)
{
    std::set<std::string> const tex(read_by_tex.begin(), read_by_tex.end());
    BuildRecord record { std::move(compiler), std::move(log), {} };
    auto const start = nanoseconds(build_start);
    for (auto const& path : dependencies) {
        auto const stamp = file_stamp(canonical_root / path);
        BuildSource source { path, stamp ? stamp->first : -1, stamp ? stamp->second : -1, tex.contains(path) };
        // Written while TeX ran: TeX may have read it before or after, so the next compile takes it as changed.
        if (source.mtime_ns >= start)
            source.mtime_ns = -1;
        record.sources.push_back(std::move(source));
    }
    return record;
}

std::map<std::string, std::string> build_files_state(std::filesystem::path const& build_dir, std::string const& stem)
{
    std::set<std::string> const unread { stem + ".pdf", stem + ".log", stem + ".synctex.gz", stem + ".synctex",
        stem + ".fls", stem + ".fdb_latexmk", stem + ".deps.mk", stem + ".blg", stem + ".sources.json",
        stem + ".bcf", stem + ".run.xml" };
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
        state[name] = file_text(walk->path()).value_or(std::string());
    }
    return state;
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
            auto const text = file_text(walk->path());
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
    // As latexmk sets it for TeX Live's programs when the output goes to a folder of its own.
    auto with_output = environment;
    with_output.emplace_back("TEXMFOUTPUT", build_dir.string());
    PassesRun run { PassesOutcome::Unsettled, {} };
    // One run of a program; false when it failed, with the outcome set.
    auto const ran = [&](std::filesystem::path const& program, std::vector<std::string> const& program_arguments) {
        auto const tool = run_tool(program, program_arguments, canonical_root, with_output, progress, timeout);
        run.log = tail_log(run.log + tool.stdout_text + tool.stderr_text);
        if (!tool.timed_out && !tool.not_found && tool.exit_code == 0)
            return true;
        run.outcome = tool.timed_out ? PassesOutcome::TimedOut : PassesOutcome::Failed;
        return false;
    };
    auto const request = build_dir / (stem + ".bcf");
    auto before = build_files_state(build_dir, stem);
    for (int pass = 0; pass < MAX_TEX_PASSES; ++pass) {
        auto const asked_before = file_text(request);
        if (!ran(pdflatex, arguments))
            return run;
        if (auto const asked = file_text(request); asked && !biber.empty()) {
            std::error_code error;
            if ((asked != asked_before || !std::filesystem::exists(build_dir / (stem + ".bbl"), error))
                && !ran(biber, { request.string() }))
                return run;
        }
        auto after = build_files_state(build_dir, stem);
        if (after == before) {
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
