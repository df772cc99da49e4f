/*
 * Prepares tectonic's cache in the background. It seeds the cache from the resources, reads the
 * engine's version from its --version output, and compiles warm_common_tex once for each version.
 * tectonic_warmup does these steps in order and stops silently at the first failure. The marker
 * named by warm_marker_name is written only after a compile that exits with 0, so a missing,
 * failed or late compile is tried again at the next start. spawn_tectonic_warmup runs the task on
 * a detached thread, with the context captured by value.
 */
#include "latex/tectonic_warmup.h"
#include "host/host.h"
#include "latex/latex_compilers.h"
#include "latex/latex_runner.h"
#include "latex/tectonic_seed.h"
#include <fstream>
#include <thread>

namespace fenk {

namespace fs = std::filesystem;

char const* const warm_common_tex
    = "\\documentclass{article}\n"
      "\\usepackage[T1]{fontenc}\\usepackage{lmodern}\\usepackage[english]{babel}\n"
      "\\usepackage{amsmath,amssymb,amsfonts,amsthm,mathtools}\\usepackage{graphicx}\\usepackage{xcolor}\n"
      "\\usepackage[hidelinks]{hyperref}\\usepackage{geometry}\\usepackage{booktabs}\\usepackage{multirow}\\usepackage{"
      "array}\n"
      "\\usepackage{caption}\\usepackage{subcaption}\\usepackage{enumitem}\\usepackage{url}\\usepackage{microtype}\n"
      "\\usepackage[numbers]{natbib}\\usepackage{listings}\\usepackage{algorithm}\\usepackage{algpseudocode}\n"
      "\\begin{document}warm $E=mc^2$ \\[\\int_0^1 x^2\\,dx=\\tfrac13.\\]\n"
      "\\begin{table}\\centering\\begin{tabular}{lr}\\toprule "
      "A&1\\\\\\bottomrule\\end{tabular}\\end{table}\\end{document}\n";

std::optional<std::string> parse_tectonic_version(std::string_view text)
{
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    auto digits_from = [&](std::size_t at) {
        std::size_t end = at;
        while (end < text.size() && is_digit(text[end]))
            ++end;
        return end;
    };
    for (std::size_t start = 0; start < text.size(); ++start) {
        if (!is_digit(text[start]) || (start > 0 && is_digit(text[start - 1])))
            continue;
        std::size_t at = start;
        bool matched = true;
        for (int group = 0; group < 3 && matched; ++group) {
            if (group > 0) {
                matched = at < text.size() && text[at] == '.';
                ++at;
            }
            // An empty group, as after "1.2.", fails the match at this start, and the search moves
            // on.
            std::size_t const end = matched ? digits_from(at) : at;
            matched = matched && end > at;
            at = end;
        }
        if (matched)
            return std::string(text.substr(start, at - start));
    }
    return std::nullopt;
}

std::string warm_marker_name(std::string_view version)
{
    // Because the revision is part of the name, raising WARM_MARKER_REVISION compiles again even
    // for a version that was already warmed.
    return "warm-" + slugify(version) + "-r" + std::to_string(WARM_MARKER_REVISION) + "-common.warm";
}

// The version run uses the first non-empty of home and user profile, and the temp folder
// otherwise. On an error, temp_directory_path gives an empty path.
static fs::path version_run_folder(LatexContext const& context)
{
    for (auto const& value : { context.home, context.user_profile })
        if (value && !value->empty())
            return *value;
    std::error_code error;
    return fs::temp_directory_path(error);
}

void tectonic_warmup(LatexContext const& context)
{
    if (!context.data_dir)
        return;
    auto const warmup_dir = *context.data_dir / "tectonic-warmup";
    // Seeding needs both a cache folder and the resources. It comes before the engine is looked
    // for, so the cache is seeded even when tectonic is missing.
    if (auto cache = tectonic_cache_dir(context); cache && context.resources_dir)
        seed_tectonic_cache(*context.resources_dir / "tectonic-seed", *cache, warmup_dir);

    fs::path const program = locate_tectonic(context).value_or("tectonic");
    auto const environment = compiler_env(context);
    auto const version_run
        = run_tool(program, { "--version" }, version_run_folder(context), environment, nullptr, context.run_timeout);
    // Only a missing program stops the task here. A version run that failed or timed out goes on
    // with the version "unknown".
    if (version_run.not_found)
        return;
    std::string const version
        = parse_tectonic_version(version_run.stdout_text + version_run.stderr_text).value_or("unknown");

    auto const build_dir = warmup_dir / "build";
    std::error_code ignored;
    // Errors are ignored here. If the folders cannot be made, the document write below fails and
    // ends the task.
    fs::create_directories(warmup_dir, ignored);
    fs::create_directories(build_dir, ignored);
    auto const marker = warmup_dir / warm_marker_name(version);
    // The marker is checked only after the version run, because its name depends on the version.
    if (fs::exists(marker, ignored))
        return;

    auto const document = build_dir / "warm-common.tex";
    {
        // trunc rewrites the document on every run, so leftover text from an earlier attempt is
        // never compiled.
        std::ofstream out(document, std::ios::binary | std::ios::trunc);
        out << warm_common_tex;
        if (!out.flush())
            return;
    }
    auto const compile = run_tool(program, { "--outdir", build_dir.string(), "--", document.string() }, build_dir,
        environment, nullptr, context.run_timeout);
    // A missing, late or failing compile writes no marker, so the next start compiles again.
    if (compile.not_found || compile.timed_out || compile.exit_code != 0)
        return;
    std::ofstream(marker, std::ios::binary) << version << '\n';
}

void spawn_tectonic_warmup(Host const& host)
{
    // Detached rather than pooled: nobody waits for it, and a long engine run must not hold up the exit.
    std::thread([context = latex_context(host.paths())] { tectonic_warmup(context); }).detach();
}

}
