// Compiles with the TeX Live installed on this machine.
#include "commands/latex_compile.h"
#include "host/fake/fake_host.h"
#include "latex/latex_build.h"
#include "latex/latex_test_support.h"
#include "latex/synctex_file.h"
#include "project/project_roots.h"
#include <gtest/gtest.h>

using namespace fenk;

namespace {

using List = std::vector<std::string>;

// Checks the record the compile returned, then reads the SyncTeX data the way the command does.
// The project folder is first registered in a fresh roots file inside the test folder.
void expect_compiled(Result<LatexCompileResult> const& result, std::string_view compiler, TestFolder const& folder,
    std::filesystem::path const& project, List const& dependencies)
{
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->compiler, compiler);
    EXPECT_TRUE(result->pdf.starts_with("%PDF-"));
    EXPECT_NE(result->log.find("Output written on"), std::string::npos) << result->log;
    // The project files the build read, so that saving any of them rebuilds; class files and the build folder's
    // own files are not the project's.
    EXPECT_EQ(result->dependencies, dependencies);
    // The build folder is the PDF's parent, and the log must be kept beside it.
    auto const build_dir = std::filesystem::path(result->pdf_path).parent_path();
    EXPECT_TRUE(std::filesystem::exists(build_dir / "main.log"));

    ProjectRoots roots { folder.path() / "project-roots.json" };
    roots.remember(std::filesystem::canonical(project));
    auto const synctex = project_read_synctex(roots, folder.path() / "data", project.string(), "main.tex");
    ASSERT_TRUE(synctex);
    ASSERT_TRUE(synctex->has_value());
    EXPECT_TRUE((*synctex)->gz_base64.starts_with("H4sI")); // gzip magic
    // A positive time shows the SyncTeX file's modification time was read.
    EXPECT_GT((*synctex)->mtime_ms, 0);
}

}

// With no tectonic in the context's folders and a latexmkrc in the project, pdflatex is the
// expected compiler.
TEST(RealTex, pdflatex_compiles_a_project_that_includes_a_file_in_a_sub_folder)
{
    TestFolder folder;
    auto const project = folder.make_dir("paper");
    write_two_file_project(project);
    folder.make_file("paper/latexmkrc", "");
    // The test process's PATH lets the installed TeX be found, with a fallback when it is unset.
    // HOME points into the test folder, so no configuration of the user's applies.
    char const* path = std::getenv("PATH");
    LatexContext const context {
        .data_dir = folder.path() / "data", .home = folder.path().string(), .path = path ? path : "/usr/bin:/bin"
    };
    expect_compiled(compile_latex(context, project.string(), "main.tex", nullptr), "pdflatex", folder, project,
        { "chapters/intro.tex", "chapters/results.tex", "main.tex" });
}

// The include goes through a folder link, and the dependency is named by the link's path inside
// the project, not by the target's path outside it.
TEST(RealTex, pdflatex_compiles_an_include_from_a_linked_folder)
{
    TestFolder folder;
    auto const project = folder.make_dir("paper");
    folder.make_file("paper/main.tex",
        "\\documentclass{article}\n\\begin{document}\nMain.\n\\include{shared/results}\n\\end{document}\n");
    folder.make_file("paper/latexmkrc", "");
    folder.make_file("common/results.tex", "\\section{Results}\nShared text.\n");
    // The link makes paper/shared point at common, which lies outside the project.
    std::filesystem::create_directory_symlink(folder.path() / "common", project / "shared");
    char const* path = std::getenv("PATH");
    LatexContext const context {
        .data_dir = folder.path() / "data", .home = folder.path().string(), .path = path ? path : "/usr/bin:/bin"
    };
    expect_compiled(compile_latex(context, project.string(), "main.tex", nullptr), "pdflatex", folder, project,
        { "main.tex", "shared/results.tex" });
}

