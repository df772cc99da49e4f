#pragma once
// The application configuration: identity, the window "main", the content-security policy, the updater settings
// and the host permission table. Written in config/app.json and config/capability.json, linked into the program
// at build time and assembled once at start-up by build_app_context; nothing changes it afterwards.
#include "base/result.h"
#include "config/embedded_assets.h"
#include "config/host_permissions.h"
#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fenk {

struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// Sizes are logical pixels; an unset optional means "as when not given".
struct WindowSettings {
    std::string label;
    bool create = true;
    std::string url; // An application page among the stored assets, such as "index.html".
    std::string title;
    double width = 800, height = 600;
    std::optional<double> min_width, min_height, max_width, max_height, x, y;
    bool center = false;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool fullscreen = false, maximized = false;
    bool visible = true, focus = true, focusable = true;
    bool decorations = true, transparent = false, shadow = true;
    bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false, skip_taskbar = false,
         content_protected = false;
    std::string title_bar_style; // Asked for; GTK keeps the system frame and shows the title.
    bool hidden_title = false;
    std::optional<Rgba> background_color;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool incognito = false;
    bool use_https_scheme = false;
    bool javascript_disabled = false;
    bool allow_link_preview = true, general_autofill_enabled = true;
    bool browser_extensions_enabled = false, accept_first_mouse = false, disable_input_accessory_view = false;
};

// Carried for the updater, which this build does not run: nothing reads the endpoint while the program runs.
struct UpdaterSettings {
    std::vector<std::string> endpoints; // One https address ending in "latest.json".
    std::string pubkey; // Standard Base64 of the two-line minisign public key (152 characters).
};

struct SemanticVersion {
    unsigned long major = 0, minor = 0, patch = 0;
    std::string pre_release, build;
};

Result<SemanticVersion> parse_semantic_version(std::string_view);

struct PackageIdentity {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppConfig {
    std::string product_name; // "Fenk"
    std::string version; // "0.1.0"
    std::string identifier; // "com.fenk.desktop"; names the application data folder
    std::vector<WindowSettings> windows; // One: "main".
    std::string frontend_dist;
    std::string dev_url;
    std::vector<std::string> bundle_icons;
    std::string app_csp; // Attached to every HTML page served, with the script hashes added to script-src.
    std::map<std::string, std::vector<std::string>> page_script_hashes; // "/index.html" -> inline script hashes
    nlohmann::json plugins; // { "updater": { "endpoints": [...], "pubkey": "..." } }
    UpdaterSettings updater;
    HostPermissionTable permissions;
    PackageIdentity package;

    WindowSettings const* window(std::string_view label) const;
};

struct WindowIcon {
    static constexpr int width = 16, height = 16;
    std::array<std::uint8_t, width * height * 4> rgba; // Rows top to bottom, 8-bit red, green, blue, alpha.
};

// A white rounded square with a blue, left-right symmetric emblem; transparent corners, anti-aliased edge.
extern WindowIcon const DEFAULT_WINDOW_ICON;

struct AppContext {
    AppConfig config;
    PackageIdentity package;
    WindowIcon const* default_window_icon = &DEFAULT_WINDOW_ICON;
    std::span<EmbeddedAsset const> assets;
    unsigned char const* assets_blob = nullptr;
    std::vector<std::string> global_script_hashes; // "'sha256-…'" per script asset, by path ignoring case.
};

Result<AppConfig> parse_app_config(std::string_view app_json, std::string_view capability_json);

// The configuration linked into the program, with the renderer's stored assets and their script hashes.
Result<AppContext> build_app_context();

}
