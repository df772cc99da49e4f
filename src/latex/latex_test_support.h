#pragma once
// For the LaTeX build's tests: the shared temporary folder, and a small manuscript to build.
#include "lib/test_support/test_folder.h"
#include <filesystem>
#include <fstream>

namespace fenk {

// A small manuscript: \input of one file and \include of another, both in a sub-folder.
inline void write_two_file_project(std::filesystem::path const& root)
{
    std::filesystem::create_directories(root / "chapters");
    std::ofstream(root / "main.tex") << "\\documentclass{article}\n\\begin{document}\nHello from the main file.\n"
                                        "\\input{chapters/intro}\n\\include{chapters/results}\n\\end{document}\n";
    std::ofstream(root / "chapters" / "intro.tex") << "Introduction text.\n";
    std::ofstream(root / "chapters" / "results.tex") << "\\section{Results}\nResults text.\n";
}

}
