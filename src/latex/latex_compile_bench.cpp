// Prints how compiles through the LaTeX build compare with running the engine by hand on the same files: a small
// article after an edit (the build's own pass against one pdflatex pass), and a conference paper (IEEEtran,
// biblatex with biber, siunitx, TikZ, a chapter in a sub-folder) against latexmk, cold (empty build folder) and
// warm (after an edit, and with nothing changed). The runs by hand get a session of their own, as the build's
// do, so the kernel gives both sides the same share of the processor. Optional argument: rounds per figure
// (default 5).
#include "latex/latex_build.h"
#include "latex/latex_test_support.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace fenk;
using Clock = std::chrono::steady_clock;

namespace {

double median_ms(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double time_ms(std::function<bool()> const& run)
{
    auto const start = Clock::now();
    if (!run()) {
        std::fprintf(stderr, "a compile failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string shell_quote(std::string const& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Medians of both sides over `rounds`; `prepare` runs before each round, and the side that goes first alternates.
struct Figure {
    double ours_ms;
    double by_hand_ms;
};
Figure measure(int rounds, std::function<void(int)> const& prepare, std::function<bool()> const& ours,
    std::function<bool()> const& by_hand)
{
    std::vector<double> ours_ms, by_hand_ms;
    for (int round = 0; round < rounds; ++round) {
        prepare(round);
        if (round % 2 == 0) {
            ours_ms.push_back(time_ms(ours));
            by_hand_ms.push_back(time_ms(by_hand));
        } else {
            by_hand_ms.push_back(time_ms(by_hand));
            ours_ms.push_back(time_ms(ours));
        }
    }
    return { median_ms(ours_ms), median_ms(by_hand_ms) };
}

void print(char const* label, Figure const& figure)
{
    std::printf("  %-22s %10.1f ms %12.1f ms %8.3f\n", label, figure.ours_ms, figure.by_hand_ms,
        figure.ours_ms / figure.by_hand_ms);
}

LatexContext bench_context(TestFolder const& folder)
{
    char const* path = std::getenv("PATH");
    return {
        .data_dir = folder.path() / "data", .home = folder.path().string(), .path = path ? path : "/usr/bin:/bin"
    };
}

// `command` in a session of its own, waited for.
std::string in_own_session(std::string const& command) { return "setsid -w sh -c " + shell_quote(command); }

void article_through_pdflatex(int rounds)
{
    TestFolder folder;
    auto const project = folder.make_dir("paper");
    write_two_file_project(project);
    auto const context = bench_context(folder);

    auto const by_hand_dir = folder.make_dir("by-hand");
    std::filesystem::create_directories(by_hand_dir / "chapters");
    std::string const by_hand = in_own_session("cd " + shell_quote(project.string())
        + " && pdflatex -interaction=nonstopmode -halt-on-error -file-line-error -synctex=1 -recorder "
          "-output-directory="
        + shell_quote(by_hand_dir.string()) + " -- main.tex >/dev/null 2>&1");
    auto ours = [&] { return bool(compile_latex(context, project.string(), "main.tex", nullptr)); };
    auto run_by_hand = [&] { return std::system(by_hand.c_str()) == 0; };
    time_ms(ours);
    time_ms(run_by_hand);
    auto const intro = project / "chapters" / "intro.tex";
    std::string const intro_text = read_text(intro);
    // Words only: the build's own passes settle after one pass, the one pass run by hand.
    auto edit = [&](int round) { std::ofstream(intro) << intro_text << "Sentence " << round << ".\n"; };

    std::printf("small article after an edit, one pdflatex pass, median of %d\n", rounds);
    std::printf("  %-22s %13s %15s %8s\n", "", "latex_compile", "pdflatex by hand", "ratio");
    print("warm (after an edit)", measure(rounds, edit, ours, run_by_hand));
}

void paper_through_latexmk(int rounds)
{
    TestFolder folder;
    auto const project = folder.path() / "ieee-paper";
    std::filesystem::copy(std::filesystem::path(FENK_SOURCE_DIR) / "tests/app/fixtures/ieee-paper", project,
        std::filesystem::copy_options::recursive);
    auto const context = bench_context(folder);
    auto const build_dir = latex_build_dir(*context.data_dir, project.string(), "main.tex");
    auto const by_hand_dir = folder.path() / "by-hand";

    std::string latexmk = "cd " + shell_quote(project.string()) + " && latexmk";
    for (auto const& argument : compiler_args("latexmk", "main.tex", by_hand_dir, std::nullopt))
        latexmk += " " + shell_quote(argument);
    std::string const by_hand = in_own_session(latexmk + " >/dev/null 2>&1");
    auto ours = [&] {
        auto result = compile_latex(context, project.string(), "main.tex", nullptr);
        if (!result)
            std::fprintf(stderr, "%s\n", result.error().text.c_str());
        return bool(result); // latexmk, or the build's own pdflatex passes once latexmk has nothing else to run
    };
    auto run_by_hand = [&] { return std::system(by_hand.c_str()) == 0; };
    auto const chapter = project / "chapters" / "method.tex";
    std::string const chapter_text = read_text(chapter);
    auto empty_build_folders = [&](int) {
        std::filesystem::remove_all(build_dir);
        std::filesystem::remove_all(by_hand_dir);
    };
    auto edit_chapter = [&](int round) {
        std::ofstream(chapter) << chapter_text << "\nA further sentence, number " << round << ".\n";
    };
    // Reads TeX Live's files into the page cache, so the first cold round is no colder than the others.
    empty_build_folders(0);
    time_ms(run_by_hand);

    std::printf("conference paper against latexmk (IEEEtran, biblatex + biber, siunitx, TikZ), median of %d\n", rounds);
    std::printf("  %-22s %13s %15s %8s\n", "", "latex_compile", "latexmk by hand", "ratio");
    print("cold (empty build)", measure(rounds, empty_build_folders, ours, run_by_hand));
    print("warm (after an edit)", measure(rounds, edit_chapter, ours, run_by_hand));
    print("warm (unchanged)",
        measure(
            rounds, [](int) {}, ours, run_by_hand));
}

}

int main(int argc, char** argv)
{
    int const rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    article_through_pdflatex(rounds);
    paper_through_latexmk(rounds);
    return 0;
}
