/*
 * Checks AssetTable's lookup against a small table packed with zlib the way the build packs
 * assets, and the content-type, page-policy and embedded-asset helpers. Fixture compresses each
 * file into one shared blob and records where each one lies. table() wraps that blob, and serve()
 * is expected to unpack the entry for a request or fall back to the page. A shared const fixture
 * serves the lookup test, while the error test builds its own fixtures so it can damage bytes.
 */
#include "config/embedded_assets.h"
#include "host/asset_table.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace fenk;

namespace {

// A tiny stored asset set: the page, a script and a style sheet, packed as the build packs them.
struct Fixture {
    std::string blob;
    std::vector<EmbeddedAsset> assets;
    std::vector<std::string> paths;

    using Files = std::vector<std::pair<std::string, std::string>>;
    explicit Fixture(Files files)
    {
        // Reserving first means no push_back reallocates, so the path string each asset was given
        // through paths.back() stays at the same address for the fixture's life.
        paths.reserve(files.size());
        for (auto const& [path, bytes] : files) {
            // compressBound is zlib's worst-case packed size. compress2 then writes the real
            // length back into size at level 9, and the resize trims the slack.
            uLongf size = compressBound(bytes.size());
            std::string packed(size, '\0');
            compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<Bytef const*>(bytes.data()),
                bytes.size(), 9);
            packed.resize(size);
            paths.push_back(path);
            // Each entry records its offset in the blob (taken before the packed bytes are
            // appended), its packed length and its unpacked length. With two files, the second's
            // offset is the first's packed size.
            assets.push_back({ paths.back(), blob.size(), packed.size(), bytes.size() });
            blob += packed;
        }
    }
    AssetTable table() const { return AssetTable(assets, reinterpret_cast<unsigned char const*>(blob.data())); }
};

Fixture const fixture(Fixture::Files {
    { "/assets/index-1.js", "console.log('hi')" },
    { "/assets/style.css", "body{}" },
    { "/empty.txt", "" },
    { "/index.html", "<!doctype html><title>Fenk</title>" },
    { "/pdfjs/cmaps/UniJIS-UTF16-H.bcmap", std::string("\x00\x01\x02", 3) },
});

}

TEST(AssetTable, serves_stored_files_unpacked_with_their_types)
{
    struct Case {
        std::string_view request;
        std::string_view path;
        std::string_view type;
        std::string bytes;
    };
    // "/" is answered with /index.html, and served->path names the stored file actually sent,
    // which tells a fallback apart from a direct hit. A request with ".." segments matches no
    // stored path, so it gets the page like any other unknown address.
    Case const cases[] = {
        { "/assets/index-1.js", "/assets/index-1.js", "text/javascript; charset=utf-8", "console.log('hi')" },
        { "/assets/style.css", "/assets/style.css", "text/css; charset=utf-8", "body{}" },
        { "/", "/index.html", "text/html; charset=utf-8", "<!doctype html><title>Fenk</title>" },
        { "/empty.txt", "/empty.txt", "text/plain; charset=utf-8", "" },
        { "/pdfjs/cmaps/UniJIS-UTF16-H.bcmap", "/pdfjs/cmaps/UniJIS-UTF16-H.bcmap", "application/octet-stream",
            std::string("\x00\x01\x02", 3) },
        // Paths the renderer routes itself, and anything unknown, get the page.
        { "/library/paper/42", "/index.html", "text/html; charset=utf-8", "<!doctype html><title>Fenk</title>" },
        { "/assets/../../etc/passwd", "/index.html", "text/html; charset=utf-8", "<!doctype html><title>Fenk</title>" },
    };
    auto const table = fixture.table();
    for (auto const& c : cases) {
        auto const served = table.serve(c.request);
        ASSERT_TRUE(served) << c.request;
        EXPECT_EQ(served->path, c.path);
        EXPECT_EQ(served->content_type, c.type);
        EXPECT_EQ(served->bytes, c.bytes);
    }
}

TEST(AssetTable, reports_a_damaged_entry_and_a_table_without_page)
{
    Fixture damaged(Fixture::Files { { "/index.html", "<!doctype html>" } });
    // Flipping bits in one byte of the packed stream makes unpacking fail, and serve reports that
    // with the asset's path.
    damaged.blob[2] ^= 0x5A;
    auto const served = damaged.table().serve("/index.html");
    ASSERT_FALSE(served);
    EXPECT_EQ(served.error().text, "cannot unpack asset /index.html");

    // With no /index.html stored, an unknown request has nothing to fall back to, so serve returns
    // an error.
    Fixture no_page(Fixture::Files { { "/a.js", "1" } });
    EXPECT_FALSE(no_page.table().serve("/missing"));
}

TEST(ContentType, follows_the_extension_case_insensitively)
{
    // The type follows the last dot in the final path segment, compared without case.
    // "/dir.v2/README" has a dot only in a directory name, so like "/noext" it has no extension;
    // unknown extensions such as ".pfb" get octet-stream.
    std::pair<char const*, char const*> const cases[] = {
        { "/pdf.worker.mjs", "text/javascript; charset=utf-8" },
        { "/x.JS", "text/javascript; charset=utf-8" },
        { "/f.woff2", "font/woff2" },
        { "/i.svg", "image/svg+xml; charset=utf-8" },
        { "/m.json", "application/json; charset=utf-8" },
        { "/standard_fonts/FoxitSans.pfb", "application/octet-stream" },
        { "/a.wasm", "application/wasm" },
        { "/dir.v2/README", "application/octet-stream" },
        { "/noext", "application/octet-stream" },
    };
    for (auto const& [path, type] : cases)
        EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(PagePolicy, adds_hash_sources_to_script_src_only)
{
    std::vector<std::string> const hashes { "'sha256-AAA='", "'sha256-BBB='" };
    EXPECT_EQ(page_policy("default-src 'self'; script-src 'self'; worker-src 'self' blob:", hashes),
        "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; worker-src 'self' blob:");
    // Directives are trimmed, and empty ones, including the one after a trailing ";", are dropped
    // before the rest are joined with "; ".
    EXPECT_EQ(page_policy(" default-src 'self' ;; script-src 'self';", {}), "default-src 'self'; script-src 'self'");
    // A directive that merely starts with the same letters is left alone.
    EXPECT_EQ(page_policy("script-src-elem 'self'; script-src 'self'", hashes),
        "script-src-elem 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='");
}

TEST(EmbeddedAssets, hold_the_app_page_and_no_page_built_for_tests)
{
    // Looks at the build's real embedded table, not the fixture, by prefix match on each stored
    // path.
    auto const holds = [](std::string_view prefix) {
        auto const assets = embedded_assets();
        return std::any_of(
            assets.begin(), assets.end(), [&](EmbeddedAsset const& asset) { return asset.path.starts_with(prefix); });
    };
    EXPECT_TRUE(holds("/index.html"));
    EXPECT_FALSE(holds("/core/kit-gallery/"));
}
