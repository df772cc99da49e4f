/*
 * Tests the three dependency parsers, latex_stem, read_latex_outputs and build_latex_result
 * against fixed texts and a temporary folder. The expected lists show the shared rules: names are
 * resolved against the root, kept only when strictly below it, sorted by bytes and listed once.
 */
#include "latex/latex_outputs.h"
#include "latex/latex_runner.h"
#include "latex/latex_test_support.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace fenk;
using List = std::vector<std::string>;

TEST(ParseMakeDeps, lists_the_project_files_after_the_target)
{
    // The root is used as given and is never made canonical on disk.
    std::filesystem::path const root = "/home/ana/paper";
    struct Case {
        char const* name;
        std::string text;
        List expected;
    };
    // Being below the root is judged by whole components, so ".../paperback/x.tex" is outside.
    // "../paper/x.tex" leaves the root and comes back in, giving "x.tex". The root itself is never
    // listed. In "c\\:/main.pdf", the first colon is escaped, so the second one ends the target.
    Case const cases[] = {
        { "sorted, each once", "main.pdf: main.tex chapters/intro.tex main.tex\n",
            { "chapters/intro.tex", "main.tex" } },
        { "distribution files left out",
            "/b/main.pdf: /home/ana/paper/main.tex /usr/share/texlive/article.cls /home/ana/paperback/x.tex\n",
            { "main.tex" } },
        { "escaped blank", "main.pdf: my\\ file.tex\n", { "my file.tex" } },
        { "continued lines", "main.pdf: main.tex \\\n  chapters/intro.tex \\\r\n refs.bib\n",
            { "chapters/intro.tex", "main.tex", "refs.bib" } },
        { "escaped colon in the target", "c\\:/main.pdf: main.tex\n", { "main.tex" } },
        { "later colons belong to names", "main.pdf: a:b.tex\n", { "a:b.tex" } },
        { "no colon", "main.tex chapters/intro.tex\n", {} },
        { "empty", "", {} },
        { "the root itself", "main.pdf: . /home/ana/paper /home/ana/paper/ sub/..\n", {} },
        { "dot steps resolved", "main.pdf: ./sub/../main.tex ../paper/x.tex ../other.tex\n", { "main.tex", "x.tex" } },
        { "trailing lone backslash kept", "main.pdf: odd\\", { "odd\\" } },
        { "unicode white space separates",
            "main.pdf: a.tex\xC2\xA0"
            "b.tex",
            { "a.tex", "b.tex" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_make_deps(c.text, root), c.expected) << c.name;
}

TEST(ParseRecorderInputs, lists_the_project_files_tex_read)
{
    std::filesystem::path const root = "/home/ana/paper";
    // As pdfTeX writes it with -recorder: names relative to the folder it ran in, the others absolute.
    std::string const fls = "PWD /home/ana/paper\n"
                            "INPUT /usr/share/texlive/texmf-dist/tex/latex/base/article.cls\n"
                            "INPUT main.tex\n"
                            "OUTPUT /data/latex-builds/0123456789abcdef/main.log\n"
                            "INPUT ./chapters/intro.tex\n"
                            "INPUT chapters/intro.tex\n"
                            "INPUT /data/latex-builds/0123456789abcdef/main.aux\n"
                            "INPUT ./my chap/one two.tex\n"
                            "INPUT /home/ana/paper/figures/plot.pdf\n"
                            "INPUT ../shared/macros.tex\n"
                            "INPUT /home/ana/paperback/x.tex\n";
    // The class file, the build folder's main.aux, the OUTPUT line and the names outside the root
    // are all dropped. "./chapters/intro.tex" and "chapters/intro.tex" become one entry. The next
    // check shows a CR being stripped and an INPUT with no name being skipped.
    EXPECT_EQ(parse_recorder_inputs(fls, root),
        (List { "chapters/intro.tex", "figures/plot.pdf", "main.tex", "my chap/one two.tex" }));
    // Without its PWD line a name is taken from the root, where the compile runs.
    EXPECT_EQ(parse_recorder_inputs("INPUT ./a.tex\r\nINPUT\nINPUT \n", root), (List { "a.tex" }));
    // Empty text has no lines and no PWD, so nothing is listed.
    EXPECT_EQ(parse_recorder_inputs("", root), List {});
}

TEST(ParseLatexmkDeps, lists_the_prerequisites_one_a_line)
{
    std::filesystem::path const root = "/home/ana/paper";
    // As latexmk writes it with -deps-out: one name a line, blanks unescaped, bibliography databases included.
    std::string const deps = "#===Dependents, and related info, for main.tex:\n"
                             "/data/latex-builds/0123456789abcdef/main.pdf :\\\n"
                             "    ./references.bib\\\n"
                             "    /usr/share/texlive/texmf-dist/tex/latex/base/article.cls\\\n"
                             "    chapters/method.tex\\\n"
                             "    my chap/one two.tex\\\n"
                             "    main.tex\n"
                             "#===End dependents for main.tex:\n";
    // The target line and the comment lines are skipped. "./references.bib" is resolved, and the
    // class file outside the root is dropped.
    EXPECT_EQ(parse_latexmk_deps(deps, root),
        (List { "chapters/method.tex", "main.tex", "my chap/one two.tex", "references.bib" }));
    // A list with no rule at all gives an empty result.
    EXPECT_EQ(parse_latexmk_deps("#===Dependents for main.tex:\n#===End dependents for main.tex:\n", root), List {});
}

TEST(LatexStem, is_the_file_name_without_its_last_extension)
{
    struct Case {
        std::string_view path;
        std::string_view expected;
    };
    // ".tex" has no extension to drop. "dir/" and "up/.." name no file. The undecodable byte comes
    // back as the replacement character.
    Case const cases[] = {
        { "main.tex", "main" },
        { "chapters/paper.tex", "paper" },
        { "a.b.tex", "a.b" },
        { ".tex", ".tex" },
        { "dir/", "" },
        { "", "" },
        { "up/..", "" },
        { "b\xFF.tex", "b\xEF\xBF\xBD" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(latex_stem(c.path), c.expected) << c.path;
}

TEST(ReadLatexOutputs, appends_each_output_file_that_holds_text)
{
    TestFolder folder;
    folder.make_file("main.log", "This is pdfTeX\n! Undefined control sequence.\n");
    // main.bbl holds only white space, so it adds nothing. Only the file name of "sub/main.tex"
    // matters, and it is looked up in the build folder.
    folder.make_file("main.bbl", " \n\t\n");
    EXPECT_EQ(read_latex_outputs(folder.path(), "sub/main.tex"),
        "\n\n===== main.log =====\nThis is pdfTeX\n! Undefined control sequence.\n");

    folder.make_file("main.blg", "Database file #1: refs.bib\n");
    // A 200,000-byte log is cut to its last LOG_TAIL_BYTES bytes, and main.blg follows it.
    folder.make_file("main.log", std::string(200'000, 'l'));
    auto const text = read_latex_outputs(folder.path(), "main.tex");
    EXPECT_EQ(text,
        "\n\n===== main.log =====\n" + std::string(LOG_TAIL_BYTES, 'l')
            + "\n\n===== main.blg =====\nDatabase file #1: refs.bib\n");

    // A log that is not valid UTF-8 is left out whole, not repaired.
    folder.make_file("main.log", "bad \xFF byte\n");
    EXPECT_EQ(read_latex_outputs(folder.path(), "main.tex"), "\n\n===== main.blg =====\nDatabase file #1: refs.bib\n");
    // A missing build folder gives an empty text, not an error.
    EXPECT_EQ(read_latex_outputs(folder.path() / "missing", "main.tex"), "");
}

TEST(BuildLatexResult, returns_the_pdf_beside_the_record_up_to_the_size_limit)
{
    TestFolder folder;
    EXPECT_EQ(build_latex_result(folder.path(), "main", "pdflatex", "log", std::nullopt).error().text,
        "LaTeX compiler finished, but no PDF was produced.");

    folder.make_file("main.pdf", "%PDF");
    // An empty dependency list leaves no "dependencies" key, and the PDF bytes never appear in the
    // JSON.
    auto const result = build_latex_result(folder.path(), "main", "tectonic", "the log", List {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->pdf, "%PDF");
    nlohmann::json const json = *result;
    EXPECT_EQ(json,
        (nlohmann::json {
            { "pdfPath", (folder.path() / "main.pdf").string() }, { "compiler", "tectonic" }, { "log", "the log" } }));
    nlohmann::json const with_list = *build_latex_result(folder.path(), "main", "tectonic", "", List { "main.tex" });
    EXPECT_EQ(with_list["dependencies"], (nlohmann::json { "main.tex" }));
    // The reply keeps the record's declared order, not the names' alphabetical one.
    nlohmann::ordered_json const ordered = *build_latex_result(folder.path(), "main", "tectonic", "", List { "x" });
    std::vector<std::string> names;
    for (auto const& [name, value] : ordered.items())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string> { "pdfPath", "compiler", "log", "dependencies" }));

    // The file is resized to exactly the limit, which is still accepted. One byte more is refused.
    std::filesystem::resize_file(folder.path() / "main.pdf", MAX_PREVIEW_PDF_BYTES);
    auto const largest = build_latex_result(folder.path(), "main", "pdflatex", "", std::nullopt);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->pdf.size(), MAX_PREVIEW_PDF_BYTES);
    std::filesystem::resize_file(folder.path() / "main.pdf", MAX_PREVIEW_PDF_BYTES + 1);
    EXPECT_EQ(build_latex_result(folder.path(), "main", "pdflatex", "", std::nullopt).error().text,
        "Compiled PDF is too large to preview.");
}
