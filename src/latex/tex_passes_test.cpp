// The build's own TeX passes, with the TeX Live installed on this machine: as many passes as latexmk would run,
// BibTeX, biber and makeindex whenever a pass leaves them work, and nothing run when nothing changed.
#include "base/text.h"
#include "latex/latex_build.h"
#include "latex/latex_test_support.h"
#include "latex/tex_passes.h"
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace fenk;
using namespace std::chrono_literals;

namespace {

// Counts matches of `what` in `text`, overlapping ones included: each search resumes one character
// past the last start, so "aa" in "aaa" counts 2. The banners and markers counted below never
// overlap themselves, so for them this is the plain number of runs.
int occurrences(std::string const& text, std::string_view what)
{
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}
// pdfTeX prints this banner as each run starts, so its count in a compile's log is the number of
// TeX passes that log holds. A failure's text can hold a run twice, once from the console and once
// from TeX's log.
int tex_passes_in(std::string const& log) { return occurrences(log, "This is pdfTeX"); }
// The same count for BibTeX's banner: how many times a compile ran BibTeX, whatever the number of
// bibliographies it made.
int bibtex_runs_in(std::string const& log) { return occurrences(log, "This is BibTeX"); }

// Runs `command` through the shell with popen and gathers its standard output. It reads in
// 4096-byte chunks until fread returns 0. A command that cannot be started gives an empty string,
// and pclose's exit status is not looked at, so a failing tool shows only through what it printed.
std::string output_of(std::string const& command)
{
    std::string text;
    if (FILE* out = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer {};
        for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), out)) > 0;)
            text.append(buffer.data(), got);
        ::pclose(out);
    }
    return text;
}

// pdftotext writes the PDF's text to standard output when given "-" as its output, and -q silences
// its messages. The path is wrapped in single quotes for the shell. Its layout keeps line breaks,
// so a phrase that may wrap is searched in pdf_words instead.
std::string pdf_text(std::filesystem::path const& pdf) { return output_of("pdftotext -q '" + pdf.string() + "' -"); }

// The words of a PDF, one blank between each two.
std::string pdf_words(std::filesystem::path const& pdf)
{
    std::string words;
    // Each run of white space, line breaks and form feeds included, becomes one blank. White space
    // before the first word adds nothing, since no blank is added while `words` is empty. A blank
    // may stay at the end. Example: "  A\n\n B\f" gives "A B ". Comparisons pass both sides
    // through this same function, so such a trailing blank matches.
    for (char c : pdf_text(pdf))
        if (!std::isspace(static_cast<unsigned char>(c)))
            words += c;
        else if (!words.empty() && words.back() != ' ')
            words += ' ';
    return words;
}

// latexmk -pdf in the project's folder, as a writer runs it by hand, into a folder of its own: its console.
std::string latexmk_pdf(std::filesystem::path const& project, std::filesystem::path const& out)
{
    // -norc makes latexmk read no configuration file at all, so this reference build never depends
    // on a latexmkrc planted by a test. nonstopmode keeps TeX from waiting for input at an error,
    // and 2>&1 brings the errors into the text the counts below search. The PDF lands at
    // `out`/main.pdf. Later runs into the same `out` are incremental, like the build's own.
    return output_of("cd '" + project.string() + "' && latexmk -pdf -norc -interaction=nonstopmode -outdir='"
        + out.string() + "' main.tex 2>&1");
}
// latexmk announces each TeX run with this line. That gives its pass count, which is compared with
// Manuscript::tex_passes_of for the same edit.
int latexmk_tex_passes(std::string const& console) { return occurrences(console, "Running 'pdflatex"); }

// A throwaway project: a "paper" folder inside a TestFolder, with a LatexContext whose data folder
// and home also lie inside it. A test can therefore plant a .latexmkrc in that home without
// touching the real one. Every compile of one Manuscript shares one build folder and record, so
// the steps of a test depend on the order they run in.
struct Manuscript {
    TestFolder folder;
    // Initialised from `folder`, which must therefore stay declared first: members are built in
    // declaration order.
    std::filesystem::path project = folder.make_dir("paper");
    LatexContext context;

    Manuscript()
    {
        // PATH is taken from the test's environment so that pdflatex, BibTeX, biber and makeindex
        // are found. "/usr/bin:/bin" stands in when it is unset.
        char const* path = std::getenv("PATH");
        context = { .data_dir = folder.path() / "data",
            .home = (folder.path() / "home").string(),
            .path = path ? path : "/usr/bin:/bin" };
    }
    // Rewritten a moment later, so its modification time moves even on a coarse clock.
    void write(std::string const& name, std::string const& text)
    {
        // A change shows in the record through size or times. An edit that keeps the size and
        // lands within the same clock tick as the build would look unchanged, so each write waits
        // first.
        std::this_thread::sleep_for(20ms);
        // `name` is below the project, but "../" reaches the test folder beside it, as the shared
        // database test does.
        folder.make_file("paper/" + name, text);
    }
    // Always compiles main.tex of the project. The companion test calls compile_latex itself for
    // its two documents.
    Result<LatexCompileResult> compile() const { return compile_latex(context, project.string(), "main.tex", nullptr); }
    // The TeX passes a compile ran: none when it handed back the PDF built at `last_built`.
    int tex_passes_of(LatexCompileResult const& built) const
    {
        // A PDF whose write time still equals `last_built` is the previous build handed back
        // without TeX, which counts as zero passes. Otherwise the banners in the log are counted.
        // `last_built` must be set before the compile. Left at its default, the clock's epoch, it
        // matches no real PDF, so the banners are always counted.
        return std::filesystem::last_write_time(built.pdf_path) == last_built ? 0 : tex_passes_in(built.log);
    }
    // The previous PDF's write time, set by the test before each compile it measures.
    std::filesystem::file_time_type last_built;
};

// Three BibTeX entries keyed massa, beta and gamma. Tests edit them by finding "B. Beta" and "C.
// Gamma", which each occur once here, and compare the typeset lists that plain produces, such as
// "B. Beta. Beta.".
std::string const databases = "@book{massa, author={A. Massa}, title={Alpha}, year={2001}, publisher={P}}\n"
                              "@book{beta, author={B. Beta}, title={Beta}, year={2002}, publisher={P}}\n"
                              "@book{gamma, author={C. Gamma}, title={Gamma}, year={2003}, publisher={P}}\n";

