// The build's own TeX passes, with the TeX Live installed on this machine: as many passes as latexmk would run,
// latexmk whenever BibTeX has work, and nothing run when nothing changed.
#include "latex/latex_build.h"
#include "latex/latex_test_support.h"
#include "latex/tex_passes.h"
#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

using namespace fenk;
using namespace std::chrono_literals;

namespace {

int tex_passes_in(std::string const& log)
{
    int count = 0;
    for (auto at = log.find("This is pdfTeX"); at != std::string::npos; at = log.find("This is pdfTeX", at + 1))
        ++count;
    return count;
}

std::string pdf_text(std::filesystem::path const& pdf)
{
    std::string text;
    if (FILE* out = ::popen(("pdftotext -q '" + pdf.string() + "' -").c_str(), "r")) {
        std::array<char, 4096> buffer {};
        for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), out)) > 0;)
            text.append(buffer.data(), got);
        ::pclose(out);
    }
    return text;
}

struct Manuscript {
    TestFolder folder;
    std::filesystem::path project = folder.make_dir("paper");
    LatexContext context;

    Manuscript()
    {
        char const* path = std::getenv("PATH");
        context = { .data_dir = folder.path() / "data",
            .home = (folder.path() / "home").string(),
            .path = path ? path : "/usr/bin:/bin" };
    }
    // Rewritten a moment later, so its modification time moves even on a coarse clock.
    void write(std::string const& name, std::string const& text)
    {
        std::this_thread::sleep_for(20ms);
        folder.make_file("paper/" + name, text);
    }
    Result<LatexCompileResult> compile() const { return compile_latex(context, project.string(), "main.tex", nullptr); }
};

std::string const report = "\\documentclass{report}\n\\begin{document}\n\\tableofcontents\n\\chapter{Quokkas}\n"
                           "\\label{q}Quokkas live on islands (chapter \\ref{q}).\n\\input{more}\n\\end{document}\n";

}

TEST(OwnTexPasses, run_pdflatex_until_the_cross_references_settle_and_nothing_when_nothing_changed)
{
    Manuscript m;
    m.write("main.tex", report);
    m.write("more.tex", "They smile.\n");

    auto cold = m.compile();
    ASSERT_TRUE(cold) << cold.error().text;
    EXPECT_EQ(cold->compiler, "pdflatex");
    EXPECT_EQ(tex_passes_in(cold->log), 2) << cold->log; // the second pass reads the contents and the label
    EXPECT_EQ(cold->dependencies, (std::vector<std::string> { "main.tex", "more.tex" }));
    auto const text = pdf_text(cold->pdf_path);
    EXPECT_NE(text.find("1 Quokkas"), std::string::npos) << text;
    EXPECT_NE(text.find("(chapter 1)"), std::string::npos) << text;

    // An edit that moves no reference: one pass.
    m.write("more.tex", "They smile for photographs.\n");
    auto warm = m.compile();
    ASSERT_TRUE(warm) << warm.error().text;
    EXPECT_EQ(tex_passes_in(warm->log), 1) << warm->log;
    EXPECT_NE(pdf_text(warm->pdf_path).find("photographs"), std::string::npos);

    // Nothing changed: the last build's PDF and log, and no TeX run.
    auto const built_at = std::filesystem::last_write_time(warm->pdf_path);
    auto again = m.compile();
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(again->pdf, warm->pdf);
    EXPECT_EQ(again->log, warm->log);
    EXPECT_EQ(again->dependencies, warm->dependencies);
    EXPECT_EQ(std::filesystem::last_write_time(again->pdf_path), built_at);

    // A new chapter moves the contents: passes again until they settle.
    m.write("more.tex", "They smile.\n\\chapter{Islands}\nRottnest.\n");
    auto grown = m.compile();
    ASSERT_TRUE(grown) << grown.error().text;
    EXPECT_EQ(tex_passes_in(grown->log), 2) << grown->log;
    EXPECT_NE(pdf_text(grown->pdf_path).find("2 Islands"), std::string::npos);

    // A mistake fails as latexmk's first pass would, and leaves no record that would call the next compile done.
    m.write("more.tex", "\\undefinedcommand\n");
    auto broken = m.compile();
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().text.starts_with("LaTeX compile failed.")) << broken.error().text;
    EXPECT_NE(broken.error().text.find("Undefined control sequence"), std::string::npos);
    m.write("more.tex", "They smile.\n");
    auto mended = m.compile();
    EXPECT_TRUE(mended) << mended.error().text;

    // A file TeX read outside the project (a style of the user's own) builds again when it changes.
    auto const macros = m.folder.path() / "home" / "macros.tex";
    m.folder.make_file("home/macros.tex", "\\newcommand\\animal{quokkas}\n");
    m.write("main.tex", "\\documentclass{article}\n\\input{" + macros.string() + "}\n\\begin{document}\nSee \\animal.\n\\end{document}\n");
    auto outside = m.compile();
    ASSERT_TRUE(outside) << outside.error().text;
    EXPECT_EQ(outside->dependencies, (std::vector<std::string> { "main.tex" }));
    std::this_thread::sleep_for(20ms);
    m.folder.make_file("home/macros.tex", "\\newcommand\\animal{wombats}\n");
    auto restyled = m.compile();
    ASSERT_TRUE(restyled) << restyled.error().text;
    EXPECT_NE(pdf_text(restyled->pdf_path).find("See wombats."), std::string::npos);

    // A chapter missing when it was built comes in when it is written.
    m.write("main.tex", "\\documentclass{report}\n\\begin{document}\nFirst.\n\\include{ch2}\n\\end{document}\n");
    auto missing = m.compile();
    ASSERT_TRUE(missing) << missing.error().text;
    m.write("ch2.tex", "Second chapter.\n");
    auto written = m.compile();
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_NE(pdf_text(written->pdf_path).find("Second chapter."), std::string::npos);

    // TeX that ends well without a page leaves no PDF: the last one is not handed back for it.
    m.write("main.tex", "\\documentclass{article}\n\\begin{document}\n\\end{document}\n");
    auto empty = m.compile();
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().text, "LaTeX compiler finished, but no PDF was produced.");

    // A package that writes a file with the time in it before reading it back (PDF/A metadata) still settles.
    m.write("main.xmpdata", "\\Title{Quokkas}\\Author{Ann Author}\n");
    m.write("main.tex", "\\documentclass{article}\n\\usepackage[a-2b]{pdfx}\n\\begin{document}\nArchived.\n\\end{document}\n");
    auto archived = m.compile();
    ASSERT_TRUE(archived) << archived.error().text;
    EXPECT_LE(tex_passes_in(archived->log), 2) << archived->log;
}

