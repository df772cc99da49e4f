#pragma once
// A compile of a project's main TeX file: the checks, the build folder that belongs to the pair (root, main
// file) in the application data folder, and the candidate engines tried in order until one can be started.
#include "base/result.h"
#include "latex/latex_context.h"
#include "latex/latex_outputs.h"
#include "latex/latex_runner.h"
#include <filesystem>
#include <string>
#include <string_view>

namespace fenk {

constexpr std::size_t MAX_MAIN_TEX_PATH_BYTES = 4096;

// 16 hexadecimal digits of SHA-256 over the two texts as given, so each spelling of a root has its own folder.
std::string build_dir_id(std::string_view root, std::string_view main_tex_path);

// <data>/latex-builds/<id>
std::filesystem::path latex_build_dir(
    std::filesystem::path const& data_dir, std::string_view root, std::string_view main_tex_path);

// The canonical main file, which must lie inside the canonical root also after links are followed.
Result<std::filesystem::path> resolve_main_tex(
    std::filesystem::path const& canonical_root, std::string_view main_tex_path);

// `progress` is null for a background compile.
Result<LatexCompileResult> compile_latex(
    LatexContext const&, std::string const& root, std::string const& main_tex_path, ProgressSink const* progress);

}
