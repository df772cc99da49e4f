/*
 * Tests compile_latex end to end with fake engines: shell scripts in a private bin folder that
 * read the output folder, the dependency file and the main file from the same arguments
 * compiler_args builds. Each script appends "<engine> <main as passed>" to a calls file. Tests use
 * that file, or its absence, to show which engines ran, with what argument and how often. The
 * other checks cover the returned result, the error text and the state of the build folder.
 */
#include "host/fake/fake_host.h"
#include "latex/latex_build.h"
#include "latex/latex_test_support.h"
#include <gtest/gtest.h>
#include <thread>

using namespace fenk;
using namespace std::chrono_literals;

namespace {

// Fake engines on a search path of their own. Each writes <stem>.pdf into its output folder and notes its call.
struct CompileFixture {
    // Members are initialised in declaration order, so the folder must come first: project, bin,
    // calls and context are all built from its path.
    TestFolder folder;
    std::filesystem::path project = folder.make_dir("project");
    std::filesystem::path bin = folder.make_dir("bin");
    std::filesystem::path calls = folder.path() / "calls";
    // The search path is the fixture's bin folder, and home lies inside the test folder, so its
    // .local/bin entry holds nothing. data_dir is not created here; the first test relies on that
    // to show that rejected targets never create it.
    LatexContext context { .data_dir = folder.path() / "data",
        .home = (folder.path() / "home").string(),
        .path = bin.string(),
        .run_timeout = 20s };

    // Gives the default target "main.tex" a real file, so tests that do not name a target reach
    // the engine.
    CompileFixture() { folder.make_file("project/main.tex", "\\documentclass{article}\n"); }

    std::filesystem::path build_dir(std::string const& main = "main.tex") const
    {
        // Computed from the main path exactly as the test passes it, since the build folder's id
        // comes from the text as given, not from the resolved file.
        return latex_build_dir(*context.data_dir, project.string(), main);
    }

    // `body` runs after $out (output folder), $main and $name (stem) are set.
    void fake_engine(std::string const& name, std::string const& body) const
    {
        // The first loop picks the output folder from pdflatex's -output-directory= or latexmk's
        // -outdir=. The second picks tectonic's --outdir value and the --makefile-rules file, and
        // takes the last argument as main. Example: "... -output-directory=/b -- Paper.TeX" gives
        // out=/b, main=Paper.TeX, name=Paper.
        folder.make_script("bin/" + name,
            "for a; do case \"$a\" in -output-directory=*) out=\"${a#-output-directory=}\";; -outdir=*) "
            "out=\"${a#-outdir=}\";; esac; done\n"
            "prev=; for a; do [ \"$prev\" = --outdir ] && out=\"$a\"; [ \"$prev\" = --makefile-rules ] && deps=\"$a\"; "
            "prev=\"$a\"; main=\"$a\"; done\n"
            "name=\"${main##*/}\"; name=\"${name%.*}\"\n"
            "echo \""
                + name + " $main\" >> '" + calls.string() + "'\n" + body);
    }
    void writing_engine(std::string const& name, std::string const& extra = {}) const
    {
        // $name in the shell text is the stem and the C++ name is the engine, so pdflatex on
        // main.tex writes "%PDF-main" to main.pdf and prints "pdflatex pass".
        fake_engine(name, extra + "echo \"%PDF-$name\" > \"$out/$name.pdf\"\necho \"" + name + " pass\"\n");
    }
    // Read only after an engine ran; tests that expect no run check that the calls file does not
    // exist.
    std::string call_log() const { return read_text(calls); }

    Result<LatexCompileResult> compile(
        std::string const& main = "main.tex", ProgressSink const* progress = nullptr) const
    {
        return compile_latex(context, project.string(), main, progress);
    }
};

}

// Every rejected target must fail before any engine starts and before the data folder is created.
TEST(LatexCompile, checks_the_target_before_running_anything)
{
    CompileFixture f;
    f.writing_engine("pdflatex");
    f.folder.make_file("outside.tex", "x");
    std::filesystem::create_symlink(f.folder.path() / "outside.tex", f.project / "link.tex");
    // Four hundred and ninety-two... rather: 4092 letters plus ".tex" make exactly 4096 bytes; the
    // case with one more "a" makes 4097 and is too long.
    std::string const long_path = std::string(4092, 'a') + ".tex";
    struct Case {
        std::string root;
        std::string main;
        std::string expected;
    };
    // A root that is a file or is missing counts as not open. "tex" and "" fail the extension
    // check. link.tex lies inside the project by name but resolves outside it.
    Case const cases[] = {
        { f.project.string(), "a" + long_path, "path is too long" },
        { f.project.string(), long_path, "file not found" }, // 4096 bytes pass the length check.
        { f.project.string(), "main.tex.bak", "LaTeX compile target must be a .tex file" },
        { f.project.string(), "tex", "LaTeX compile target must be a .tex file" },
        { f.project.string(), "", "LaTeX compile target must be a .tex file" },
        { (f.project / "main.tex").string(), "main.tex", "project root is not open" },
        { (f.folder.path() / "missing").string(), "main.tex", "project root is not open" },
        { f.project.string(), "../outside.tex", "path escapes the project root" },
        { f.project.string(), "link.tex", "path escapes the project root" },
        { f.project.string(), "none.tex", "file not found" },
    };
    for (auto const& c : cases) {
        auto const result = compile_latex(f.context, c.root, c.main, nullptr);
        ASSERT_FALSE(result) << c.main;
        EXPECT_EQ(result.error().text, c.expected) << c.main.substr(0, 40);
    }
    EXPECT_FALSE(std::filesystem::exists(f.calls));
    EXPECT_FALSE(std::filesystem::exists(*f.context.data_dir));
}