TEST(OwnTexPasses, hand_bibtex_work_to_latexmk_and_a_user_configuration_keeps_latexmk)
{
    Manuscript m;
    m.write("refs.bib",
        "@article{alpha, title={Alpha}, author={Ann Author}, journal={J}, year={2000}}\n"
        "@article{beta, title={Beta}, author={Bo Writer}, journal={J}, year={2001}}\n");
    auto const paper = [](std::string const& sentence) {
        return "\\documentclass{article}\n\\begin{document}\nAs " + sentence
            + "\n\\bibliographystyle{plain}\n\\bibliography{refs}\n\\end{document}\n";
    };
    m.write("main.tex", paper("\\cite{alpha} found."));
    auto cold = m.compile();
    ASSERT_TRUE(cold) << cold.error().text;
    EXPECT_EQ(cold->compiler, "latexmk");
    EXPECT_EQ(cold->dependencies, (std::vector<std::string> { "main.tex", "refs.bib" }));

    // Words only: TeX's files stay as they were, so one pass of our own finishes it.
    m.write("main.tex", paper("\\cite{alpha} found long ago."));
    auto words = m.compile();
    ASSERT_TRUE(words) << words.error().text;
    EXPECT_EQ(words->compiler, "pdflatex");
    EXPECT_EQ(tex_passes_in(words->log), 1) << words->log;
    EXPECT_EQ(words->dependencies, (std::vector<std::string> { "main.tex", "refs.bib" }));

    // A new citation needs BibTeX: never a "[?]" in the PDF.
    m.write("main.tex", paper("\\cite{alpha} and \\cite{beta} found."));
    auto cited = m.compile();
    ASSERT_TRUE(cited) << cited.error().text;
    EXPECT_EQ(cited->compiler, "latexmk");
    auto text = pdf_text(cited->pdf_path);
    EXPECT_NE(text.find("[1] and [2]"), std::string::npos) << text;
    EXPECT_NE(text.find("Bo Writer"), std::string::npos) << text;

    // A changed database, which TeX never reads: latexmk at once.
    m.write("refs.bib",
        "@article{alpha, title={Alpha}, author={Ann Author}, journal={J}, year={2000}}\n"
        "@article{beta, title={Beta}, author={Bea Writer}, journal={J}, year={2001}}\n");
    auto database = m.compile();
    ASSERT_TRUE(database) << database.error().text;
    EXPECT_EQ(database->compiler, "latexmk");
    EXPECT_NE(pdf_text(database->pdf_path).find("Bea Writer"), std::string::npos);

    // latexmk configured by the user may run TeX otherwise: it keeps every build.
    m.folder.make_file("home/.latexmkrc", "$pdflatex = 'pdflatex %O %S';\n");
    m.write("main.tex", report);
    m.write("more.tex", "They smile.\n");
    auto configured = m.compile();
    ASSERT_TRUE(configured) << configured.error().text;
    EXPECT_EQ(configured->compiler, "latexmk");
    EXPECT_TRUE(latexmk_configured_outside(m.context));
    EXPECT_TRUE(latexmk_configured_outside({ .latexmk_system_rc = "/etc/elsewhere" }));
    EXPECT_FALSE(latexmk_configured_outside({ .xdg_config_home = m.folder.path().string() + "/home" }));
    m.folder.make_file("home/latexmk/latexmkrc", "");
    EXPECT_TRUE(latexmk_configured_outside({ .xdg_config_home = m.folder.path().string() + "/home" }));
    // Without XDG_CONFIG_HOME latexmk looks in ~/.config.
    auto const elsewhere = m.folder.make_dir("elsewhere");
    EXPECT_FALSE(latexmk_configured_outside({ .home = elsewhere.string() }));
    m.folder.make_file("elsewhere/.config/latexmk/latexmkrc", "");
    EXPECT_TRUE(latexmk_configured_outside({ .home = elsewhere.string() }));
}