// The style's end of an entry: an exclamation mark where the full stop was.
void exclaim(std::string& style)
{
    // Changes plain.bst's fin.entry so that an entry ends with "!" where add.period$ put a full
    // stop. The text must be in `style`: otherwise find gives npos and replace throws
    // std::out_of_range. The changed style turns "P, 2002." into "P, 2002!" in the PDF.
    std::string const end = "FUNCTION {fin.entry}\n{ add.period$";
    style.replace(style.find(end), end.size(), "FUNCTION {fin.entry}\n{ \"!\" *");
}

// A table of contents and a label read on its own page. The first pass writes .toc and .aux and
// only a second reads them back, so a cold build takes two passes. \input{more} makes more.tex a
// second dependency, edited without touching main.tex.
std::string const report = "\\documentclass{report}\n\\begin{document}\n\\tableofcontents\n\\chapter{Quokkas}\n"
                           "\\label{q}Quokkas live on islands (chapter \\ref{q}).\n\\input{more}\n\\end{document}\n";

}

// One Manuscript throughout: each step starts from the build record the step before left. The
// expected pass counts follow: 2 cold, 1 for an edit that moves nothing, 0 when nothing changed, 2
// again when the contents grow.
TEST(OwnTexPasses, run_pdflatex_until_the_cross_references_settle_and_nothing_when_nothing_changed)
{
    Manuscript m;
    m.write("main.tex", report);
    m.write("more.tex", "They smile.\n");

    auto cold = m.compile();
    ASSERT_TRUE(cold) << cold.error().text;
    EXPECT_EQ(cold->compiler, "pdflatex");
    EXPECT_EQ(tex_passes_in(cold->log), 2) << cold->log; // the second pass reads the contents and the label
    // Dependencies are paths below the project root, in sorted order.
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
    // The new chapter adds a line to main.toc, so the first pass changes a file TeX reads back and
    // a second pass follows.
    auto grown = m.compile();
    ASSERT_TRUE(grown) << grown.error().text;
    EXPECT_EQ(tex_passes_in(grown->log), 2) << grown->log;
    EXPECT_NE(pdf_text(grown->pdf_path).find("2 Islands"), std::string::npos);

    // A mistake fails as latexmk's first pass would, and leaves no record that would call the next compile done.
    m.write("more.tex", "\\undefinedcommand\n");
    // The error text opens with the fixed "LaTeX compile failed." and carries TeX's own message.
    auto broken = m.compile();
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().text.starts_with("LaTeX compile failed.")) << broken.error().text;
    EXPECT_NE(broken.error().text.find("Undefined control sequence"), std::string::npos);
    m.write("more.tex", "They smile.\n");
    // The restored text differs from anything built before. It must build, which needs the failed
    // compile to leave no record that answers for the next compile.
    auto mended = m.compile();
    EXPECT_TRUE(mended) << mended.error().text;

    // A file TeX read outside the project (a style of the user's own) builds again when it changes.
    auto const macros = m.folder.path() / "home" / "macros.tex";
    // "quokkas" and "wombats" have seven letters each, so this file keeps its size when it is
    // rewritten. Only its modification time, moved by the sleep, tells the change. Being outside
    // the project, its content is not kept in the record to decide.
    m.folder.make_file("home/macros.tex", "\\newcommand\\animal{quokkas}\n");
    m.write("main.tex",
        "\\documentclass{article}\n\\input{" + macros.string()
            + "}\n\\begin{document}\nSee \\animal.\n\\end{document}\n");
    auto outside = m.compile();
    ASSERT_TRUE(outside) << outside.error().text;
    // The file in the test's home is no dependency, though it is in the record's files outside the
    // project.
    EXPECT_EQ(outside->dependencies, (std::vector<std::string> { "main.tex" }));
    std::this_thread::sleep_for(20ms);
    m.folder.make_file("home/macros.tex", "\\newcommand\\animal{wombats}\n");
    auto restyled = m.compile();
    ASSERT_TRUE(restyled) << restyled.error().text;
    EXPECT_NE(pdf_text(restyled->pdf_path).find("See wombats."), std::string::npos);

    // A chapter missing when it was built comes in when it is written.
    m.write("main.tex", "\\documentclass{report}\n\\begin{document}\nFirst.\n\\include{ch2}\n\\end{document}\n");
    // ch2.tex does not exist yet: \include only looks for it. The build still succeeds and keeps
    // it among the files looked for and not found, so creating it counts as a change.
    auto missing = m.compile();
    ASSERT_TRUE(missing) << missing.error().text;
    m.write("ch2.tex", "Second chapter.\n");
    auto written = m.compile();
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_NE(pdf_text(written->pdf_path).find("Second chapter."), std::string::npos);

    // TeX that ends well without a page leaves no PDF: the last one is not handed back for it.
    m.write("main.tex", "\\documentclass{article}\n\\begin{document}\n\\end{document}\n");
    // A document with no page: TeX ends well but writes no PDF. The previous PDF, moved aside
    // while TeX ran, must not stand in for it.
    auto empty = m.compile();
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().text, "LaTeX compiler finished, but no PDF was produced.");

    // A package that writes a file with the time in it before reading it back (PDF/A metadata) still settles.
    m.write("main.xmpdata", "\\Title{Quokkas}\\Author{Ann Author}\n");
    m.write("main.tex",
        "\\documentclass{article}\n\\usepackage[a-2b]{pdfx}\n\\begin{document}\nArchived.\n\\end{document}\n");
    auto archived = m.compile();
    ASSERT_TRUE(archived) << archived.error().text;
    EXPECT_LE(tex_passes_in(archived->log), 2) << archived->log;
}