TEST(LatexCompile, reports_missing_or_unusable_application_folders)
{
    CompileFixture f;
    f.writing_engine("pdflatex");
    auto context = f.context;
    // With no data folder at all, the compile fails before creating anything.
    context.data_dir.reset();
    EXPECT_EQ(compile_latex(context, f.project.string(), "main.tex", nullptr).error().text,
        "cannot resolve app data dir: the application data folder is unknown");
    // A plain file where the data folder should be makes creating the build folder fail, and the
    // error is prefixed accordingly.
    context.data_dir = f.folder.make_file("data-file", "not a folder");
    EXPECT_TRUE(compile_latex(context, f.project.string(), "main.tex", nullptr)
                    .error()
                    .text.starts_with("cannot create build dir: "));
}

TEST(LatexCompile, says_so_when_no_engine_can_be_started)
{
    CompileFixture f;
    auto const none = f.compile();
    EXPECT_EQ(none.error().text,
        "No LaTeX compiler found. Install tectonic (recommended), latexmk, or pdflatex and try again.");
    // With a latexmk configuration in the project, latexmk is never started.
    f.writing_engine("latexmk");
    f.folder.make_file("project/latexmkrc", "");
    EXPECT_EQ(f.compile().error().text, none.error().text);
    EXPECT_FALSE(std::filesystem::exists(f.calls));
}

// A .latexmkrc makes the build skip latexmk and run pdflatex itself, with a note at the head of
// the log or error.
TEST(LatexCompile, runs_its_own_passes_where_latexmk_is_configured_away_and_says_so_first)
{
    CompileFixture f;
    f.writing_engine("latexmk");
    f.writing_engine("pdflatex");
    f.folder.make_file("project/.latexmkrc", "");
    f.folder.make_file("project/Paper.TeX", "x");
    // No "sub" folder exists; the path still resolves, and the engine receives "Paper.TeX". The
    // upper-case extension passes the .tex check.
    auto const result = f.compile("sub/../Paper.TeX");
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->compiler, "pdflatex");
    EXPECT_EQ(result->log,
        "Fenk: The project's .latexmkrc was not run: latexmk is left out where a project configures it, so what it "
        "sets there (a search path, another engine) does not apply. pdflatex and its tools ran directly.\n"
        "pdflatex pass\n");
    EXPECT_EQ(result->pdf_path, (f.build_dir("sub/../Paper.TeX") / "Paper.pdf").string());
    EXPECT_EQ(f.call_log(), "pdflatex Paper.TeX\n"); // nothing TeX reads back changed: settled

    // A failure says it too, first.
    f.fake_engine("pdflatex", "echo first pass broke\nexit 1\n");
    f.folder.make_file("project/Paper.TeX", "y");
    auto const failed = f.compile("sub/../Paper.TeX");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().text.starts_with("LaTeX compile failed.\nFenk: The project's .latexmkrc was not run"))
        << failed.error().text;
}

TEST(LatexCompile, hands_the_engine_the_main_file_the_checks_approved)
{
    CompileFixture f;
    f.fake_engine("pdflatex", "/bin/cat \"$main\" > \"$out/$name.pdf\" || exit 1\n");
    f.folder.make_file("project/paper.tex", "inside");
    f.folder.make_file("elsewhere/paper.tex", "outside");
    // Lexically "figures/../paper.tex" is the project's paper.tex, while following the link first
    // would reach elsewhere/paper.tex with "outside".
    std::filesystem::create_symlink(f.folder.make_dir("elsewhere/figures"), f.project / "figures");
    struct Case {
        std::string main;
        std::string engine_argument;
    };
    Case const cases[] = {
        { "missing/../paper.tex", "paper.tex" }, // no folder "missing" to climb out of
        { "figures/../paper.tex", "paper.tex" }, // the system would climb out of the link's target
        { "../project/./paper.tex", "paper.tex" },
    };
    for (auto const& c : cases) {
        std::filesystem::remove(f.calls);
        auto const result = f.compile(c.main);
        ASSERT_TRUE(result) << c.main << ": " << result.error().text;
        EXPECT_EQ(result->pdf, "inside") << c.main;
        // Each case runs pdflatex twice, and each time with the relative name, never the caller's
        // spelling.
        EXPECT_EQ(f.call_log(), "pdflatex " + c.engine_argument + "\npdflatex " + c.engine_argument + "\n") << c.main;
        EXPECT_EQ(result->pdf_path, (f.build_dir(c.main) / "paper.pdf").string()); // the folder of the text as given
    }
}