TEST(OwnTexPasses, a_record_takes_a_file_changed_during_the_build_a_new_one_looked_for_and_a_damaged_record_as_changed)
{
    TestFolder folder;
    auto const root = folder.make_dir("paper");
    folder.make_file("paper/main.tex", "x");
    folder.make_file("paper/refs.bib", "y");
    auto const style = folder.make_file("own.sty", "z");
    auto const now = std::filesystem::file_time_type::clock::now();
    BuildInputs inputs { .project = { "main.tex", "refs.bib" }, .read_by_tex = { "main.tex" },
        .outside = { style.string() }, .outside_read_by_tex = { style.string() }, .absent = { "ch2.tex" } };
    auto const before = record_build(root, "pdflatex", "", inputs, now + 1h);
    EXPECT_TRUE(changed_sources(before, root).empty());
    EXPECT_TRUE(before.sources[0].read_by_tex);
    EXPECT_FALSE(before.sources[1].read_by_tex);
    EXPECT_EQ(changed_sources(record_build(root, "pdflatex", "", inputs, now - 1h), root).size(), 3u);

    // Written and read back whole; a damaged record is no record.
    write_build_record(folder.path(), "main", before);
    auto const read = read_build_record(folder.path(), "main");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sources.size(), 2u);
    EXPECT_EQ(read->sources[1].path, "refs.bib");
    EXPECT_EQ(read->outside.size(), 2u);
    EXPECT_TRUE(changed_sources(*read, root).empty());
    std::this_thread::sleep_for(20ms);
    folder.make_file("own.sty", "zz");
    EXPECT_EQ(changed_sources(*read, root).size(), 1u);
    folder.make_file("paper/ch2.tex", "new");
    EXPECT_EQ(changed_sources(*read, root).size(), 2u);
    std::filesystem::remove(root / "refs.bib");
    EXPECT_EQ(changed_sources(*read, root).size(), 3u);
    folder.make_file("main.sources.json", "{\"compiler\":\"pdflatex\",\"log\":\"\",\"sources\":[{\"path\":1}]}");
    EXPECT_FALSE(read_build_record(folder.path(), "main"));
}

TEST(OwnTexPasses, settle_on_what_tex_read_back_not_on_a_file_it_wrote_before_reading)
{
    TestFolder folder;
    auto const build = folder.make_dir("build");
    folder.make_file("build/main.toc", "");
    folder.make_file("build/main.fls",
        "PWD /project\nINPUT /project/main.tex\nINPUT " + build.string() + "/main.aux\nOUTPUT " + build.string()
            + "/pdfa.xmpi\nINPUT " + build.string() + "/pdfa.xmpi\nINPUT " + build.string()
            + "/chapters/one.aux\nOUTPUT " + build.string() + "/main.aux\nOUTPUT " + build.string()
            + "/main.toc\n");
    folder.make_file("build/main.log", "(./main.tex\nNo file main.toc.\nNo file main.lof.\n)\n");
    EXPECT_EQ(read_back_files(build, "main"), (std::set<std::string> { "chapters/one.aux", "main.aux", "main.toc" }));
}