TEST(OwnTexPasses, run_bibtex_when_its_citations_or_databases_change_and_a_user_configuration_keeps_latexmk)
{
    Manuscript m;
    m.write("refs.bib",
        "@article{alpha, title={Alpha}, author={Ann Author}, journal={J}, year={2000}}\n"
        "@article{beta, title={Beta}, author={Bo Writer}, journal={J}, year={2001}}\n"
        "@article{gamma, title={Gamma}, author={Gus Third}, journal={J}, year={2002}}\n");
    // `chapters` goes between the sentence and the bibliography, so a later step can \include a
    // chapter that cites.
    auto const paper = [](std::string const& sentence, std::string const& chapters = "") {
        return "\\documentclass{article}\n\\begin{document}\nAs " + sentence + "\n" + chapters
            + "\\bibliographystyle{plain}\n\\bibliography{refs}\n\\end{document}\n";
    };
    m.write("main.tex", paper("\\cite{alpha} found."));
    auto cold = m.compile();
    ASSERT_TRUE(cold) << cold.error().text;
    EXPECT_EQ(cold->compiler, "pdflatex");
    EXPECT_EQ(bibtex_runs_in(cold->log), 1) << cold->log;
    EXPECT_EQ(cold->dependencies, (std::vector<std::string> { "main.tex", "refs.bib" }));
    EXPECT_NE(pdf_text(cold->pdf_path).find("As [1] found."), std::string::npos);

    // Words only: what BibTeX reads stays as it was, so one pass finishes it.
    m.write("main.tex", paper("\\cite{alpha} found long ago."));
    auto words = m.compile();
    ASSERT_TRUE(words) << words.error().text;
    EXPECT_EQ(tex_passes_in(words->log), 1) << words->log;
    EXPECT_EQ(bibtex_runs_in(words->log), 0) << words->log;
    EXPECT_EQ(words->dependencies, (std::vector<std::string> { "main.tex", "refs.bib" }));

    // A new citation needs BibTeX: never a "[?]" in the PDF.
    m.write("main.tex", paper("\\cite{alpha} and \\cite{beta} found."));
    auto cited = m.compile();
    ASSERT_TRUE(cited) << cited.error().text;
    EXPECT_EQ(bibtex_runs_in(cited->log), 1) << cited->log;
    auto text = pdf_text(cited->pdf_path);
    EXPECT_NE(text.find("[1] and [2]"), std::string::npos) << text;
    EXPECT_NE(text.find("Bo Writer"), std::string::npos) << text;

    // A changed database, which TeX never reads, is BibTeX's work too.
    m.write("refs.bib",
        "@article{alpha, title={Alpha}, author={Ann Author}, journal={J}, year={2000}}\n"
        "@article{beta, title={Beta}, author={Bea Writer}, journal={J}, year={2001}}\n"
        "@article{gamma, title={Gamma}, author={Gus Third}, journal={J}, year={2002}}\n");
    auto database = m.compile();
    ASSERT_TRUE(database) << database.error().text;
    EXPECT_NE(pdf_text(database->pdf_path).find("Bea Writer"), std::string::npos);

    // After a mistake is mended, and after a new \include that cites, as many passes as latexmk makes.
    m.write("main.tex", paper("\\cite{alpha} and \\cite{beta} found.\\undefinedcommand"));
    ASSERT_FALSE(m.compile());
    m.write("main.tex", paper("\\cite{alpha} and \\cite{beta} were found."));
    auto mended = m.compile();
    ASSERT_TRUE(mended) << mended.error().text;
    // After the failed compile, the mended one is expected to make two passes, as latexmk would.
    EXPECT_EQ(tex_passes_in(mended->log), 2) << mended->log;
    m.write("third.tex", "Third, \\cite{gamma}.\n");
    m.write("main.tex", paper("\\cite{alpha} and \\cite{beta} were found.", "\\include{third}\n"));
    auto included = m.compile();
    ASSERT_TRUE(included) << included.error().text;
    // Three passes with one BibTeX run: the first pass writes gamma's citation to third.aux,
    // BibTeX rebuilds the list, the next pass reads it and writes its labels, and the last
    // typesets them.
    EXPECT_EQ(tex_passes_in(included->log), 3) << included->log;
    EXPECT_EQ(bibtex_runs_in(included->log), 1) << included->log;
    text = pdf_text(included->pdf_path);
    EXPECT_NE(text.find("Third, [2]."), std::string::npos) << text; // plain sorts Third before Writer
    EXPECT_NE(text.find("Gus Third"), std::string::npos) << text;

    // latexmk configured by the user may run TeX otherwise: it keeps every build.
    m.folder.make_file("home/.latexmkrc", "$pdflatex = 'pdflatex %O %S';\n");
    m.write("main.tex", report);
    m.write("more.tex", "They smile.\n");
    auto configured = m.compile();
    ASSERT_TRUE(configured) << configured.error().text;
    EXPECT_EQ(configured->compiler, "latexmk");
    EXPECT_TRUE(latexmk_configured_outside(m.context));
    // A system configuration path given in the context counts. So does an empty latexmkrc under
    // XDG_CONFIG_HOME: its presence decides, not what it sets.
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

// Four packages that each make several bibliographies, with an .aux or .bcf per section, chapter
// or unit. Each case gets a fresh Manuscript and is compared word for word with latexmk building
// from nothing.
TEST(OwnTexPasses, run_bibtex_on_the_bibliography_of_every_section_chapter_and_unit_as_latexmk_does)
{
    struct Case {
        char const* name;
        std::map<std::string, std::string> files;
        std::vector<std::string> expected; // in the PDF's words
    };
    Case const cases[] = {
        { "biblatex with BibTeX and a bibliography per section",
            { { "main.tex",
                "\\documentclass{article}\n\\usepackage[backend=bibtex]{biblatex}\n\\addbibresource{refs.bib}\n"
                "\\begin{document}\n\\section{One}\n\\begin{refsection}\nSee \\cite{massa}.\n"
                "\\printbibliography[heading=subbibliography]\n\\end{refsection}\n\\section{Two}\n\\begin{refsection}\n"
                "See \\cite{beta} and \\cite{gamma}.\n\\printbibliography[heading=subbibliography]\n\\end{refsection}\n"
                "\\end{document}\n" } },
            { "See [1].", "A. Massa. Alpha.", "See [1] and [2].", "B. Beta. Beta.", "C. Gamma. Gamma." } },
        { "chapterbib, a bibliography per included chapter",
            { { "main.tex",
                  "\\documentclass{report}\n\\usepackage{chapterbib}\n\\begin{document}\n\\include{one}\n"
                  "\\include{two}\n\\end{document}\n" },
                { "one.tex", "\\chapter{One}\nSee \\cite{massa}.\n\\bibliographystyle{plain}\n\\bibliography{refs}\n" },
                { "two.tex",
                    "\\chapter{Two}\nSee \\cite{beta}.\n\\bibliographystyle{plain}\n\\bibliography{refs}\n" } },
            { "See [1].", "[1] A. Massa. Alpha.", "[1] B. Beta. Beta." } },
        { "bibunits",
            { { "main.tex",
                "\\documentclass{article}\n\\usepackage{bibunits}\n\\defaultbibliographystyle{plain}\n"
                "\\defaultbibliography{refs}\n\\begin{document}\n\\begin{bibunit}\nSee \\cite{massa}.\n\\putbib\n"
                "\\end{bibunit}\n\\begin{bibunit}\nSee \\cite{gamma}.\n\\putbib\n\\end{bibunit}\n\\end{document}\n" } },
            { "See [1].", "[1] A. Massa. Alpha.", "[1] C. Gamma. Gamma." } },
        { "multibib",
            { { "main.tex",
                "\\documentclass{article}\n\\usepackage{multibib}\n\\newcites{prim}{Primary}\n\\begin{document}\n"
                "See \\cite{massa} and \\citeprim{beta}.\n\\bibliographystyle{plain}\n\\bibliography{refs}\n"
                "\\bibliographystyleprim{plain}\n\\bibliographyprim{refs}\n\\end{document}\n" } },
            { "See [1] and [2].", "[1] A. Massa. Alpha.", "Primary [2] B. Beta. Beta." } },
    };
    for (auto const& c : cases) {
        // Labels each failure with the case's name, as the cases run in one loop.
        SCOPED_TRACE(c.name);
        Manuscript m;
        m.write("refs.bib", databases);
        for (auto const& [name, text] : c.files)
            m.write(name, text);
        auto built = m.compile();
        ASSERT_TRUE(built) << built.error().text;
        // A build that stopped at the pass limit with work left would say "has not settled" in its
        // log. Only the log's first 200 characters are printed on failure.
        EXPECT_EQ(built->log.find("has not settled"), std::string::npos) << built->log.substr(0, 200);
        // Numbers, authors and headings wrap differently in each case, so words with single blanks
        // are compared rather than the layout.
        auto words = pdf_words(built->pdf_path);
        for (auto const& expected : c.expected)
            EXPECT_NE(words.find(expected), std::string::npos) << expected << "\n" << words;
        // The same PDF as latexmk's from nothing.
        auto const latexmk_out = m.folder.make_dir("latexmk");
        latexmk_pdf(m.project, latexmk_out);
        // latexmk in its own folder, run after our build, must give the very same words.
        EXPECT_EQ(words, pdf_words(latexmk_out / "main.pdf"));

        // Settled: nothing runs again.
        auto again = m.compile();
        ASSERT_TRUE(again) << again.error().text;
        // Compared with == inside EXPECT_TRUE so that a failure prints the short note and not two
        // whole logs.
        EXPECT_TRUE(again->log == built->log) << "TeX ran again";

        // Every bibliography's database is in the record: an edit to an entry only a section or a unit cites
        // reaches its list.
        auto edited = databases;
        // Seven letters is "B. Beta" and eight is "C. Gamma"; replace returns the string, so both
        // edits chain. Every case cites beta or gamma: bibunits cites only massa and gamma,
        // multibib only massa and beta, chapterbib only massa and beta. So at least one edited
        // name must show.
        edited.replace(edited.find("B. Beta"), 7, "B. Bravo").replace(edited.find("C. Gamma"), 8, "C. Gold");
        m.write("refs.bib", edited);
        auto rebuilt = m.compile();
        ASSERT_TRUE(rebuilt) << rebuilt.error().text;
        words = pdf_words(rebuilt->pdf_path);
        EXPECT_EQ(words.find("B. Beta."), std::string::npos) << words;
        EXPECT_EQ(words.find("C. Gamma."), std::string::npos) << words;
        EXPECT_TRUE(words.find("B. Bravo.") != std::string::npos || words.find("C. Gold.") != std::string::npos)
            << words;
    }
}

// The style and database sit in a "shared" folder beside the project, named by paths relative to
// it, so they are outside files in the record rather than dependencies.
TEST(OwnTexPasses, bibtex_finds_databases_and_styles_beside_the_document_and_a_database_it_cannot_open_fails_the_build)
{
    Manuscript m;
    m.folder.make_file("shared/refs.bib", databases);
    // kpsewhich prints where the installation keeps plain.bst, with a trailing line break that is
    // trimmed before copying.
    auto const plain = output_of("kpsewhich plain.bst");
    ASSERT_FALSE(plain.empty());
    std::filesystem::copy_file(std::string(trim_white_space(plain)), m.folder.path() / "shared" / "house.bst");
    auto const paper = [](std::string const& database, std::string const& cites = "\\cite{massa} and \\cite{beta}") {
        return "\\documentclass{article}\n\\begin{document}\nAs " + cites
            + " found.\n\\bibliographystyle{../shared/house}\n\\bibliography{" + database + "}\n\\end{document}\n";
    };
    m.write("main.tex", paper("../shared/refs"));
    auto built = m.compile();
    ASSERT_TRUE(built) << built.error().text;
    auto words = pdf_words(built->pdf_path);
    // plain sorts by author, so Beta is [1] and Massa [2], though Massa is cited first.
    EXPECT_NE(words.find("As [2] and [1] found."), std::string::npos) << words; // plain sorts Beta first
    EXPECT_NE(words.find("[1] B. Beta. Beta."), std::string::npos) << words;
    EXPECT_EQ(built->dependencies, (std::vector<std::string> { "main.tex" }));

    // The database and the style beside the project are in the record: an edit to either builds again.
    auto edited = databases;
    // Written straight into the folder without the fixture's wait: "B. Beta" to "B. Bravo" grows
    // the file by one byte, and the size alone tells the change.
    m.folder.make_file("shared/refs.bib", edited.replace(edited.find("B. Beta"), 7, "B. Bravo"));
    auto rebuilt = m.compile();
    ASSERT_TRUE(rebuilt) << rebuilt.error().text;
    EXPECT_NE(pdf_words(rebuilt->pdf_path).find("B. Bravo. Beta."), std::string::npos);
    std::this_thread::sleep_for(20ms);
    auto style = read_text(m.folder.path() / "shared" / "house.bst");
    exclaim(style);
    // The temporary ofstream writes and closes at the end of this statement, before the compile.
    std::ofstream(m.folder.path() / "shared" / "house.bst") << style;
    auto restyled = m.compile();
    ASSERT_TRUE(restyled) << restyled.error().text;
    EXPECT_NE(pdf_words(restyled->pdf_path).find("B. Bravo. Beta. P, 2002!"), std::string::npos);

    // A database BibTeX cannot open fails the build with BibTeX's own words, never a PDF without references.
    m.write("main.tex", paper("../shared/nowhere"));
    auto missing = m.compile();
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text.starts_with("LaTeX compile failed.\n")) << missing.error().text;
    EXPECT_NE(missing.error().text.find("I couldn't open database file ../shared/nowhere.bib"), std::string::npos)
        << missing.error().text;
    // So does an entry BibTeX cannot read, as latexmk fails; a bibliography nothing cites yet does not.
    m.folder.make_file("shared/twice.bib", databases + databases);
    m.write("main.tex", paper("../shared/twice"));
    auto twice = m.compile();
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().text.find("Repeated entry"), std::string::npos) << twice.error().text;
    // The sentence is "As nothing cited found.": no \cite, so BibTeX has no citations to work on,
    // and the compile must still succeed.
    m.write("main.tex", paper("../shared/refs", "nothing cited"));
    auto uncited = m.compile();
    ASSERT_TRUE(uncited) << uncited.error().text;
}

