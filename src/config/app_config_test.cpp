/*
 * Checks the configuration linked into the program from end to end. Each test parses the two
 * linked JSON texts afresh through linked_config, then compares identity, window, policy, updater
 * and permission values with fixed expectations. Other tests drive glob_match,
 * parse_semantic_version and the parser's error path directly, and one inspects the drawn default
 * window icon pixel by pixel. The updater test runs the public key through OpenSSL's Base64 block
 * decoder twice to check its minisign layout.
 */
#include "config/app_config.h"
#include "config/linked_config.h"
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <regex>

using namespace fenk;

namespace {

// EXPECT rather than ASSERT, because a fatal gtest assertion cannot sit in a function that returns
// a value; a parse failure still prints its error text.
AppConfig linked_config()
{
    auto config = parse_app_config(config_app_json(), config_capability_json());
    EXPECT_TRUE(config) << config.error().text;
    return config.value();
}

std::string base64_decode(std::string const& text)
{
    // EVP_DecodeBlock writes three bytes per four characters and counts padding as zero bytes, so
    // the buffer is sized for that and the '=' count is subtracted afterwards: 152 characters give
    // 114 bytes, 56 give 42.
    std::string out(text.size() / 4 * 3, '\0');
    int const length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<unsigned char const*>(text.data()), static_cast<int>(text.size()));
    EXPECT_GE(length, 0);
    // Only the last two characters can be padding; the min keeps the start iterator inside texts
    // shorter than two characters.
    auto const padding = std::count(text.end() - std::min<std::size_t>(2, text.size()), text.end(), '=');
    out.resize(static_cast<std::size_t>(length) - static_cast<std::size_t>(padding));
    return out;
}

}

TEST(AppConfig, carries_the_identity_and_the_main_window)
{
    auto const config = linked_config();
    EXPECT_EQ(config.product_name, "Fenk");
    EXPECT_EQ(config.version, "0.1.0");
    EXPECT_EQ(config.identifier, "com.fenk.desktop");
    // The ASSERT stops the test before the pointer from window("main") is dereferenced, should the
    // lookup yield null.
    ASSERT_EQ(config.windows.size(), 1u);
    auto const* main = config.window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->url, "index.html");
    EXPECT_EQ(main->title, "Fenk");
    EXPECT_EQ(main->width, 1280);
    EXPECT_EQ(main->height, 800);
    // These optionals are compared with plain numbers, and an empty optional compares unequal, so
    // the checks also require that the values are set.
    EXPECT_EQ(main->min_width, 960);
    EXPECT_EQ(main->min_height, 640);
    EXPECT_FALSE(main->max_width);
    EXPECT_FALSE(main->x);
    EXPECT_TRUE(main->resizable && main->decorations && main->visible && main->drag_drop_enabled);
    EXPECT_FALSE(main->zoom_hotkeys_enabled || main->incognito || main->fullscreen || main->use_https_scheme);
    ASSERT_TRUE(main->background_color);
    EXPECT_EQ(main->background_color->red, 0x1C);
    EXPECT_EQ(main->background_color->green, 0x1C);
    EXPECT_EQ(main->background_color->blue, 0x1E);
    EXPECT_EQ(main->background_color->alpha, 255);
    EXPECT_EQ(config.dev_url, "http://localhost:5173/");
    EXPECT_EQ(config.bundle_icons,
        (std::vector<std::string> {
            "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico" }));
    EXPECT_EQ(config.package.name, "Fenk");
    EXPECT_EQ(config.package.package_name, "fenk-desktop");
    EXPECT_EQ(config.package.version.major, 0u);
    EXPECT_EQ(config.package.version.minor, 1u);
    EXPECT_EQ(config.package.version.patch, 0u);
    EXPECT_TRUE(config.package.version.pre_release.empty() && config.package.version.build.empty());
}

TEST(AppConfig, policy_admits_the_engine_the_bridge_and_collaboration_sockets_and_nothing_inline)
{
    // The whole policy string is compared verbatim, so any change to the directives, their order
    // or their spacing in the JSON must be mirrored here.
    EXPECT_EQ(linked_config().app_csp,
        "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost http://127.0.0.1:* https: blob: data: wss: "
        "ws://localhost:* "
        "ws://127.0.0.1:*; img-src 'self' data: blob: https:; style-src 'self' 'unsafe-inline'; script-src 'self'; "
        "worker-src 'self' blob:; "
        "font-src 'self' data:; media-src 'self' blob: data:");
    // at() throws when "/index.html" has no entry, so the page must be listed even with zero
    // inline script hashes.
    EXPECT_EQ(linked_config().page_script_hashes.at("/index.html").size(), 0u);
}