TEST(OwnTexPasses, run_biber_whenever_biblatex_asks_for_other_entries)
{
    Manuscript m;
    m.write("refs.bib",
        "@article{alpha, title={Alpha}, author={Ann Author}, journaltitle={J}, date={2000}}\n"
        "@article{beta, title={Beta}, author={Bo Writer}, journaltitle={J}, date={2001}}\n");
    auto const paper = [](std::string const& cites) {
        return "\\documentclass{article}\n\\usepackage[backend=biber]{biblatex}\n\\addbibresource{refs.bib}\n"
               "\\begin{document}\nAs "
            + cites + " found.\n\\printbibliography\n\\end{document}\n";
    };
    m.write("main.tex", paper("\\cite{alpha}"));
    auto cold = m.compile();
    ASSERT_TRUE(cold) << cold.error().text;
    EXPECT_EQ(cold->compiler, "pdflatex");
    EXPECT_EQ(cold->dependencies, (std::vector<std::string> { "main.tex", "refs.bib" }));
    auto text = pdf_text(cold->pdf_path);
    EXPECT_NE(text.find("As [1] found."), std::string::npos) << text;
    EXPECT_NE(text.find("Ann Author"), std::string::npos) << text;

    m.write("main.tex", paper("\\cite{alpha} and \\cite{beta}"));
    auto cited = m.compile();
    ASSERT_TRUE(cited) << cited.error().text;
    text = pdf_text(cited->pdf_path);
    EXPECT_NE(text.find("As [1] and [2] found."), std::string::npos) << text;
    EXPECT_NE(text.find("Bo Writer"), std::string::npos) << text;

    // Words only: one pass, biber left alone.
    m.write("main.tex", paper("\\cite{alpha} and \\cite{beta} all"));
    auto words = m.compile();
    ASSERT_TRUE(words) << words.error().text;
    EXPECT_EQ(tex_passes_in(words->log), 1) << words->log;
    EXPECT_EQ(words->log.find("biber"), std::string::npos) << words->log;

    m.write("refs.bib",
        "@article{alpha, title={Alpha}, author={Ann Author}, journaltitle={J}, date={2000}}\n"
        "@article{beta, title={Beta}, author={Bea Writer}, journaltitle={J}, date={2001}}\n");
    auto database = m.compile();
    ASSERT_TRUE(database) << database.error().text;
    EXPECT_NE(pdf_text(database->pdf_path).find("Bea Writer"), std::string::npos);

    // A broken database fails the build; once mended, biber reads it again, though no record is left to say so.
    m.write("refs.bib", "@article{alpha, title={Alpha}, author={Ann Author}, journaltitle={J}, date={2000}\n");
    EXPECT_FALSE(m.compile());
    m.write("refs.bib",
        "@article{alpha, title={Alpha}, author={Ann Mended}, journaltitle={J}, date={2000}}\n"
        "@article{beta, title={Beta}, author={Bea Writer}, journaltitle={J}, date={2001}}\n");
    auto mended = m.compile();
    ASSERT_TRUE(mended) << mended.error().text;
    EXPECT_NE(pdf_text(mended->pdf_path).find("Ann Mended"), std::string::npos);

    // A shared database outside the project: an edit there builds again, biber included.
    auto const shared = m.folder.make_file("shared.bib",
        "@article{gamma, title={Gamma}, author={Gus Shared}, journaltitle={J}, date={2002}}\n");
    m.write("main.tex",
        "\\documentclass{article}\n\\usepackage[backend=biber]{biblatex}\n\\addbibresource{" + shared.string()
            + "}\n\\begin{document}\nAs \\cite{gamma} found.\n\\printbibliography\n\\end{document}\n");
    auto outside = m.compile();
    ASSERT_TRUE(outside) << outside.error().text;
    EXPECT_NE(pdf_text(outside->pdf_path).find("Gus Shared"), std::string::npos);
    m.write("../shared.bib", "@article{gamma, title={Gamma}, author={Gil Shared}, journaltitle={J}, date={2002}}\n");
    auto reshared = m.compile();
    ASSERT_TRUE(reshared) << reshared.error().text;
    EXPECT_NE(pdf_text(reshared->pdf_path).find("Gil Shared"), std::string::npos);
}