// Only house.bst or refs.bib changes, files only BibTeX reads. Each edit is built both by latexmk
// and here, and the number of TeX passes and the PDF's words must match.
TEST(OwnTexPasses, an_edit_only_bibtex_reads_runs_bibtex_first_and_as_many_tex_passes_as_latexmk)
{
    Manuscript m;
    auto const plain = output_of("kpsewhich plain.bst");
    ASSERT_FALSE(plain.empty());
    // The style is copied into the project this time, so it is a project file whose content is
    // kept in the record.
    std::filesystem::copy_file(std::string(trim_white_space(plain)), m.project / "house.bst");
    m.write("refs.bib", databases);
    m.write("main.tex",
        "\\documentclass{article}\n\\begin{document}\nAs \\cite{massa} and \\cite{beta} found.\n"
        "\\bibliographystyle{house}\n\\bibliography{refs}\n\\end{document}\n");
    // latexmk builds first into its own folder, so that its later runs are incremental like ours.
    // Our first compile gives the baseline PDF.
    auto const latexmk_out = m.folder.make_dir("latexmk");
    latexmk_pdf(m.project, latexmk_out);
    auto last = m.compile();
    ASSERT_TRUE(last) << last.error().text;

    struct Edit {
        char const* what;
        std::string file;
        std::string from;
        std::string to;
    };
    // The order matters: the second edit looks for "B. Bravo", which the first wrote. Moving Bravo
    // to Zeta sorts it last and renumbers the citations. The comment edit may leave BibTeX's
    // output as it was; latexmk may then run no TeX, and tex_passes_of gives zero when the
    // previous PDF comes back.
    Edit const edits[] = {
        { "an author's name", "refs.bib", "B. Beta", "B. Bravo" },
        { "an author who now sorts last, which numbers the list anew", "refs.bib", "B. Bravo", "B. Zeta" },
        { "the style's end of an entry", "house.bst", "FUNCTION {fin.entry}\n{ add.period$",
            "FUNCTION {fin.entry}\n{ \"!\" *" },
        { "a comment in the style", "house.bst", "% Copyright", "% Copied, copyright" },
    };
    for (auto const& edit : edits) {
        SCOPED_TRACE(edit.what);
        auto text = read_text(m.project / edit.file);
        auto const at = text.find(edit.from);
        ASSERT_NE(at, std::string::npos);
        m.write(edit.file, text.replace(at, edit.from.size(), edit.to));
        auto const latexmk = latexmk_pdf(m.project, latexmk_out);
        // Unless latexmk ran BibTeX for the edit, its pass count says nothing about this path.
        ASSERT_GE(occurrences(latexmk, "Running 'bibtex"), 1) << latexmk;
        // The previous PDF's time, taken before the compile, tells tex_passes_of whether that PDF
        // was handed back.
        m.last_built = std::filesystem::last_write_time(last->pdf_path);
        auto now = m.compile();
        ASSERT_TRUE(now) << now.error().text;
        EXPECT_EQ(m.tex_passes_of(*now), latexmk_tex_passes(latexmk)) << now->log << "\n" << latexmk;
        EXPECT_EQ(pdf_words(now->pdf_path), pdf_words(latexmk_out / "main.pdf"));
        last = std::move(now);
    }
}

