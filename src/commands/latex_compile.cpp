/*
 * Builds a LaTeX context from the host's paths and compiles; a foreground build passes a progress
 * sink bound to the calling window, a background build passes none.
 */
#include "commands/latex_compile.h"
#include "host/host.h"
#include "latex/latex_build.h"

namespace fenk {

Result<LatexCompileResult> latex_compile(Host& host, std::string const& window_label, std::string const& root,
    std::string const& main_tex_path, std::optional<bool> background)
{
    auto const context = latex_context(host.paths());
    if (background.value_or(false))
        return compile_latex(context, root, main_tex_path, nullptr);
    ProgressSink const progress { host, window_label };
    return compile_latex(context, root, main_tex_path, &progress);
}

}