TEST(AppConfig, updater_settings_name_one_manifest_and_a_minisign_public_key)
{
    auto const config = linked_config();
    // plugins must hold only the updater object, and that object exactly two members, which the
    // parser also reads into UpdaterSettings.
    EXPECT_EQ(config.plugins.size(), 1u);
    EXPECT_EQ(config.plugins.at("updater").size(), 2u);
    ASSERT_EQ(config.updater.endpoints.size(), 1u);
    auto const& endpoint = config.updater.endpoints.front();
    EXPECT_TRUE(endpoint.starts_with("https://"));
    EXPECT_TRUE(endpoint.ends_with("/latest.json"));

    // 152 Base64 characters decode to 114 bytes: two text lines of 57 bytes each, both ending in a
    // newline.
    ASSERT_EQ(config.updater.pubkey.size(), 152u);
    auto const text = base64_decode(config.updater.pubkey);
    ASSERT_EQ(text.size(), 114u);
    auto const comment = text.substr(0, 57);
    auto const key_line = text.substr(57, 57);
    EXPECT_EQ(comment.back(), '\n');
    EXPECT_EQ(key_line.back(), '\n');
    std::smatch id;
    // The first line must end in a 16-digit uppercase hexadecimal key id, captured for comparison
    // with the key bytes below.
    ASSERT_TRUE(std::regex_match(comment, id, std::regex("untrusted comment: minisign public key: ([0-9A-F]{16})\n")));

    // The second line without its newline is Base64 again: 56 characters give 42 bytes. In the
    // minisign layout the first two are the algorithm tag "Ed", the next eight the key id and the
    // last 32 the Ed25519 key.
    auto const key = base64_decode(key_line.substr(0, 56));
    ASSERT_EQ(key.size(), 42u);
    EXPECT_EQ(key.substr(0, 2), "Ed");
    // The comment shows the 8-byte key id as one little-endian number.
    std::string shown;
    // Walks bytes 9 down to 2, so the most significant byte of the little-endian id prints first;
    // the three-byte buffer holds two hex digits and the terminator.
    for (int i = 9; i >= 2; --i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(key[i]));
        shown += digits;
    }
    EXPECT_EQ(shown, id[1].str());
}

TEST(HostPermissionTable, grants_104_operations_to_local_pages_in_main_only)
{
    auto const table = linked_config().permissions;
    // The count pins the exact size of the table, so adding or removing an operation in the
    // capability file means updating 104 here. Every entry must carry one grant, for local pages,
    // whose only window pattern is "main".
    EXPECT_EQ(table.allowed.size(), 104u);
    for (auto const& [operation, grants] : table.allowed) {
        ASSERT_EQ(grants.size(), 1u) << operation;
        EXPECT_EQ(grants[0].context, PageContext::Local);
        EXPECT_EQ(grants[0].windows, std::vector<std::string> { "main" });
    }
    struct Case {
        char const* operation;
        char const* window;
        PageContext context;
        bool allowed;
    };
    // Each case traces allows: an unknown operation is refused at the map lookup, Remote fails the
    // context comparison, and "mainx" or "settings" fail because the pattern "main" has no
    // wildcard.
    Case const cases[] = {
        { "plugin:dialog|open", "main", PageContext::Local, true },
        { "plugin:dialog|message", "main", PageContext::Local, true },
        { "plugin:event|listen", "main", PageContext::Local, true },
        { "plugin:app|version", "main", PageContext::Local, true },
        { "plugin:log|log", "main", PageContext::Local, true },
        { "plugin:updater|download_and_install", "main", PageContext::Local, true },
        { "plugin:window|internal_toggle_maximize", "main", PageContext::Local, true },
        { "plugin:window|set_title", "main", PageContext::Local, false },
        { "plugin:window|start_dragging", "main", PageContext::Local, false },
        { "plugin:webview|set_webview_zoom", "main", PageContext::Local, false },
        { "plugin:webview|create_webview", "main", PageContext::Local, false },
        { "plugin:opener|open_path", "main", PageContext::Local, false },
        { "plugin:fs|read_file", "main", PageContext::Local, false },
        { "plugin:app|version", "main", PageContext::Remote, false },
        { "plugin:app|version", "mainx", PageContext::Local, false },
        { "plugin:app|version", "settings", PageContext::Local, false },
        { "engine_state", "main", PageContext::Local, false }, // App commands are not the table's.
    };
    for (auto const& c : cases)
        EXPECT_EQ(table.allows(c.operation, c.window, c.context), c.allowed) << c.operation << " from " << c.window;
    EXPECT_EQ(not_allowed_text("plugin:window|set_title"), "Command plugin:window|set_title not allowed by ACL");
}