TEST(OwnTexPasses, a_project_latexmkrc_is_not_run_and_the_passes_still_make_the_bibliography)
{
    Manuscript m;
    // A latexmkrc in the project folder is not a reason to hand the build to latexmk. The log
    // opens with a note that it was not run, and the passes still run BibTeX once.
    m.write("latexmkrc", "$pdf_mode = 1;\n");
    m.write("refs.bib", "@article{alpha, title={Alpha}, author={Ann Author}, journal={J}, year={2000}}\n");
    m.write("main.tex",
        "\\documentclass{article}\n\\begin{document}\nAs \\cite{alpha} found.\n\\bibliographystyle{plain}\n"
        "\\bibliography{refs}\n\\end{document}\n");
    auto built = m.compile();
    ASSERT_TRUE(built) << built.error().text;
    EXPECT_TRUE(built->log.starts_with("Fenk: The project's latexmkrc was not run")) << built->log;
    EXPECT_EQ(bibtex_runs_in(built->log), 1) << built->log;
    auto const text = pdf_text(built->pdf_path);
    EXPECT_NE(text.find("As [1] found."), std::string::npos) << text;
    EXPECT_NE(text.find("Ann Author. Alpha."), std::string::npos) << text;
}

TEST(OwnTexPasses, make_the_index_glossaries_and_nomenclature_and_a_new_index_entry_reaches_the_pdf)
{
    Manuscript m;
    // makeidx, glossaries with acronyms, and nomencl each write a file for makeindex during the
    // pass; their lists appear only after makeindex and another pass.
    auto const book = [](std::string const& words) {
        return "\\documentclass{article}\n\\usepackage{makeidx}\n\\usepackage[acronym]{glossaries}\n"
               "\\usepackage{nomencl}\n\\makeindex\n\\makeglossaries\n\\makenomenclature\n"
               "\\newglossaryentry{quokka}{name=quokka,description={a small wallaby}}\n"
               "\\newacronym{tex}{TeX}{a typesetting system}\n\\begin{document}\n"
            + words
            + " \\gls{quokka} in \\gls{tex}. Energy $E$\\nomenclature{$E$}{energy of a hop}.\n"
              "\\printglossaries\n\\printnomenclature\n\\printindex\n\\end{document}\n";
    };
    m.write("main.tex", book("Quokkas\\index{quokka}"));
    auto cold = m.compile();
    ASSERT_TRUE(cold) << cold.error().text;
    auto text = pdf_text(cold->pdf_path);
    // "quokka, 1" is the index entry with its page number.
    for (auto const* expected :
        { "quokka a small wallaby", "TeX a typesetting system", "energy of a hop", "quokka, 1" })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    m.write("main.tex", book("Quokkas\\index{quokka} and wombats\\index{wombat}"));
    auto indexed = m.compile();
    ASSERT_TRUE(indexed) << indexed.error().text;
    EXPECT_NE(pdf_text(indexed->pdf_path).find("wombat, 1"), std::string::npos);
    // Settled on the index too: nothing runs again.
    auto again = m.compile();
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(again->log, indexed->log);
}

