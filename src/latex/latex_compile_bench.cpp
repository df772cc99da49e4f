// Prints how a warm two-pass pdflatex compile through the LaTeX build compares with running pdflatex by hand.
#include "latex/latex_build.h"
#include "latex/latex_test_support.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace fenk;
using Clock = std::chrono::steady_clock;

static double median_ms(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int main(int argc, char** argv)
{
    int const rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    TestFolder folder;
    auto const project = folder.make_dir("paper");
    write_two_file_project(project);
    folder.make_file("paper/latexmkrc", ""); // Keeps latexmk out, so both sides run pdflatex twice.
    char const* path = std::getenv("PATH");
    LatexContext const context { .data_dir = folder.path() / "data", .home = folder.path().string(), .path = path ? path : "/usr/bin:/bin" };

    auto const by_hand_dir = folder.make_dir("by-hand");
    std::filesystem::create_directories(by_hand_dir / "chapters");
    std::string const by_hand = "cd '" + project.string() + "' && for pass in 1 2; do pdflatex -interaction=nonstopmode -halt-on-error "
        "-file-line-error -synctex=1 -output-directory='" + by_hand_dir.string() + "' -- main.tex >/dev/null 2>&1 || exit 1; done";

    auto warm = compile_latex(context, project.string(), "main.tex", nullptr);
    if (!warm || std::system(by_hand.c_str()) != 0) {
        std::fprintf(stderr, "compile failed: %s\n", warm ? "pdflatex by hand" : warm.error().text.c_str());
        return 1;
    }
    std::vector<double> through_build, direct;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        if (!compile_latex(context, project.string(), "main.tex", nullptr))
            return 1;
        through_build.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        if (std::system(by_hand.c_str()) != 0)
            return 1;
        direct.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    double const build_ms = median_ms(through_build);
    double const direct_ms = median_ms(direct);
    std::printf("warm two-pass pdflatex compile, median of %d\n", rounds);
    std::printf("  through latex_compile: %8.1f ms\n", build_ms);
    std::printf("  pdflatex by hand:      %8.1f ms\n", direct_ms);
    std::printf("  ratio:                 %8.3f\n", build_ms / direct_ms);
    return 0;
}
