#pragma once
// Which TeX engines a compile tries, in order, and how each one is started: arguments, search path and cache.
#include "latex/latex_context.h"
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fenk {

struct LatexCompiler {
    std::string_view name; // also the `compiler` of a successful compile
    int passes;
};

inline constexpr LatexCompiler LATEX_COMPILERS[] = { { "tectonic", 1 }, { "latexmk", 1 }, { "pdflatex", 2 } };

// Set over the environment the engine inherits from the shell.
using EnvironmentPairs = std::vector<std::pair<std::string, std::string>>;

// "tectonic" and "latexmk" get their own lists; any other name gets pdflatex's. Both of the first two write their
// list of the files the document read to `deps_file` when one is given.
std::vector<std::string> compiler_args(std::string_view candidate, std::string const& main_tex_path,
    std::filesystem::path const& output_dir, std::optional<std::filesystem::path> const& deps_file);

// A latexmk configuration in the folder would change what latexmk runs, so latexmk is not used there.
bool has_latexmkrc(std::filesystem::path const& folder);
// The name of that configuration: ".latexmkrc", "latexmkrc" or ".latexmkrc.lua".
std::optional<std::string> latexmkrc_name(std::filesystem::path const& folder);

// A shipped tectonic: resources/bin first, then the application data folder's bin.
std::optional<std::filesystem::path> locate_tectonic(LatexContext const&);
std::optional<std::filesystem::path> tectonic_cache_dir(LatexContext const&);

// PATH with the usual TeX folders first, and TECTONIC_CACHE_DIR.
EnvironmentPairs compiler_env(LatexContext const&);

}