TEST(OwnTexPasses, start_once_from_clean_auxiliary_files_after_a_killed_pass_cut_one_short)
{
    Manuscript m;
    m.write("main.tex",
        "\\documentclass{report}\n\\usepackage{hyperref}\n\\begin{document}\n\\tableofcontents\n\\chapter{Quokkas}"
        "\\label{q}\nSee chapter \\ref{w}.\n\\chapter{Wombats}\\label{w}\nThey dig.\n\\end{document}\n");
    // The build folder is the folder of the PDF.
    auto const build = std::filesystem::path(m.compile()->pdf_path).parent_path();
    for (auto const* cut : { "main.aux", "main.out" }) {
        auto const whole = read_text(build / cut);
        ASSERT_GT(whole.size(), 40u) << cut;
        // Dropping the last 20 bytes of a file longer than 40 leaves a cut file, as a killed pass
        // would. Binary mode keeps the bytes as they are.
        std::ofstream(build / cut, std::ios::binary) << whole.substr(0, whole.size() - 20);
        // The appended comment changes main.tex. Without a change, the record would answer and no
        // TeX would run to meet the cut file.
        m.write("main.tex", read_text(m.project / "main.tex") + "% edited\n");
        auto mended = m.compile();
        ASSERT_TRUE(mended) << cut << ": " << mended.error().text;
        // The log opens with a note that names the cut file. The compile started from clean
        // auxiliary files and still resolved the forward reference to chapter 2.
        EXPECT_TRUE(mended->log.starts_with(std::string("Fenk: ") + cut + " was cut short")) << mended->log;
        EXPECT_NE(pdf_text(mended->pdf_path).find("See chapter 2."), std::string::npos);
    }
    // A mistake of the document's own is reported at once, not built again.
    auto source = read_text(m.project / "main.tex");
    // An error in the document itself: it is reported from one run, whose banner shows in both the
    // console's text and the log's, with no clean restart.
    m.write("main.tex", source.insert(source.find("\\end{document}"), "\\undefinedcommand\n"));
    auto broken = m.compile();
    ASSERT_FALSE(broken);
    EXPECT_EQ(tex_passes_in(broken.error().text), 2) << broken.error().text; // the console's and the log's
    EXPECT_EQ(broken.error().text.find("cut short"), std::string::npos);
}

TEST(OwnTexPasses, a_bibliography_moved_between_bibtex_and_biblatex_builds_from_clean_auxiliary_files)
{
    Manuscript m;
    m.write("refs.bib", "@article{alpha, title={Alpha}, author={Ann Author}, journal={J}, year={2000}}\n");
    auto const bibtex = "\\documentclass{report}\n\\begin{document}\n\\include{one}\n\\bibliographystyle{plain}\n"
                        "\\bibliography{refs}\n\\end{document}\n";
    auto const biblatex = "\\documentclass{report}\n\\usepackage[backend=biber]{biblatex}\n\\addbibresource{refs.bib}\n"
                          "\\begin{document}\n\\include{one}\n\\printbibliography\n\\end{document}\n";
    // The citation sits in an included chapter, so a one.aux exists as well as main.aux.
    m.write("one.tex", "\\chapter{One}\nAs \\cite{alpha} found.\n");
    // Each way, the .bbl and .aux the other tool left are not the document's mistake.
    struct Step {
        char const* main;
        std::string_view note;
    };
    // The order matters: each note follows from what the step before left. The first build has no
    // leftovers, so its log begins with TeX's banner. The second meets BibTeX's main.bbl under
    // biblatex, and the third meets biblatex's main.aux under BibTeX.
    Step const steps[] = { { bibtex, "This is pdfTeX" }, { biblatex, "Fenk: main.bbl was written by BibTeX" },
        { bibtex, "Fenk: main.aux was written by biblatex" } };
    for (auto const& step : steps) {
        m.write("main.tex", step.main);
        auto built = m.compile();
        ASSERT_TRUE(built) << built.error().text;
        EXPECT_TRUE(built->log.starts_with(step.note)) << built->log;
        auto const text = pdf_text(built->pdf_path);
        EXPECT_NE(text.find("As [1] found."), std::string::npos) << text;
        EXPECT_NE(text.find("Ann Author"), std::string::npos) << text;
    }
}

TEST(OwnTexPasses, tell_biblatex_refusing_the_bibliography_bibtex_wrote)
{
    TestFolder folder;
    // The .bbl exists in the build folder; only a name that refers to it is answered.
    folder.make_file("build/thesis-main-long-name.bbl", "\\begin{thebibliography}{1}\n");
    struct Case {
        std::string log;
        std::optional<std::string> expected;
    };
    // The first log wraps the message across lines, as TeX wraps long lines in its log, and must
    // still be recognised. "gone.bbl" does not exist, a path leading out of the build folder is
    // not taken, and an unrelated error names nothing.
    Case const cases[] = {
        { "./thesis-main-long-name.tex:4: Package biblatex Error: File 'thesis-main-long-name.bbl' not created b\n"
          "y biblatex.\n",
            "thesis-main-long-name.bbl" },
        { "./main.tex:4: Package biblatex Error: File 'gone.bbl' not created by biblatex.\n", std::nullopt },
        { "./main.tex:4: Package biblatex Error: File '../../etc/passwd' not created by biblatex.\n", std::nullopt },
        { "./main.tex:4: Undefined control sequence.\n", std::nullopt },
    };
    for (auto const& c : cases) {
        // The same log file is rewritten for each case.
        folder.make_file("build/thesis-main-long-name.log", c.log);
        EXPECT_EQ(bibliography_of_another_tool(folder.path() / "build", "thesis-main-long-name"), c.expected) << c.log;
    }
}