TEST(HostPermissionTable, opener_accepts_web_mail_and_phone_addresses_only)
{
    auto const table = linked_config().permissions;
    EXPECT_EQ(table.opener_scope.allow, (std::vector<std::string> { "mailto:*", "tel:*", "http://*", "https://*" }));
    std::pair<char const*, bool> const cases[] = {
        { "https://example.org/a?b=c", true },
        { "http://example.org", true },
        { "mailto:someone@example.org", true },
        { "tel:+4912345", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "ftp://example.org", false },
        { "HTTPS://example.org", false },
        { "", false },
    };
    for (auto const& [url, allowed] : cases)
        EXPECT_EQ(table.opener_allows(url), allowed) << url;
}

TEST(GlobMatch, matches_runs_and_single_characters)
{
    struct Case {
        char const* pattern;
        char const* text;
        bool matches;
    };
    // The cases cover the edges of glob_match: a trailing star matching nothing, a star that must
    // not stop at an inner suffix ("x.pdf.exe"), and adjacent stars, where the later one becomes
    // the only backtrack point.
    Case const cases[] = {
        { "main", "main", true },
        { "main", "main2", false },
        { "main", "", false },
        { "*", "", true },
        { "*", "anything", true },
        { "https://*", "https://", true },
        { "https://*", "http://x", false },
        { "a*b*c", "aXXbYYc", true },
        { "a*b*c", "aXXbYY", false },
        { "m?in", "main", true },
        { "*.pdf", "x.pdf.exe", false },
        { "**a", "bba", true },
    };
    for (auto const& c : cases)
        EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
}

TEST(SemanticVersion, parses_core_pre_release_and_build)
{
    // Pre-release follows the first '-' and build follows the '+'. The bad inputs cover empty
    // text, missing parts, a non-digit, a leading zero, an empty part, a fourth part and a leading
    // sign.
    auto const full = parse_semantic_version("1.22.3-beta.1+build.5");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->major, 1u);
    EXPECT_EQ(full->minor, 22u);
    EXPECT_EQ(full->patch, 3u);
    EXPECT_EQ(full->pre_release, "beta.1");
    EXPECT_EQ(full->build, "build.5");
    for (char const* bad : { "", "1", "1.2", "1.2.x", "01.2.3", "1..3", "1.2.3.4", "-1.2.3" })
        EXPECT_FALSE(parse_semantic_version(bad)) << bad;
}

TEST(AppConfig, refuses_a_configuration_with_missing_or_mistyped_items)
{
    // A JSON object lacking required items must fail with a message prefixed by the component
    // name, and text that is not JSON at all must fail too.
    auto const broken = parse_app_config(R"({"productName": "Fenk"})", config_capability_json());
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().text.starts_with("application configuration: ")) << broken.error().text;
    EXPECT_FALSE(parse_app_config("{", config_capability_json()));
}

TEST(DefaultWindowIcon, is_a_symmetric_white_square_with_a_blue_emblem_and_clear_corners)
{
    auto const& rgba = DEFAULT_WINDOW_ICON.rgba;
    // 16 by 16 pixels at four bytes each make 1024 bytes; pixel indexes row by row, so (3, 2)
    // starts at byte (2 * 16 + 3) * 4 = 140.
    ASSERT_EQ(rgba.size(), 1024u);
    auto const pixel = [&](int x, int y) { return &rgba[(y * 16 + x) * 4]; };
    for (auto [x, y] : { std::pair { 0, 0 }, { 15, 0 }, { 0, 15 }, { 15, 15 } })
        EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
    bool partial = false, white = false, blue = false;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            auto const* p = pixel(x, y);
            // Each pixel must equal its mirror at 15 - x. The flags below require at least one
            // anti-aliased pixel, one opaque white pixel and one opaque strongly blue pixel
            // somewhere in the image.
            EXPECT_TRUE(std::equal(p, p + 4, pixel(15 - x, y))) << x << "," << y;
            partial |= p[3] > 0 && p[3] < 255;
            white |= p[3] == 255 && p[0] == 255 && p[1] == 255 && p[2] == 255;
            blue |= p[3] == 255 && p[2] > 200 && p[0] < 100;
        }
    }
    EXPECT_TRUE(partial && white && blue);
}