// Runs through the command layer with a fake host instead of calling compile_latex directly.
TEST(RealTex, the_command_compiles_the_same_project_with_bibtex)
{
    TestFolder folder;
    auto const project = folder.make_dir("paper");
    write_two_file_project(project);
    // A citation makes the build run BibTeX, whose database is a dependency TeX itself never reads.
    folder.make_file("paper/main.tex",
        "\\documentclass{article}\n\\begin{document}\nAs \\cite{alpha} found.\n\\input{chapters/intro}\n"
        "\\include{chapters/results}\n\\bibliographystyle{plain}\n\\bibliography{refs}\n\\end{document}\n");
    folder.make_file("paper/refs.bib", "@article{alpha, title={A}, author={B}, journal={C}, year={2000}}\n");
    FakeHost host(AppPaths { .data_dir = folder.path() / "data" });
    expect_compiled(latex_compile(host, "main", project.string(), "main.tex", std::nullopt), "pdflatex", folder,
        project, { "chapters/intro.tex", "chapters/results.tex", "main.tex", "refs.bib" });
    // A successful compile records no events on the host.
    EXPECT_TRUE(host.events().empty());
}

TEST(RealTex, a_failed_build_leaves_the_last_good_pdf_and_its_synctex)
{
    // The build's own passes, and latexmk where the user configured it.
    for (bool const user_latexmkrc : { false, true }) {
        // Each pass uses its own TestFolder, so the two runs share no build folder.
        SCOPED_TRACE(user_latexmkrc ? "latexmk" : "own passes");
        TestFolder folder;
        auto const project = folder.make_dir("paper");
        write_two_file_project(project);
        // A user configuration in HOME turns the compile over to latexmk, as the compiler check
        // below expects.
        if (user_latexmkrc)
            folder.make_file("home/.latexmkrc", "$pdf_mode = 1;\n");
        char const* path = std::getenv("PATH");
        // HOME and XDG_CONFIG_HOME both point into the test folder, so only the configuration
        // written here counts.
        LatexContext const context { .data_dir = folder.path() / "data",
            .home = (folder.path() / "home").string(),
            .path = path ? path : "/usr/bin:/bin",
            .xdg_config_home = (folder.path() / "config").string() };
        auto const good = compile_latex(context, project.string(), "main.tex", nullptr);
        ASSERT_TRUE(good) << good.error().text;
        EXPECT_EQ(good->compiler, user_latexmkrc ? "latexmk" : "pdflatex");
        auto const build_dir = std::filesystem::path(good->pdf_path).parent_path();
        // The good build's SyncTeX bytes are kept, so they can be compared after the failed build.
        auto const synctex = read_whole_file(build_dir / "main.synctex.gz");
        ASSERT_TRUE(synctex);

        // Fails after its first page is out, as an error half way through a chapter does.
        folder.make_file("paper/chapters/results.tex", "\\section{Results}\nResults text.\n\\newpage\n\\undefinedmacro\n");
        // The failure must leave the good PDF and SyncTeX file in place, byte for byte.
        auto const failed = compile_latex(context, project.string(), "main.tex", nullptr);
        ASSERT_FALSE(failed);
        // Compared whole, not printed: they are binary.
        EXPECT_TRUE(read_whole_file(good->pdf_path) == good->pdf);
        EXPECT_TRUE(read_whole_file(build_dir / "main.synctex.gz") == *synctex);
        // No file ending in ".last-good" may remain in the build folder once the failed build is
        // over.
        for (auto const& entry : std::filesystem::directory_iterator(build_dir))
            EXPECT_FALSE(entry.path().string().ends_with(".last-good")) << entry.path();

        // Mended, it builds anew.
        folder.make_file("paper/chapters/results.tex", "\\section{Results}\nMended text.\n");
        // After the source is mended, the new PDF must differ from the first good one, which shows
        // it was rebuilt rather than kept.
        auto const mended = compile_latex(context, project.string(), "main.tex", nullptr);
        ASSERT_TRUE(mended) << mended.error().text;
        EXPECT_TRUE(mended->pdf != good->pdf);
    }
}