// Once tectonic fails, pdflatex is not tried. The error joins the engine's output and then the
// main.log contents under a "=====" header.
TEST(LatexCompile, stops_at_the_first_engine_that_fails)
{
    CompileFixture f;
    f.fake_engine("tectonic",
        "echo 'error: undefined control sequence'\necho '! Emergency stop.' > \"$out/$name.log\"\nexit 1\n");
    f.writing_engine("pdflatex");
    auto const result = f.compile();
    EXPECT_EQ(result.error().text,
        "LaTeX compile failed.\nerror: undefined control sequence\n\n\n===== main.log =====\n! Emergency stop.\n");
    EXPECT_EQ(f.call_log(), "tectonic main.tex\n");

    // A fresh fixture, so no tectonic is on the path and pdflatex's own output becomes the error.
    CompileFixture g;
    g.fake_engine("pdflatex", "echo first pass broke\nexit 1\n");
    EXPECT_EQ(g.compile().error().text, "LaTeX compile failed.\nfirst pass broke\n");
    EXPECT_EQ(g.call_log(), "pdflatex main.tex\n");
}

// Outputs of the earlier compile are removed before the run. An engine that writes nothing yields
// the no-PDF error, and the stale synctex file is gone.
TEST(LatexCompile, never_returns_the_pdf_of_an_earlier_compile)
{
    CompileFixture f;
    f.writing_engine("pdflatex");
    ASSERT_TRUE(f.compile());
    std::ofstream(f.build_dir() / "main.synctex.gz") << "old";
    f.fake_engine("pdflatex", "echo wrote nothing\n");
    EXPECT_EQ(f.compile().error().text, "LaTeX compiler finished, but no PDF was produced.");
    EXPECT_FALSE(std::filesystem::exists(f.build_dir() / "main.synctex.gz"));
}

// When latexmk says everything is up to date and writes nothing, the PDF already in the build
// folder is returned.
TEST(LatexCompile, keeps_the_pdf_latexmk_finds_up_to_date)
{
    CompileFixture f;
    f.fake_engine("latexmk", "echo '%PDF-first' > \"$out/$name.pdf\"\n");
    ASSERT_TRUE(f.compile());
    f.fake_engine("latexmk", "echo 'Latexmk: All targets are up-to-date'\n");
    auto const again = f.compile();
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(read_text(again->pdf_path), "%PDF-first\n");
}

TEST(LatexCompile, ends_a_run_that_passes_its_deadline_and_says_how_a_run_ended_without_an_exit_status)
{
    CompileFixture f;
    f.fake_engine("pdflatex", "echo started\n/bin/sleep 30\n");
    // Shortened so the sleeping engine is stopped by the deadline; its output so far follows the
    // timeout message.
    f.context.run_timeout = 2s; // Time for a busy machine to start the run and let it print.
    EXPECT_EQ(f.compile().error().text,
        "LaTeX compile timed out.\nFenk error: pdflatex did not finish within the build's time limit and was "
        "stopped.\nstarted\n");
    // The script kills itself with signal 9, so it ends without an exit status and the error names
    // the signal.
    f.fake_engine("pdflatex", "echo started\nkill -9 $$\n");
    EXPECT_EQ(f.compile().error().text,
        "LaTeX compile failed.\nFenk error: pdflatex was ended by signal 9 (Killed) before it finished.\nstarted\n");
}

// Dependencies come from the --makefile-rules file. Only project files are kept, sorted and
// without duplicates: main.tex appears twice in the input and once in the result. The absolute
// class file is dropped.
TEST(LatexCompile, lists_the_project_files_tectonic_read)
{
    CompileFixture f;
    f.writing_engine("tectonic",
        "printf '%s' \"$name.pdf: main.tex chapters/intro.tex /usr/share/texmf/article.cls main.tex\" > \"$deps\"\n");
    auto const result = f.compile();
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->compiler, "tectonic");
    EXPECT_EQ(result->dependencies, (std::vector<std::string> { "chapters/intro.tex", "main.tex" }));
    EXPECT_EQ(result->pdf, "%PDF-main\n");

    CompileFixture empty;
    empty.writing_engine("tectonic", "printf 'main.pdf: /usr/share/texmf/article.cls' > \"$deps\"\n");
    // A dependency file naming no project file gives nullopt, not an empty list.
    EXPECT_EQ(empty.compile()->dependencies, std::nullopt);
}