// xr reads the supplement's .aux and pdfpages includes its PDF. Older copies are also placed in
// the project itself. The equation numbers tell which copies were read: 3 would be the old copy, 7
// and later the companion's build folder.
TEST(OwnTexPasses, a_document_reads_its_companions_aux_and_pdf_from_the_companions_own_build)
{
    Manuscript m;
    auto const supplement = [](int equation, std::string const& words) {
        // The counter is set one below, so the labelled equation gets the number `equation`.
        return "\\documentclass{article}\n\\begin{document}\n\\setcounter{equation}{" + std::to_string(equation - 1)
            + "}\n\\begin{equation}E=mc^2\\label{eq:energy}\\end{equation}\n" + words + "\n\\end{document}\n";
    };
    m.write("manuscript.tex",
        "\\documentclass{article}\n\\usepackage{xr}\n\\externaldocument{supplement}\n\\usepackage{pdfpages}\n"
        "\\begin{document}\nSee Eq. (\\ref{eq:energy}).\n\\includepdf{supplement.pdf}\n\\end{document}\n");
    auto const build_supplement
        = [&] { return compile_latex(m.context, m.project.string(), "supplement.tex", nullptr); };
    auto const build_manuscript
        = [&] { return compile_latex(m.context, m.project.string(), "manuscript.tex", nullptr); };
    // Copies of an old supplement committed beside the sources.
    m.write("supplement.tex", supplement(3, "Old words."));
    auto old = build_supplement();
    ASSERT_TRUE(old) << old.error().text;
    auto const old_build = std::filesystem::path(old->pdf_path).parent_path();
    std::filesystem::copy_file(old_build / "supplement.aux", m.project / "supplement.aux");
    std::filesystem::copy_file(old_build / "supplement.pdf", m.project / "supplement.pdf");

    m.write("supplement.tex", supplement(7, "New words."));
    ASSERT_TRUE(build_supplement());
    auto manuscript = build_manuscript();
    ASSERT_TRUE(manuscript) << manuscript.error().text;
    auto text = pdf_text(manuscript->pdf_path);
    EXPECT_NE(text.find("See Eq. (7)."), std::string::npos) << text;
    EXPECT_NE(text.find("New words."), std::string::npos) << text;

    // The companion built again builds the manuscript again.
    m.write("supplement.tex", supplement(9, "Newer words."));
    ASSERT_TRUE(build_supplement());
    manuscript = build_manuscript();
    ASSERT_TRUE(manuscript) << manuscript.error().text;
    text = pdf_text(manuscript->pdf_path);
    EXPECT_NE(text.find("See Eq. (9)."), std::string::npos) << text;
    EXPECT_NE(text.find("Newer words."), std::string::npos) << text;

    // latexmk, kept for a configuration of the user's, finds them there too.
    m.folder.make_file("home/.latexmkrc", "");
    m.write("supplement.tex", supplement(4, "Latest words."));
    ASSERT_TRUE(build_supplement());
    manuscript = build_manuscript();
    ASSERT_TRUE(manuscript) << manuscript.error().text;
    EXPECT_EQ(manuscript->compiler, "latexmk");
    text = pdf_text(manuscript->pdf_path);
    EXPECT_NE(text.find("See Eq. (4)."), std::string::npos) << text;
    EXPECT_NE(text.find("Latest words."), std::string::npos) << text;
}

TEST(OwnTexPasses, a_file_saved_unchanged_and_an_empty_bibliography_run_nothing_more)
{
    Manuscript m;
    m.write("main.tex", report);
    m.write("more.tex", "They smile.\n");
    auto built = m.compile();
    ASSERT_TRUE(built) << built.error().text;
    auto const built_at = std::filesystem::last_write_time(built->pdf_path);
    // Saved with the same words: new times, same content.
    m.write("more.tex", "They smile.\n");
    auto saved = m.compile();
    ASSERT_TRUE(saved) << saved.error().text;
    EXPECT_EQ(std::filesystem::last_write_time(saved->pdf_path), built_at);
    EXPECT_EQ(saved->log, built->log);

    // biblatex with nothing to cite: biber answers with an empty file, which is an answer all the same.
    auto const paper = [](std::string const& words) {
        return "\\documentclass{article}\n\\usepackage[backend=biber]{biblatex}\n\\begin{document}\n" + words
            + "\n\\end{document}\n";
    };
    m.write("main.tex", paper("Nothing cited."));
    auto cold = m.compile();
    ASSERT_TRUE(cold) << cold.error().text;
    EXPECT_EQ(read_text(std::filesystem::path(cold->pdf_path).parent_path() / "main.bbl"), "");
    m.write("main.tex", paper("Nothing cited at all."));
    auto words = m.compile();
    ASSERT_TRUE(words) << words.error().text;
    // The empty .bbl counts as biber's answer: an edit of words alone makes one pass and does not
    // run biber again.
    EXPECT_EQ(tex_passes_in(words->log), 1) << words->log;
    EXPECT_EQ(words->log.find("Biber"), std::string::npos) << words->log;
}

TEST(OwnTexPasses, a_reference_left_undefined_is_said_first_and_builds_again_next_time)
{
    Manuscript m;
    // \ref{nowhere} can never be resolved, so TeX's last pass still warns about undefined
    // references. The build succeeds with a warning that opens its log.
    m.write("main.tex", "\\documentclass{article}\n\\begin{document}\nSee \\ref{nowhere}.\n\\end{document}\n");
    auto built = m.compile();
    ASSERT_TRUE(built) << built.error().text;
    EXPECT_TRUE(built->log.starts_with("Fenk warning: The document has not settled: TeX's last pass still says "
                                       "\"LaTeX Warning: There were undefined references.\"\n"))
        << built->log;
    auto const built_at = std::filesystem::last_write_time(built->pdf_path);
    std::this_thread::sleep_for(20ms);
    // Nothing changed, yet TeX runs once more: an unsettled build is not taken as done. The wait
    // lets the new PDF's write time differ from the old.
    auto again = m.compile();
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(tex_passes_in(again->log), 1) << again->log;
    EXPECT_NE(std::filesystem::last_write_time(again->pdf_path), built_at);
}

