#include "latex/latex_compilers.h"
#include "base/text.h"
#include <system_error>

namespace fenk {

std::vector<std::string> compiler_args(std::string_view candidate, std::string const& main_tex_path,
    std::filesystem::path const& output_dir, std::optional<std::filesystem::path> const& deps_file)
{
    if (candidate == "tectonic") {
        std::vector<std::string> args { "--synctex", "--keep-intermediates", "--keep-logs" };
        if (deps_file) {
            args.push_back("--makefile-rules");
            args.push_back(deps_file->string());
        }
        args.insert(args.end(), { "--outdir", output_dir.string(), "--", main_tex_path });
        return args;
    }
    std::string const output_text = lossy_utf8(output_dir.string());
    // The recorder file (<stem>.fls) lists every file TeX read; latexmk's -deps-out list adds the bibliography
    // databases that only BibTeX or biber read.
    if (candidate == "latexmk") {
        // latexmk takes no "--" ("Bad options specified"), so a name that looks like an option is made a path.
        std::string main_file = main_tex_path.starts_with('-') ? "./" + main_tex_path : main_tex_path;
        std::vector<std::string> args { "-pdf", "-interaction=nonstopmode", "-halt-on-error", "-file-line-error",
            "-synctex=1", "-recorder" };
        if (deps_file)
            args.push_back("-deps-out=" + lossy_utf8(deps_file->string()));
        args.insert(args.end(), { "-outdir=" + output_text, main_file });
        return args;
    }
    return { "-interaction=nonstopmode", "-halt-on-error", "-file-line-error", "-synctex=1", "-recorder",
        "-output-directory=" + output_text, "--", main_tex_path };
}

static bool exists_following_links(std::filesystem::path const& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool has_latexmkrc(std::filesystem::path const& folder) { return latexmkrc_name(folder).has_value(); }

std::optional<std::string> latexmkrc_name(std::filesystem::path const& folder)
{
    for (char const* name : { ".latexmkrc", "latexmkrc", ".latexmkrc.lua" })
        if (exists_following_links(folder / name))
            return name;
    return std::nullopt;
}

std::optional<std::filesystem::path> locate_tectonic(LatexContext const& context)
{
    for (auto const& folder : { context.resources_dir, context.data_dir }) {
        if (!folder)
            continue;
        // The shipped executable carries this platform's name, without a suffix.
        auto candidate = *folder / "bin" / "tectonic";
        if (exists_following_links(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> tectonic_cache_dir(LatexContext const& context)
{
    if (!context.data_dir)
        return std::nullopt;
    return *context.data_dir / "tectonic-cache";
}

EnvironmentPairs compiler_env(LatexContext const& context)
{
    std::string const home = context.home ? *context.home : context.user_profile.value_or("");
    std::vector<std::string> entries;
    entries.push_back((std::filesystem::path(home) / ".local" / "bin").string());
    entries.insert(entries.end(), { "/Library/TeX/texbin", "/opt/homebrew/bin", "/usr/local/bin" });
    if (context.path) {
        std::string_view rest = *context.path;
        for (;;) {
            auto const colon = rest.find(':');
            entries.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    std::string joined;
    for (auto const& entry : entries) {
        // The engine runs in the project folder: a relative entry (an empty one included) would let the project
        // supply its own pdflatex. An entry holding the separator cannot be written into the list.
        if (!entry.starts_with('/') || entry.find(':') != std::string::npos)
            continue;
        if (!joined.empty())
            joined += ':';
        joined += entry;
    }
    EnvironmentPairs pairs;
    pairs.emplace_back("PATH", joined);
    if (auto cache = tectonic_cache_dir(context))
        pairs.emplace_back("TECTONIC_CACHE_DIR", cache->string());
    return pairs;
}

}