// The copy under resources_dir/bin wins over the tectonic on the search path. That copy writes no
// calls file, so the file's absence shows the PATH one never ran.
TEST(LatexCompile, prefers_a_shipped_tectonic)
{
    CompileFixture f;
    f.context.resources_dir = f.folder.path() / "resources";
    f.folder.make_script("resources/bin/tectonic",
        "prev=; for a; do [ \"$prev\" = --outdir ] && dir=\"$a\"; prev=\"$a\"; done\necho '%PDF' > "
        "\"$dir/main.pdf\"\n");
    f.writing_engine("tectonic");
    auto const result = f.compile();
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->compiler, "tectonic");
    EXPECT_FALSE(std::filesystem::exists(f.calls));
}

TEST(LatexCompile, reports_downloads_of_every_pass_to_the_calling_window_unless_in_background)
{
    CompileFixture f;
    // $$ differs per process, so each pass reports a distinct file.
    f.writing_engine("pdflatex", "echo \"note: downloading pass-$$.sty\"\n");
    FakeHost host;
    ProgressSink const progress { host, "main" };
    ASSERT_TRUE(f.compile("main.tex", &progress));
    auto const events = host.events();
    // Two passes give two events, and the count is cumulative: 1, then 2.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload["downloaded"], 1);
    EXPECT_EQ(events[1].payload["downloaded"], 2);
    EXPECT_EQ(events[1].window_label, "main");

    // With no progress sink, nothing more reaches the host.
    ASSERT_TRUE(f.compile("main.tex", nullptr));
    EXPECT_EQ(host.events().size(), 2u);
}

// The engine fails with status 9 if another run's "busy" folder is present. Both compiles
// succeeding shows that runs in one build folder are serialised.
TEST(LatexCompile, takes_one_compile_at_a_time_per_build_folder)
{
    CompileFixture f;
    // A second engine in the same folder at once fails.
    f.writing_engine("pdflatex", "/bin/mkdir \"$out/busy\" || exit 9\n/bin/sleep 0.2\n/bin/rmdir \"$out/busy\"\n");
    std::optional<Result<LatexCompileResult>> first, second;
    std::thread other([&] { first.emplace(f.compile()); });
    second.emplace(f.compile());
    other.join();
    EXPECT_TRUE(*first) << first->error().text;
    EXPECT_TRUE(*second) << second->error().text;
}

TEST(LatexCompile, mirrors_the_project_folders_into_the_build_folder_but_not_the_build_folder_itself)
{
    CompileFixture f;
    f.writing_engine("pdflatex");
    f.folder.make_dir("project/chapters/appendix");
    f.folder.make_dir("project/.git/objects");
    // The data folder lies inside the project, so mirroring must skip the build folder or it would
    // copy into itself.
    f.context.data_dir = f.project / "appdata";
    ASSERT_TRUE(f.compile());
    EXPECT_TRUE(std::filesystem::is_directory(f.build_dir() / "chapters" / "appendix"));
    EXPECT_FALSE(std::filesystem::exists(f.build_dir() / ".git"));
    EXPECT_FALSE(std::filesystem::exists(f.build_dir() / "appdata" / "latex-builds" / f.build_dir().filename()));
}

// Linked folders become real folders in the build folder. A link inside the project is mirrored
// with its contents. A link leading outside, or one looping back to the project, yields an empty
// folder.
TEST(LatexCompile, mirrors_linked_folders_without_following_a_link_out_of_the_project)
{
    namespace fs = std::filesystem;
    CompileFixture f;
    f.writing_engine("pdflatex");
    f.folder.make_dir("project/chapters/appendix");
    f.folder.make_dir("shared/macros/deep");
    fs::create_directory_symlink(f.project / "chapters", f.project / "linked");
    fs::create_directory_symlink(f.folder.path() / "shared", f.project / "outside");
    fs::create_directory_symlink(f.project, f.project / "chapters" / "up"); // a loop, followed nowhere
    ASSERT_TRUE(f.compile());
    EXPECT_TRUE(fs::is_directory(f.build_dir() / "linked" / "appendix"));
    EXPECT_TRUE(fs::is_directory(f.build_dir() / "outside"));
    EXPECT_FALSE(fs::exists(f.build_dir() / "outside" / "macros"));
    EXPECT_TRUE(fs::is_directory(f.build_dir() / "chapters" / "up"));
    EXPECT_FALSE(fs::exists(f.build_dir() / "chapters" / "up" / "chapters"));
    for (auto const* link : { "linked", "outside", "chapters/up" })
        EXPECT_FALSE(fs::is_symlink(f.build_dir() / link)) << link;
}