TEST(OwnTexPasses,
    a_record_takes_a_file_changed_during_the_build_a_new_one_looked_for_and_a_damaged_record_as_changed_and_a_project_file_saved_unchanged_as_it_was)
{
    TestFolder folder;
    auto const root = folder.make_dir("paper");
    folder.make_file("paper/main.tex", "x");
    folder.make_file("paper/refs.bib", "y");
    auto const style = folder.make_file("own.sty", "z");
    // Two project files, one read by TeX and one only by a tool, one style outside the project,
    // and ch2.tex looked for and not found.
    auto const now = std::filesystem::file_time_type::clock::now();
    BuildInputs inputs { .project = { "main.tex", "refs.bib" },
        .read_by_tex = { "main.tex" },
        .outside = { style.string() },
        .outside_read_by_tex = { style.string() },
        .absent = { "ch2.tex" } };
    // Starting an hour ahead puts every file's time before the build, so none is marked changed.
    auto before = record_build(root, "pdflatex", "", inputs, now + 1h);
    EXPECT_TRUE(changed_sources(before, root).empty());
    // Sources follow the set's sorted order: main.tex, then refs.bib.
    EXPECT_TRUE(before.sources[0].read_by_tex);
    EXPECT_FALSE(before.sources[1].read_by_tex);
    // Starting an hour back puts every existing file's time after the build start, so all are
    // marked changed: main.tex, refs.bib and own.sty make 3. ch2.tex is still absent, as recorded,
    // so it is no change.
    auto during = record_build(root, "pdflatex", "", inputs, now - 1h);
    EXPECT_EQ(changed_sources(during, root).size(), 3u);

    // Written and read back whole; a damaged record is no record.
    write_build_record(folder.path(), "main", before);
    auto read = read_build_record(folder.path(), "main");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sources.size(), 2u);
    EXPECT_EQ(read->sources[1].path, "refs.bib");
    // The file outside the project is kept apart from the two project sources.
    EXPECT_EQ(read->outside.size(), 2u);
    EXPECT_TRUE(changed_sources(*read, root).empty());

    // Saved unchanged: the project's file is compared by its content and taken with its new times; a file of the
    // distribution's, whose content is not recorded, is taken as changed.
    std::this_thread::sleep_for(20ms);
    // Same content, new times: the hash decides no change, and the record takes the new times.
    folder.make_file("paper/main.tex", "x");
    EXPECT_TRUE(changed_sources(*read, root).empty());
    // A file outside the project has no hash, so new times alone count, whether its content stays
    // "z" or becomes "zz": one change either way.
    folder.make_file("own.sty", "z");
    EXPECT_EQ(changed_sources(*read, root).size(), 1u);
    folder.make_file("own.sty", "zz");
    EXPECT_EQ(changed_sources(*read, root).size(), 1u);
    // ch2.tex, absent when recorded, now exists: two changes. Removing refs.bib makes three.
    folder.make_file("paper/ch2.tex", "new");
    EXPECT_EQ(changed_sources(*read, root).size(), 2u);
    std::filesystem::remove(root / "refs.bib");
    EXPECT_EQ(changed_sources(*read, root).size(), 3u);
    // "path" holds a number where a string belongs, so the record is refused as a whole.
    folder.make_file("main.sources.json", "{\"compiler\":\"pdflatex\",\"log\":\"\",\"sources\":[{\"path\":1}]}");
    EXPECT_FALSE(read_build_record(folder.path(), "main"));
}

TEST(OwnTexPasses, settle_on_what_tex_read_back_not_on_a_file_it_wrote_before_reading)
{
    TestFolder folder;
    auto const build = folder.make_dir("build");
    folder.make_file("build/main.toc", "");
    // In the recorder, pdfa.xmpi is written before it is read, so it says nothing of the pass
    // before. main.aux is read before it is rewritten, and chapters/one.aux is read, both below
    // the build folder. /project/main.tex lies outside the build folder.
    folder.make_file("build/main.fls",
        "PWD /project\nINPUT /project/main.tex\nINPUT " + build.string() + "/main.aux\nOUTPUT " + build.string()
            + "/pdfa.xmpi\nINPUT " + build.string() + "/pdfa.xmpi\nINPUT " + build.string()
            + "/chapters/one.aux\nOUTPUT " + build.string() + "/main.aux\nOUTPUT " + build.string() + "/main.toc\n");
    folder.make_file("build/main.log", "(./main.tex\nNo file main.toc.\nNo file main.lof.\n)\n");
    // main.toc is in, as the log says TeX looked for it; it also exists in the build folder now.
    // main.lof, also looked for but absent from the folder, is left out, as are pdfa.xmpi and the
    // project's main.tex.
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
    // The failed build leaves no record, and the mended database must still reach biber.
    auto mended = m.compile();
    ASSERT_TRUE(mended) << mended.error().text;
    EXPECT_NE(pdf_text(mended->pdf_path).find("Ann Mended"), std::string::npos);

    // A shared database outside the project: an edit there builds again, biber included.
    auto const shared = m.folder.make_file(
        "shared.bib", "@article{gamma, title={Gamma}, author={Gus Shared}, journaltitle={J}, date={2002}}\n");
    m.write("main.tex",
        "\\documentclass{article}\n\\usepackage[backend=biber]{biblatex}\n\\addbibresource{" + shared.string()
            + "}\n\\begin{document}\nAs \\cite{gamma} found.\n\\printbibliography\n\\end{document}\n");
    auto outside = m.compile();
    ASSERT_TRUE(outside) << outside.error().text;
    EXPECT_NE(pdf_text(outside->pdf_path).find("Gus Shared"), std::string::npos);
    // "../" from the project is the test folder, so this rewrites the shared database. "Gus" and
    // "Gil" are the same length, and only the time, moved by the fixture's wait, tells the change.
    m.write("../shared.bib", "@article{gamma, title={Gamma}, author={Gil Shared}, journaltitle={J}, date={2002}}\n");
    auto reshared = m.compile();
    ASSERT_TRUE(reshared) << reshared.error().text;
    EXPECT_NE(pdf_text(reshared->pdf_path).find("Gil Shared"), std::string::npos);
}

TEST(OwnTexPasses, tell_a_failure_inside_a_cut_build_file_from_a_mistake_in_the_document)
{
    TestFolder folder;
    auto const build = folder.make_dir("build").string();
    struct Case {
        std::string log;
        std::string recorder;
        std::string console;
        std::optional<std::string> expected;
    };
    // A file inside the build folder is blamed when TeX's log places the error there. It is also
    // blamed when the error gives no place and the recorder's last input is that file. The same
    // holds when biber calls its .bcf malformed. An error placed in main.tex, a runaway whose last
    // input is the project's own main.tex, and an .aux outside the build folder blame nothing.
    Case const cases[] = {
        { build + "/main.out:2: Undefined control sequence.\n", "", "", "main.out" },
        { "Runaway argument?\n./main.tex:3: File ended while scanning use of \\@newl@bel.\n",
            "INPUT /usr/share/texlive/article.cls\nINPUT " + build + "/main.aux\n", "", "main.aux" },
        { "! Incomplete \\iffalse; all text was ignored after line 4.\n", "INPUT " + build + "/chapters/one.aux\n", "",
            "chapters/one.aux" },
        { "", "", "[9] Utils.pm:411> ERROR - " + build + "/main.bcf is malformed, last biblatex run probably failed.\n",
            "main.bcf" },
        // The document's own mistakes, and a file TeX read just before one, are not the build's.
        { "./main.tex:4: Undefined control sequence.\n", "INPUT " + build + "/main.aux\n", "", std::nullopt },
        { "./main.tex:9: File ended while scanning use of \\textbf.\n", "INPUT /project/main.tex\n", "", std::nullopt },
        { "/elsewhere/main.aux:2: Undefined control sequence.\n", "", "", std::nullopt },
    };
    for (auto const& c : cases) {
        folder.make_file("build/main.log", c.log);
        // Each case's recorder begins with the same working folder, followed by that case's
        // inputs.
        folder.make_file("build/main.fls", "PWD /project\n" + c.recorder);
        EXPECT_EQ(stopped_in_build_file(build, "main", c.console), c.expected) << c.log << c.console;
    }
}
