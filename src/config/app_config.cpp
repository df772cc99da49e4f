/*
 * Builds the application's configuration from two JSON texts, the app description and one
 * capability, and then the AppContext around it. parse_app_config parses both texts without
 * exceptions, then reads fields with at(), which throws on a missing key, and get(), which throws
 * on a wrong type; one catch turns any of these into an Error. window_settings and
 * permission_table fill each window and the permission table. Optional window keys keep the
 * WindowSettings defaults when missing or null. The version string is split into numbers for the
 * package identity.
 */
#include "config/app_config.h"
#include "config/linked_config.h"
#include <charconv>
#include <cmath>

namespace fenk {

using nlohmann::json;

namespace {

// Missing and null both give nullopt; a non-number throws a json type_error, which
// parse_app_config turns into an Error.
std::optional<double> optional_number(json const& object, char const* key)
{
    auto const it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return it->get<double>();
}

// T is deduced from the fallback, so the struct's default both sets the type read and fills in for
// a missing or null key.
template <typename T> T value_or(json const& object, char const* key, T fallback)
{
    auto const it = object.find(key);
    return it == object.end() || it->is_null() ? fallback : it->get<T>();
}

WindowSettings window_settings(json const& w)
{
    WindowSettings s;
    // label and url are the only keys read with at(), so a window missing either one throws.
    s.label = w.at("label").get<std::string>();
    s.create = value_or(w, "create", s.create);
    s.url = w.at("url").get<std::string>();
    // The title default "" and the titleBarStyle default "visible" are fixed here, not taken from
    // s.
    s.title = value_or<std::string>(w, "title", "");
    s.width = value_or(w, "width", s.width);
    s.height = value_or(w, "height", s.height);
    s.min_width = optional_number(w, "minWidth");
    s.min_height = optional_number(w, "minHeight");
    s.max_width = optional_number(w, "maxWidth");
    s.max_height = optional_number(w, "maxHeight");
    s.x = optional_number(w, "x");
    s.y = optional_number(w, "y");
    s.center = value_or(w, "center", s.center);
    s.resizable = value_or(w, "resizable", s.resizable);
    s.maximizable = value_or(w, "maximizable", s.maximizable);
    s.minimizable = value_or(w, "minimizable", s.minimizable);
    s.closable = value_or(w, "closable", s.closable);
    s.fullscreen = value_or(w, "fullscreen", s.fullscreen);
    s.maximized = value_or(w, "maximized", s.maximized);
    s.visible = value_or(w, "visible", s.visible);
    s.focus = value_or(w, "focus", s.focus);
    s.focusable = value_or(w, "focusable", s.focusable);
    s.decorations = value_or(w, "decorations", s.decorations);
    s.transparent = value_or(w, "transparent", s.transparent);
    s.shadow = value_or(w, "shadow", s.shadow);
    s.always_on_top = value_or(w, "alwaysOnTop", s.always_on_top);
    s.always_on_bottom = value_or(w, "alwaysOnBottom", s.always_on_bottom);
    s.visible_on_all_workspaces = value_or(w, "visibleOnAllWorkspaces", s.visible_on_all_workspaces);
    s.skip_taskbar = value_or(w, "skipTaskbar", s.skip_taskbar);
    s.content_protected = value_or(w, "contentProtected", s.content_protected);
    s.title_bar_style = value_or<std::string>(w, "titleBarStyle", "visible");
    s.hidden_title = value_or(w, "hiddenTitle", s.hidden_title);
    if (auto const it = w.find("backgroundColor"); it != w.end() && !it->is_null()) {
        // The color must be an array of exactly four integers, for example [255, 255, 255, 255];
        // each one is narrowed to 8 bits as it is stored.
        auto const c = it->get<std::vector<int>>();
        if (c.size() != 4)
            throw json::other_error::create(501, "backgroundColor needs four components", &*it);
        s.background_color = Rgba { std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]), std::uint8_t(c[3]) };
    }
    s.drag_drop_enabled = value_or(w, "dragDropEnabled", s.drag_drop_enabled);
    s.zoom_hotkeys_enabled = value_or(w, "zoomHotkeysEnabled", s.zoom_hotkeys_enabled);
    s.incognito = value_or(w, "incognito", s.incognito);
    s.use_https_scheme = value_or(w, "useHttpsScheme", s.use_https_scheme);
    s.javascript_disabled = value_or(w, "javascriptDisabled", s.javascript_disabled);
    s.allow_link_preview = value_or(w, "allowLinkPreview", s.allow_link_preview);
    s.general_autofill_enabled = value_or(w, "generalAutofillEnabled", s.general_autofill_enabled);
    s.browser_extensions_enabled = value_or(w, "browserExtensionsEnabled", s.browser_extensions_enabled);
    s.accept_first_mouse = value_or(w, "acceptFirstMouse", s.accept_first_mouse);
    s.disable_input_accessory_view = value_or(w, "disableInputAccessoryView", s.disable_input_accessory_view);
    return s;
}

