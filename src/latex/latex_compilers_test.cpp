/*
 * Table-driven tests fix the exact command line compiler_args builds for tectonic, latexmk,
 * pdflatex and an unknown name. They also fix how an output folder whose name is not valid UTF-8
 * shows up in option texts, how compiler_env orders PATH and when it adds the cache folder, which
 * configuration names has_latexmkrc finds, and the order in which locate_tectonic searches. Each
 * table loop streams the row's name into EXPECT_EQ, so a failure names the case that broke.
 */
#include "latex/latex_compilers.h"
#include "latex/latex_test_support.h"
#include <gtest/gtest.h>

using namespace fenk;
using Args = std::vector<std::string>;

TEST(CompilerArgs, gives_each_candidate_its_command_line)
{
    // Used only as text: nothing is created on disk, so any absolute path would do.
    std::filesystem::path const out = "/data/latex-builds/0123456789abcdef";
    std::filesystem::path const deps = out / "main.deps.mk";
    struct Case {
        std::string_view candidate;
        std::string main;
        std::optional<std::filesystem::path> deps;
        Args expected;
    };
    // Without deps, tectonic drops "--makefile-rules" and its value, while latexmk folds deps into
    // one "-deps-out=" word. pdflatex and an unknown name ignore deps entirely. tectonic and
    // pdflatex end their options with "--".
    Case const cases[] = {
        { "tectonic", "main.tex", deps,
            { "--synctex", "--keep-intermediates", "--keep-logs", "--makefile-rules", deps.string(), "--outdir",
                out.string(), "--", "main.tex" } },
        { "tectonic", "main.tex", std::nullopt,
            { "--synctex", "--keep-intermediates", "--keep-logs", "--outdir", out.string(), "--", "main.tex" } },
        { "latexmk", "paper/main.tex", deps,
            { "-pdf", "-interaction=nonstopmode", "-halt-on-error", "-file-line-error", "-synctex=1", "-recorder",
                "-deps-out=" + deps.string(), "-outdir=" + out.string(), "paper/main.tex" } },
        // latexmk refuses "--": a name that looks like an option becomes a path instead.
        { "latexmk", "-draft.tex", std::nullopt,
            { "-pdf", "-interaction=nonstopmode", "-halt-on-error", "-file-line-error", "-synctex=1", "-recorder",
                "-outdir=" + out.string(), "./-draft.tex" } },
        { "pdflatex", "-draft.tex", std::nullopt,
            { "-interaction=nonstopmode", "-halt-on-error", "-file-line-error", "-synctex=1", "-recorder",
                "-output-directory=" + out.string(), "--", "-draft.tex" } },
        { "anything", "main.tex", deps,
            { "-interaction=nonstopmode", "-halt-on-error", "-file-line-error", "-synctex=1", "-recorder",
                "-output-directory=" + out.string(), "--", "main.tex" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(compiler_args(c.candidate, c.main, out, c.deps), c.expected) << c.candidate << " " << c.main;
}

TEST(CompilerArgs, writes_an_undecodable_output_folder_with_replacement_characters_only_into_option_texts)
{
    // The folder name holds one byte that is not valid UTF-8.
    std::filesystem::path const out = "/data/b\xFFuild";
    // Index 4 is the word after "--outdir". As a separate argument, the path keeps its raw bytes.
    EXPECT_EQ(compiler_args("tectonic", "m.tex", out, std::nullopt)[4], out.string());
    // With deps, latexmk's index 6 is "-deps-out=". Text glued to an option gets the replacement
    // character in place of the bad byte.
    EXPECT_EQ(
        compiler_args("latexmk", "m.tex", out, out / "m.deps.mk")[6], "-deps-out=/data/b\xEF\xBF\xBDuild/m.deps.mk");
    // Without deps, index 6 moves to "-outdir=", since the "-deps-out=" word is gone.
    EXPECT_EQ(compiler_args("latexmk", "m.tex", out, std::nullopt)[6], "-outdir=/data/b\xEF\xBF\xBDuild");
    // For pdflatex, index 5 is "-output-directory=", because it has no "-pdf" word before the
    // shared options.
    EXPECT_EQ(compiler_args("pdflatex", "m.tex", out, std::nullopt)[5], "-output-directory=/data/b\xEF\xBF\xBDuild");
}

// The user's .local/bin folder comes first, then the fixed TeX folders, then the shell's PATH.
TEST(CompilerEnv, puts_the_tex_folders_first_and_never_a_relative_entry)
{
    std::string const extras = "/Library/TeX/texbin:/opt/homebrew/bin:/usr/local/bin";
    struct Case {
        char const* name;
        std::optional<std::string> home;
        std::optional<std::string> user_profile;
        std::optional<std::string> path;
        std::string expected;
    };
    // USERPROFILE is used only when HOME is unset. An empty HOME still counts as set, so it yields
    // no folder and no fallback. A missing PATH leaves just the extras. ".", "bin" and empty
    // entries are dropped. A home holding ":" is left out, because it would split into two
    // entries.
    Case const cases[] = {
        { "home first", "/home/ana", "/ignored", "/usr/bin:/bin", "/home/ana/.local/bin:" + extras + ":/usr/bin:/bin" },
        { "profile when no home", std::nullopt, "/users/ana", std::nullopt, "/users/ana/.local/bin:" + extras },
        { "empty home is no folder", "", "/users/ana", "/usr/bin", extras + ":/usr/bin" },
        { "no home at all", std::nullopt, std::nullopt, "/usr/bin", extras + ":/usr/bin" },
        { "relative and empty entries dropped", "/h", std::nullopt,
            ".:/usr/bin::bin:", "/h/.local/bin:" + extras + ":/usr/bin" },
        { "a home holding the separator is left out", "/h:x", std::nullopt, "/usr/bin", extras + ":/usr/bin" },
    };
    for (auto const& c : cases) {
        // No data_dir is given, so the result must be PATH alone, with no cache entry.
        LatexContext const context { .home = c.home, .user_profile = c.user_profile, .path = c.path };
        EXPECT_EQ(compiler_env(context), (EnvironmentPairs { { "PATH", c.expected } })) << c.name;
    }
}

TEST(CompilerEnv, names_the_cache_folder_in_the_application_data_folder)
{
    // Once data_dir is known, a second pair follows PATH.
    LatexContext const context { .data_dir = "/data/app", .home = "/h", .path = "/usr/bin" };
    auto const env = compiler_env(context);
    ASSERT_EQ(env.size(), 2u);
    EXPECT_EQ(env[1], (std::pair<std::string, std::string>("TECTONIC_CACHE_DIR", "/data/app/tectonic-cache")));
    // An empty context has no data folder, so there is no cache folder to name.
    EXPECT_EQ(tectonic_cache_dir(LatexContext {}), std::nullopt);
}

TEST(HasLatexmkrc, finds_any_of_the_three_configuration_names)
{
    // Each name is tried in a fresh folder, so one earlier file cannot satisfy a later check.
    for (char const* name : { ".latexmkrc", "latexmkrc", ".latexmkrc.lua" }) {
        TestFolder folder;
        EXPECT_FALSE(has_latexmkrc(folder.path()));
        folder.make_file(name, "$pdf_mode = 1;\n");
        EXPECT_TRUE(has_latexmkrc(folder.path())) << name;
    }
    // A folder named .latexmkrc counts too: the name alone is what is looked for.
    TestFolder with_folder;
    with_folder.make_dir(".latexmkrc");
    EXPECT_TRUE(has_latexmkrc(with_folder.path()));
}

TEST(LocateTectonic, prefers_the_resources_folder_over_the_data_folder)
{
    TestFolder folder;
    LatexContext context { .data_dir = folder.path() / "data", .resources_dir = folder.path() / "resources" };
    // Neither bin folder holds tectonic yet.
    EXPECT_EQ(locate_tectonic(context), std::nullopt);
    auto const in_data = folder.make_script("data/bin/tectonic", "");
    EXPECT_EQ(locate_tectonic(context), in_data);
    // Once both copies exist, the resources copy wins.
    auto const shipped = folder.make_script("resources/bin/tectonic", "");
    EXPECT_EQ(locate_tectonic(context), shipped);
    // With both folders unknown, nothing is found, even though the files remain on disk.
    context.data_dir.reset();
    context.resources_dir.reset();
    EXPECT_EQ(locate_tectonic(context), std::nullopt);
}
