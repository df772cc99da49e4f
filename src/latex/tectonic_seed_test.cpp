/*
 * Tests slugify, seed_marker_name and seed_tectonic_cache against real folders made with
 * TestFolder. The marker cases give manifests of many shapes and expect an id suffix only from a
 * JSON object whose "id" is a string. The cache cases build a seed tree with a top-level manifest,
 * a nested manifest, a link and a file the cache already holds. They then check what was copied
 * and what was skipped, and that the warm-up marker appears only after a copy that went through.
 */
#include "latex/latex_test_support.h"
#include "latex/tectonic_seed.h"
#include <gtest/gtest.h>

using namespace fenk;
namespace fs = std::filesystem;

TEST(Slugify, keeps_safe_ascii_and_replaces_every_other_character)
{
    EXPECT_EQ(slugify("2024.1"), "2024.1");
    // The space and the slash are each replaced, so two separate underscores appear.
    EXPECT_EQ(slugify("tex live/2024"), "tex_live_2024");
    EXPECT_EQ(slugify("v-1_a.B"), "v-1_a.B");
    EXPECT_EQ(slugify("\xC3\xA9t\xC3\xA9"), "_t_"); // one "_" per letter, not per byte
}

TEST(SeedMarkerName, uses_the_manifest_id_when_there_is_one)
{
    struct Case {
        std::optional<std::string> manifest;
        std::string expected;
    };
    // The first case shows the id is trimmed, escaped newline included, before it is slugified.
    // Every later fallback case expects the plain name.
    Case const cases[] = {
        { "{\"id\": \"  2024.1 \\n\", \"other\": 1}", "cache-seed-applied-2024.1" },
        { "{\"id\": \"tex live/2024\"}", "cache-seed-applied-tex_live_2024" },
        { std::nullopt, "cache-seed-applied" },
        { "not json", "cache-seed-applied" },
        { "{\"id\": \"x\"} trailing", "cache-seed-applied" },
        { "{\"name\": \"x\"}", "cache-seed-applied" },
        { "{\"id\": 2024}", "cache-seed-applied" },
        { "{\"id\": \" \\u3000 \"}", "cache-seed-applied" },
        { "[\"id\"]", "cache-seed-applied" },
    };
    for (auto const& c : cases) {
        TestFolder seed;
        // Without a manifest the folder stays empty, which tests the plain marker name.
        if (c.manifest)
            seed.make_file("fenk-tectonic-seed.json", *c.manifest);
        EXPECT_EQ(seed_marker_name(seed.path()), c.expected) << c.manifest.value_or("(none)");
    }
}

TEST(SeedTectonicCache, copies_the_seed_once_without_overwriting_the_cache)
{
    TestFolder folder;
    auto const seed = folder.path() / "resources" / "tectonic-seed";
    auto const cache = folder.path() / "data" / "tectonic-cache";
    auto const warmup = folder.path() / "data" / "tectonic-warmup";
    // A manifest at the top and a second one under files/ check that both are skipped.
    folder.make_file("resources/tectonic-seed/fenk-tectonic-seed.json", "{\"id\": \"2024.1\"}");
    folder.make_file("resources/tectonic-seed/formats/latex.fmt", "format");
    folder.make_file("resources/tectonic-seed/files/fenk-tectonic-seed.json", "nested manifest");
    folder.make_file("resources/tectonic-seed/files/kept.sty", "seed copy");
    // The cache already holds kept.sty with other text, so the test can show the seed never
    // overwrites it.
    folder.make_file("data/tectonic-cache/files/kept.sty", "cache copy");
    // symlink_status below does not follow the link, so even a dangling copy of it would be
    // caught.
    fs::create_symlink("/etc/hostname", seed / "files" / "link.sty");

    seed_tectonic_cache(seed, cache, warmup);
    EXPECT_EQ(read_text(cache / "formats" / "latex.fmt"), "format");
    EXPECT_EQ(read_text(cache / "files" / "kept.sty"), "cache copy");
    EXPECT_FALSE(fs::exists(cache / "fenk-tectonic-seed.json"));
    EXPECT_FALSE(fs::exists(cache / "files" / "fenk-tectonic-seed.json"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache / "files" / "link.sty")));
    EXPECT_EQ(read_text(warmup / "cache-seed-applied-2024.1"), "seeded\n");

    // Applied: a second start copies nothing.
    fs::remove(cache / "formats" / "latex.fmt");
    // With the marker present the call returns before copying, so the deleted format stays absent.
    seed_tectonic_cache(seed, cache, warmup);
    EXPECT_FALSE(fs::exists(cache / "formats" / "latex.fmt"));
}

TEST(SeedTectonicCache, leaves_no_marker_when_it_cannot_finish)
{
    TestFolder folder;
    auto const warmup = folder.path() / "warmup";
    // No seed at all: nothing is created.
    seed_tectonic_cache(folder.path() / "no-seed", folder.path() / "cache", warmup);
    // A missing seed ends the call before either folder is made.
    EXPECT_FALSE(fs::exists(folder.path() / "cache"));
    EXPECT_FALSE(fs::exists(warmup));

    // A cache folder that cannot be created.
    folder.make_file("seed/a.sty", "a");
    // A regular file named blocked makes blocked/cache impossible to create.
    folder.make_file("blocked", "a file");
    seed_tectonic_cache(folder.path() / "seed", folder.path() / "blocked" / "cache", warmup);
    EXPECT_FALSE(fs::exists(warmup / "cache-seed-applied"));

    // A file in the place of the seed folder: the cache is created, the listing fails.
    auto const file_seed = folder.make_file("file-seed", "x");
    seed_tectonic_cache(file_seed, folder.path() / "cache", warmup);
    EXPECT_TRUE(fs::is_directory(folder.path() / "cache"));
    EXPECT_FALSE(fs::exists(warmup / "cache-seed-applied"));
}

TEST(SeedTectonicCache, leaves_no_marker_when_a_sub_folder_cannot_be_listed)
{
    // Folder permissions do not stop root, so the locked folder would be listed and the check
    // would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root lists every folder";
    TestFolder folder;
    folder.make_file("seed/locked/a.sty", "a");
    fs::permissions(folder.path() / "seed" / "locked", fs::perms::none);
    seed_tectonic_cache(folder.path() / "seed", folder.path() / "cache", folder.path() / "warmup");
    fs::permissions(folder.path() / "seed" / "locked", fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(folder.path() / "warmup" / "cache-seed-applied"));
}
