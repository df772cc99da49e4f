#pragma once
#include "base/result.h"
#include "latex/latex_outputs.h"
#include <optional>
#include <string>

namespace fenk {

class Host;

// Compiles `main_tex_path` of the project folder `root`. Unless `background` is true, package downloads are
// reported to the calling window as "project:compileProgress".
Result<LatexCompileResult> latex_compile(Host&, std::string const& window_label, std::string const& root,
    std::string const& main_tex_path, std::optional<bool> background);

}
