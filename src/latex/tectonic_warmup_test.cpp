/*
 * Tests the version parser and tectonic_warmup with a shell-script tectonic in the fixture's bin
 * folder, which the context's path names. The script answers --version with the given text. For
 * anything else it appends its arguments, working folder and TECTONIC_CACHE_DIR to the compiles
 * file. Each test reads that file to see whether and how a compile ran, and checks the marker file
 * to see whether the compile counted.
 */
#include "latex/latex_test_support.h"
#include "latex/tectonic_warmup.h"
#include <gtest/gtest.h>

using namespace fenk;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A fake tectonic that prints `version` and, for a compile, appends its arguments to "compiles" and exits with
// `status`.
struct WarmupFixture {
    TestFolder folder;
    fs::path data = folder.path() / "data";
    fs::path warmup = data / "tectonic-warmup";
    // The fixture sets no cache folder, and the expected compile line shows the cache then lies at
    // data/tectonic-cache. home gives the version run a folder to run in.
    LatexContext context { .data_dir = data,
        .resources_dir = folder.path() / "resources",
        .home = folder.make_dir("home").string(),
        .path = folder.make_dir("bin").string(),
        .run_timeout = 20s };

    void fake_tectonic(std::string const& version, int status = 0, std::string const& extra = {}) const
    {
        // The extra lines run before the compile is logged, which lets a test make the compile
        // slow.
        folder.make_script("bin/tectonic",
            "if [ \"$1\" = --version ]; then echo '" + version + "'; exit 0; fi\n" + extra
                + "echo \"$* in $(/bin/pwd) cache=$TECTONIC_CACHE_DIR\" >> '" + (folder.path() / "compiles").string()
                + "'\n"
                  "exit "
                + std::to_string(status) + "\n");
    }
    std::string compiles() const
    {
        // A missing compiles file means no compile ran, and it reads as empty text.
        return fs::exists(folder.path() / "compiles") ? read_text(folder.path() / "compiles") : "";
    }
};

}

TEST(ParseTectonicVersion, finds_the_first_three_part_version)
{
    struct Case {
        std::string_view text;
        std::optional<std::string> expected;
    };
    // The cases cover a version followed by text, four parts cut to three, a two-part number
    // passed over for a later full one, and a trailing dot with no digits.
    Case const cases[] = {
        { "tectonic 0.15.0", "0.15.0" },
        { "0.15.0-dev", "0.15.0" },
        { "1.2.3.4", "1.2.3" },
        { "version 12.3 then 4.5.6", "4.5.6" },
        { "v10.20.30x", "10.20.30" },
        { "1.2.", std::nullopt },
        { "no version", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_tectonic_version(c.text), c.expected) << c.text;
}

TEST(TectonicWarmup, compiles_the_common_document_once_per_engine_version)
{
    WarmupFixture f;
    // Pins the document's length, so any edit to its text shows up here.
    EXPECT_EQ(std::string_view(warm_common_tex).size(), 673u);
    f.fake_tectonic("tectonic 0.15.0");
    tectonic_warmup(f.context);
    auto const build = f.warmup / "build";
    // The single logged line shows the compile ran in build, with --outdir build, and with a cache
    // folder derived from data.
    EXPECT_EQ(f.compiles(),
        "--outdir " + build.string() + " -- " + (build / "warm-common.tex").string() + " in " + build.string()
            + " cache=" + (f.data / "tectonic-cache").string() + "\n");
    EXPECT_EQ(read_text(build / "warm-common.tex"), warm_common_tex);
    EXPECT_EQ(read_text(f.warmup / "warm-0.15.0-r3-common.warm"), "0.15.0\n");

    tectonic_warmup(f.context);
    // Only one line exists, so the second run found the marker and did not compile.
    EXPECT_EQ(f.compiles().size(), f.compiles().find('\n') + 1); // still one compile

    // A version text with no digits produces the "unknown" marker.
    f.fake_tectonic("tectonic (no version)");
    tectonic_warmup(f.context);
    EXPECT_TRUE(fs::exists(f.warmup / "warm-unknown-r3-common.warm"));
}

TEST(TectonicWarmup, writes_no_marker_after_a_failed_or_late_compile)
{
    WarmupFixture f;
    f.fake_tectonic("tectonic 0.15.0", 1);
    tectonic_warmup(f.context);
    EXPECT_NE(f.compiles(), "");
    EXPECT_FALSE(fs::exists(f.warmup / "warm-0.15.0-r3-common.warm"));

    // The sleep outlasts the 300 ms limit set next, so the compile times out.
    f.fake_tectonic("tectonic 0.15.0", 0, "/bin/sleep 30\n");
    f.context.run_timeout = 300ms;
    tectonic_warmup(f.context);
    EXPECT_FALSE(fs::exists(f.warmup / "warm-0.15.0-r3-common.warm"));
}

TEST(TectonicWarmup, still_compiles_after_a_version_run_that_timed_out)
{
    WarmupFixture f;
    f.folder.make_script("bin/tectonic", "if [ \"$1\" = --version ]; then /bin/sleep 30; fi\n");
    f.context.run_timeout = 2s; // Long enough for the compile run on a loaded machine; the version run still times out.
    tectonic_warmup(f.context);
    // The timed-out version run does not end the task: it goes on as "unknown" and compiles.
    EXPECT_TRUE(fs::exists(f.warmup / "warm-unknown-r3-common.warm"));
}

TEST(TectonicWarmup, seeds_the_cache_even_without_tectonic_and_then_stops)
{
    WarmupFixture f;
    f.folder.make_file("resources/tectonic-seed/formats/latex.fmt", "format");
    // With no tectonic script, the cache is seeded but the task stops before it makes the build
    // folder.
    tectonic_warmup(f.context);
    EXPECT_EQ(read_text(f.data / "tectonic-cache" / "formats" / "latex.fmt"), "format");
    EXPECT_TRUE(fs::exists(f.warmup / "cache-seed-applied"));
    EXPECT_FALSE(fs::exists(f.warmup / "build"));

    auto context = f.context;
    // Without a data folder nothing runs at all, not even with a working engine.
    context.data_dir.reset();
    fs::remove_all(f.data);
    f.fake_tectonic("tectonic 0.15.0");
    tectonic_warmup(context);
    EXPECT_FALSE(fs::exists(f.data));
    EXPECT_EQ(f.compiles(), "");
}
