// Prints how long reading the text of Chinese and Japanese pages takes: a thesis set in rows with a little space
// between its characters, so that each is a word of its own, as in many word processors' files; the same in small
// type; and the vertical gazettes of the tests' fixtures. Every page of such words is checked for columns.
// Usage: cjk_text_bench [pages]. Figures depend on the machine: run it on a quiet one.
#include "../tests/running_engine.h"
#include "../tests/test_pdfs.h"
#include "references/pdf_text.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

using namespace fenk::engine;
using namespace fenk::engine::testing;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

void measure(std::string const& what, fs::path const& pdf)
{
    std::size_t characters = 0;
    // The best of three, as other work on the machine only ever slows a run.
    auto seconds = 0.0;
    auto text = read_pdf_text_here(pdf, std::nullopt, {});
    for (int run = 0; run < 3 && text; ++run) {
        auto const start = Clock::now();
        text = read_pdf_text_here(pdf, std::nullopt, {});
        auto const took = std::chrono::duration<double>(Clock::now() - start).count();
        seconds = run == 0 ? took : std::min(seconds, took);
    }
    if (!text) {
        std::printf("  %-40s failed: %s\n", what.c_str(), text.error().text.c_str());
        return;
    }
    for (auto const& page : text->pages)
        characters += page.text.size() / 3;
    auto const pages = text->pages.size();
    std::printf("  %-40s %3zu pages, ~%5zu characters a page: %6.3f s, %6.1f ms a page\n", what.c_str(), pages,
        pages ? characters / pages : 0, seconds, pages ? seconds * 1000 / static_cast<double>(pages) : 0.0);
    std::fflush(stdout);
}

}

int main(int argc, char** argv)
{
    int const pages = argc > 1 ? std::stoi(argv[1]) : 40;
    TemporaryFolder const files("cjk-text-bench");
    std::string const sentence
        = "遥感图像分类是遥感领域的重要研究内容，基于深度学习的方法在多个公开数据集上取得了显著进展。";
    std::string body;
    for (int page = 0; page < pages; ++page) {
        for (int paragraph = 0; paragraph < 6; ++paragraph) {
            for (int repeat = 0; repeat < 8; ++repeat)
                body += sentence;
            body += "\n\n";
        }
    }
    auto const preamble = std::string(R"(\documentclass{article}\usepackage{fontspec}\setmainfont{WenQuanYi Micro Hei}
\usepackage[a4paper,margin=2cm]{geometry}\XeTeXlinebreaklocale "zh"\XeTeXlinebreakskip=0.2em plus 1pt
)");
    auto const thesis
        = latex_pdf(files.path, "thesis", preamble + R"(\begin{document})" + body + R"(\end{document})", "xelatex");
    auto const dense = latex_pdf(files.path, "dense",
        preamble + R"(\begin{document}\fontsize{7}{8.5}\selectfont )" + body + R"(\end{document})", "xelatex");
    auto const fixtures = fs::path(FENK_SOURCE_DIR) / "engine" / "tests" / "fixtures";
    std::printf("reading CJK pages' text:\n");
    measure("a thesis set in rows (10.5 pt)", thesis);
    measure("dense rows (7 pt)", dense);
    measure("a gazette in vertical columns", fixtures / "word" / "gazette.pdf");
    measure("a typeset gazette in vertical columns", fixtures / "gazette-typeset.pdf");
    return 0;
}