HostPermissionTable permission_table(json const& capability)
{
    PermissionGrant grant;
    // Any context other than local or remote throws, and parse_app_config reports it.
    auto const context = capability.at("context").get<std::string>();
    if (context != "local" && context != "remote")
        throw json::other_error::create(501, "capability context must be local or remote", &capability);
    grant.context = context == "local" ? PageContext::Local : PageContext::Remote;
    grant.windows = capability.at("windows").get<std::vector<std::string>>();

    HostPermissionTable table;
    // Each allowed operation becomes the key "plugin:<plugin>|<operation>", so plugin opener with
    // operation open-url gives "plugin:opener|open-url". Every key maps to the same single grant.
    for (auto const& [plugin, operations] : capability.at("allow").items())
        for (auto const& operation : operations)
            table.allowed["plugin:" + plugin + "|" + operation.get<std::string>()] = { grant };
    // scopes.opener must have both allow and deny lists, and each pattern must carry a url string.
    auto const& opener = capability.at("scopes").at("opener");
    for (auto const& pattern : opener.at("allow"))
        table.opener_scope.allow.push_back(pattern.at("url").get<std::string>());
    for (auto const& pattern : opener.at("deny"))
        table.opener_scope.deny.push_back(pattern.at("url").get<std::string>());
    return table;
}

bool parse_number(std::string_view text, unsigned long& out)
{
    // Empty text and a leading zero such as "01" are refused, while "0" alone passes. from_chars
    // must then consume every character and fit an unsigned long, so "3.4", "-1" and an
    // overflowing number all fail.
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return false;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

}

Result<SemanticVersion> parse_semantic_version(std::string_view text)
{
    SemanticVersion version;
    std::string_view core = text;
    // The build part is cut at the first '+' before the pre-release is cut at the first '-'. So
    // "1.2.3-rc-1+b.5" gives build "b.5", pre-release "rc-1" and core "1.2.3".
    if (auto const plus = core.find('+'); plus != std::string_view::npos) {
        version.build = core.substr(plus + 1);
        core = core.substr(0, plus);
    }
    if (auto const dash = core.find('-'); dash != std::string_view::npos) {
        version.pre_release = core.substr(dash + 1);
        core = core.substr(0, dash);
    }
    auto const first = core.find('.');
    auto const second = first == std::string_view::npos ? first : core.find('.', first + 1);
    if (second == std::string_view::npos || !parse_number(core.substr(0, first), version.major)
        || !parse_number(core.substr(first + 1, second - first - 1), version.minor)
        || !parse_number(core.substr(second + 1), version.patch))
        return Error { "invalid semantic version: " + std::string(text) };
    return version;
}

WindowSettings const* AppConfig::window(std::string_view label) const
{
    // A linear search where the first window with the label wins; nullptr if none matches.
    for (auto const& w : windows)
        if (w.label == label)
            return &w;
    return nullptr;
}

Result<AppConfig> parse_app_config(std::string_view app_json, std::string_view capability_json)
{
    // Both texts are parsed without exceptions, and if either is invalid the same error is
    // returned before any field is read.
    auto const app = json::parse(app_json, nullptr, false);
    auto const capability = json::parse(capability_json, nullptr, false);
    if (app.is_discarded() || capability.is_discarded())
        return Error { "application configuration: invalid JSON" };
    try {
        AppConfig config;
        config.product_name = app.at("productName").get<std::string>();
        config.version = app.at("version").get<std::string>();
        config.identifier = app.at("identifier").get<std::string>();
        for (auto const& w : app.at("windows"))
            config.windows.push_back(window_settings(w));
        config.app_csp = app.at("security").at("csp").get<std::string>();
        config.page_script_hashes
            = app.at("security").at("pageScriptHashes").get<std::map<std::string, std::vector<std::string>>>();
        config.dev_url = app.at("build").at("devUrl").get<std::string>();
        config.frontend_dist = app.at("build").at("frontendDist").get<std::string>();
        config.bundle_icons = app.at("bundle").at("icon").get<std::vector<std::string>>();
        // The whole plugins object is kept as JSON, and it must contain an updater entry with
        // endpoints and pubkey.
        config.plugins = app.at("plugins");
        auto const& updater = config.plugins.at("updater");
        config.updater.endpoints = updater.at("endpoints").get<std::vector<std::string>>();
        config.updater.pubkey = updater.at("pubkey").get<std::string>();

        auto const& package = app.at("package");
        auto version = parse_semantic_version(config.version);
        // A bad version returns its own error, without the application configuration prefix.
        if (!version)
            return version.error();
        config.package = PackageIdentity {
            .name = package.at("name").get<std::string>(),
            .version = version.value(),
            .authors = package.at("authors").get<std::string>(),
            .description = package.at("description").get<std::string>(),
            .package_name = package.at("packageName").get<std::string>(),
        };
        config.permissions = permission_table(capability);
        return config;
    } catch (json::exception const& error) {
        return Error { std::string("application configuration: ") + error.what() };
    }
}

Result<AppContext> build_app_context()
{
    auto config = parse_app_config(config_app_json(), config_capability_json());
    if (!config)
        return config.error();
    AppContext context;
    context.config = std::move(config).value();
    // The package identity is also copied out to the context's own field.
    context.package = context.config.package;
    context.assets = embedded_assets();
    context.assets_blob = embedded_assets_blob();
    for (auto const hash : global_script_hashes())
        context.global_script_hashes.emplace_back(hash);
    return context;
}

}
