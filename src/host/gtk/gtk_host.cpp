#include "host/gtk/gtk_host.h"
#include "host/app_page.h"
#include "host/app_paths.h"
#include "host/command_bridge.h"
#include "host/gtk/gobject_ptr.h"
#include "host/host_resources.h"
#include "host/navigation.h"
#include "host/plugin_operations.h"
#include "lib/log.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <unistd.h>

namespace fenk {

using nlohmann::json;

namespace {

constexpr char const* log_target = "fenk_desktop_lib::host";
constexpr char const* reply_kind_header = "X-Fenk-Reply";
// A JSON answer with bytes after it: the length of its JSON text, and the member the bytes go under.
constexpr char const* json_length_header = "X-Fenk-Json-Length";
constexpr char const* bytes_member_header = "X-Fenk-Bytes-Member";
// The page's quit key: F24, which no one types; its code (evdev's F24 plus 8) gives the page "F24" as its `code`.
constexpr guint quit_keyval = GDK_KEY_F24;
constexpr guint16 quit_keycode = 202;
// A key sent just before it, which no one types either and the page lets pass. WebKitGTK hands a key the page left
// unhandled back to GTK and lets the next key press go past the page, taking it for that key's second round; when
// the key could not come back to the web view (a menu held the keyboard, as File → Quit's does while it is open),
// the next press is let past all the same. This one takes that place, so the quit key always reaches the page.
constexpr guint quit_primer_keyval = GDK_KEY_F22;
constexpr guint16 quit_primer_keycode = 200;
constexpr char const* finishing_saves_title = " — Finishing saves…";
// The marker behind the keys typed before a click or a menu command: F23, which no one types either.
constexpr guint typed_keys_marker_keyval = GDK_KEY_F23;
constexpr guint16 typed_keys_marker_keycode = 201;
constexpr std::string_view typed_keys_marker_queued_event = "typed-keys:marker-queued";
// How long a quit waits for the page to take its key before it looks again, and at most while the page still answers
// the web view: the keys before it and a busy machine may hold it back a while.
constexpr guint quit_key_wait_ms = 5000;
constexpr gint64 quit_key_longest_wait_us = 20'000'000;

// Whether WebKit would composite the page on a GPU: it reaches one through a DRM render node. Without one it
// composites through software GL, where each frame takes every core for a moment and a screen shown again keeps
// them busy for seconds, so the page's own thread falls behind the keys typed meanwhile; drawing the page without
// compositing costs a fraction of that there.
bool has_render_node(std::filesystem::path const& devices)
{
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(devices, error))
        if (entry.path().filename().string().starts_with("renderD"))
            return true;
    return false;
}

std::string percent_decode(std::string_view text)
{
    GCharPtr decoded { g_uri_unescape_string(std::string(text).c_str(), nullptr) };
    return decoded ? std::string(decoded.get()) : std::string();
}

void add_bridge_headers(SoupMessageHeaders* headers)
{
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(app_origin).c_str());
    soup_message_headers_append(headers, "Access-Control-Expose-Headers",
        (std::string(reply_kind_header) + ", " + json_length_header + ", " + bytes_member_header).c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
}

void finish_with_bytes(WebKitURISchemeRequest* request, int status, std::string const& content_type, std::string bytes,
    SoupMessageHeaders* headers)
{
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GObjectPtr<GInputStream> stream { g_memory_input_stream_new_from_bytes(data) };
    g_bytes_unref(data);
    GObjectPtr<WebKitURISchemeResponse> response { webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(bytes.size())) };
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // Takes the headers.
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Main thread only.
void finish_command(WebKitURISchemeRequest* request, CommandReply reply)
{
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    add_bridge_headers(headers);
    std::visit(
        [&](auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, json> || std::is_same_v<T, nlohmann::ordered_json>) {
                soup_message_headers_append(headers, reply_kind_header, "json");
                finish_with_bytes(request, 200, "application/json",
                    value.dump(-1, ' ', false, json::error_handler_t::replace), headers);
            } else if constexpr (std::is_same_v<T, JsonWithBytes>) {
                auto body = value.json.dump(-1, ' ', false, json::error_handler_t::replace);
                soup_message_headers_append(headers, reply_kind_header, "json+bytes");
                soup_message_headers_append(headers, json_length_header, std::to_string(body.size()).c_str());
                soup_message_headers_append(headers, bytes_member_header, value.member.c_str());
                body += value.bytes;
                finish_with_bytes(request, 200, "application/octet-stream", std::move(body), headers);
            } else if constexpr (std::is_same_v<T, RawBytes>) {
                soup_message_headers_append(headers, reply_kind_header, "raw");
                finish_with_bytes(request, 200, "application/octet-stream",
                    std::string(value.bytes.begin(), value.bytes.end()), headers);
            } else {
                soup_message_headers_append(headers, reply_kind_header, "error");
                finish_with_bytes(request, 400, "text/plain; charset=utf-8", value.text, headers);
            }
        },
        reply);
}

void post_job(std::function<void()> job)
{
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(job)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The one answer of a bridge call. Whoever holds it last without answering makes it answer with an error, so a
// call the dispatcher drops never leaves the page waiting.
class PendingReply {
public:
    explicit PendingReply(WebKitURISchemeRequest* request)
        : m_request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)))
    {
    }
    PendingReply(PendingReply const&) = delete;
    PendingReply& operator=(PendingReply const&) = delete;
    ~PendingReply()
    {
        if (!m_answered.exchange(true))
            send(Error { "command ended without an answer" });
    }
    void answer(CommandReply reply)
    {
        if (m_answered.exchange(true))
            return;
        send(std::move(reply));
    }

private:
    void send(CommandReply reply)
    {
        auto* request = m_request;
        post_job([request, reply = std::move(reply)]() mutable {
            finish_command(request, std::move(reply));
            g_object_unref(request);
        });
    }
    WebKitURISchemeRequest* m_request;
    std::atomic<bool> m_answered = false;
};

Result<std::string> read_body(WebKitURISchemeRequest* request)
{
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (!body)
        return std::string();
    GObjectPtr<GInputStream> owned { body };
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        GError* error = nullptr;
        gssize const count = g_input_stream_read(body, buffer, sizeof buffer, nullptr, &error);
        if (count < 0) {
            std::string text = error ? error->message : "unknown error";
            g_clear_error(&error);
            return Error { "cannot read the command's arguments: " + text };
        }
        if (count == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

}

Result<std::unique_ptr<Host>> create_host(AppContext context, int argc, char** argv)
{
    auto host = GtkHost::create(std::move(context), argc, argv);
    if (!host)
        return host.error();
    return std::unique_ptr<Host>(std::move(host.value()));
}

Result<std::unique_ptr<GtkHost>> GtkHost::create(AppContext context, int argc, char** argv)
{
    auto const& identifier = context.config.identifier;
    auto folder = runtime_folder(identifier);
    if (!folder)
        return folder.error();
    auto instance = SingleInstance::acquire(folder.value(), identifier);
    if (!instance)
        return instance.error();
    if (!instance->has_value()) {
        log_info(log_target, "[host] another instance is running; it was brought to the front");
        // Nothing of this process is worth tearing down: end at once, as the running instance does the work.
        std::fflush(nullptr);
        std::_Exit(0);
    }

    std::vector<std::string> arguments(argv, argv + argc);
    bool const automation_asked
        = std::find(arguments.begin() + (argc > 0 ? 1 : 0), arguments.end(), "--automation") != arguments.end();
    char const* inspector = std::getenv("WEBKIT_INSPECTOR_SERVER");
    bool const automation = automation_asked && inspector && *inspector;

    if (!gtk_init_check(&argc, &argv))
        return Error { "cannot open the display" };
    // Files picked in Fenk's dialogs stay out of the desktop's list of recently used files, which Fenk's erase
    // could not take them back out of.
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);

    auto resolved = resolve_app_paths(identifier);
    if (!resolved)
        return resolved.error();
    auto& paths = resolved.value();
    if (char const* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS))
        paths.documents_dir = documents;
    start_logging(paths);
    std::unique_ptr<GtkHost> host(new GtkHost(
        std::move(context), std::move(paths), std::move(instance).value(), std::move(arguments), automation));
    host->create_window();
    return host;
}

GtkHost::GtkHost(AppContext context, AppPaths paths, std::optional<SingleInstance> instance,
    std::vector<std::string> arguments, bool automation)
    : m_context(std::move(context))
    , m_assets(m_context.assets, m_context.assets_blob)
    , m_paths(std::move(paths))
    , m_instance(std::move(instance))
    , m_arguments(std::move(arguments))
    , m_automation(automation)
    , m_dialogs([this] { return m_window ? GTK_WINDOW(m_window) : nullptr; })
    , m_drop_target([this](std::vector<std::filesystem::path> paths, DropPosition position) {
        deliver_drop(std::move(paths), position);
    })
{
    if (m_instance) {
        m_instance_watch = g_unix_fd_add(
            m_instance->listen_fd(), G_IO_IN,
            [](int, GIOCondition, gpointer self) -> gboolean {
                auto* host = static_cast<GtkHost*>(self);
                if (host->m_instance->accept_knock())
                    host->focus_main_window();
                return G_SOURCE_CONTINUE;
            },
            this);
    }
    // A terminated program still runs its exit path, so the engine is stopped too.
    auto const on_signal = [](gpointer self) -> gboolean {
        static_cast<GtkHost*>(self)->request_exit(0);
        return G_SOURCE_CONTINUE;
    };
    m_signal_watches[0] = g_unix_signal_add(SIGTERM, on_signal, this);
    m_signal_watches[1] = g_unix_signal_add(SIGINT, on_signal, this);
}

GtkHost::~GtkHost()
{
    teardown();
    if (m_instance_watch)
        g_source_remove(m_instance_watch);
    for (auto watch : m_signal_watches)
        if (watch)
            g_source_remove(watch);
}

void GtkHost::create_window()
{
    auto const* settings = m_context.config.window("main");
    static WindowSettings const fallback { .label = "main", .url = "index.html", .title = "Fenk" };
    if (!settings)
        settings = &fallback;

    auto* manager = webkit_website_data_manager_new("base-data-directory", (m_paths.data_dir / "webview").c_str(),
        "base-cache-directory", (m_paths.data_dir / "webview-cache").c_str(), nullptr);
    m_web_context.reset(webkit_web_context_new_with_website_data_manager(manager));
    g_object_unref(manager);
    webkit_web_context_register_uri_scheme(
        m_web_context.get(), std::string(app_scheme).c_str(), on_asset_request, this, nullptr);
    webkit_web_context_register_uri_scheme(m_web_context.get(), "ipc", on_command_request, this, nullptr);
    auto* security = webkit_web_context_get_security_manager(m_web_context.get());
    for (char const* scheme : { "fenk-app", "ipc" }) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    if (m_automation) {
        webkit_web_context_set_automation_allowed(m_web_context.get(), TRUE);
        g_signal_connect(m_web_context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }

    m_content_manager.reset(webkit_user_content_manager_new());
    auto* script = webkit_user_script_new(std::string(host_bridge_script()).c_str(),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_content_manager.get(), script);
    webkit_user_script_unref(script);

    m_settings.reset(webkit_settings_new());
    webkit_settings_set_enable_javascript(m_settings.get(), !settings->javascript_disabled);
    webkit_settings_set_javascript_can_access_clipboard(m_settings.get(), TRUE);
    webkit_settings_set_enable_developer_extras(m_settings.get(), std::getenv("FENK_DEVTOOLS") != nullptr);
    webkit_settings_set_enable_back_forward_navigation_gestures(m_settings.get(), FALSE);
    // FENK_COMPOSITING=always keeps compositing without a GPU all the same (WebKitWebDriver takes its screenshots
    // only from a composited page).
    char const* compositing = std::getenv("FENK_COMPOSITING");
    bool const always_composite = compositing && std::string_view(compositing) == "always";
    if (!always_composite && !has_render_node("/dev/dri"))
        webkit_settings_set_hardware_acceleration_policy(m_settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // WebKitGTK has no zoom keys of its own, so zoomHotkeysEnabled = false needs nothing here.

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    m_title = settings->title;
    gtk_window_set_title(GTK_WINDOW(m_window), m_title.c_str());
    gtk_window_set_default_size(
        GTK_WINDOW(m_window), static_cast<int>(settings->width), static_cast<int>(settings->height));
    gtk_window_set_resizable(GTK_WINDOW(m_window), settings->resizable);
    gtk_window_set_decorated(GTK_WINDOW(m_window), settings->decorations);
    gtk_window_set_deletable(GTK_WINDOW(m_window), settings->closable);
    gtk_window_set_keep_above(GTK_WINDOW(m_window), settings->always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(m_window), settings->skip_taskbar);
    gtk_window_set_accept_focus(GTK_WINDOW(m_window), settings->focusable);
    if (settings->center)
        gtk_window_set_position(GTK_WINDOW(m_window), GTK_WIN_POS_CENTER);
    if (settings->background_color) {
        auto const& c = *settings->background_color;
        // The window's colour shows until the page paints; the menu bar keeps the theme's, so its text stays legible.
        GObjectPtr<GtkCssProvider> css { gtk_css_provider_new() };
        char rule[256];
        std::snprintf(rule, sizeof rule,
            "window.fenk-main { background-color: rgba(%d,%d,%d,%.3f); } window.fenk-main menubar { background-color: "
            "@theme_bg_color; }",
            c.red, c.green, c.blue, c.alpha / 255.0);
        gtk_css_provider_load_from_data(css.get(), rule, -1, nullptr);
        gtk_style_context_add_class(gtk_widget_get_style_context(m_window), "fenk-main");
        gtk_style_context_add_provider_for_screen(
            gtk_widget_get_screen(m_window), GTK_STYLE_PROVIDER(css.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    auto const* icon = m_context.default_window_icon;
    GObjectPtr<GdkPixbuf> pixbuf { gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
        WindowIcon::width, WindowIcon::height, WindowIcon::width * 4, nullptr, nullptr) };
    gtk_window_set_icon(GTK_WINDOW(m_window), pixbuf.get());

    m_accelerators.reset(gtk_accel_group_new());
    gtk_window_add_accel_group(GTK_WINDOW(m_window), m_accelerators.get());
    m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(m_window), m_box);
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_window_destroy), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_window_delete), this);
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(on_window_key_press), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_window_state), this);

    if (!m_automation)
        create_web_view();
    if (settings->maximized)
        gtk_window_maximize(GTK_WINDOW(m_window));
    if (settings->fullscreen)
        gtk_window_fullscreen(GTK_WINDOW(m_window));
}

WebKitWebView* GtkHost::create_web_view()
{
    auto const* settings = m_context.config.window("main");
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_web_context.get(),
        "user-content-manager", m_content_manager.get(), "settings", m_settings.get(), "is-controlled-by-automation",
        m_automation ? TRUE : FALSE, nullptr));
    if (settings && settings->background_color) {
        auto const& c = *settings->background_color;
        GdkRGBA const color { c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0 };
        webkit_web_view_set_background_color(m_view, &color);
    }
    if (settings && settings->min_width && settings->min_height)
        gtk_widget_set_size_request(
            GTK_WIDGET(m_view), static_cast<int>(*settings->min_width), static_cast<int>(*settings->min_height));
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_view, "button-press-event", G_CALLBACK(on_view_button_press), this);
    g_signal_connect(m_view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(m_view, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(m_view, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
            // A crashed page would stay blank: load it afresh. A termination we asked for is not a crash.
            if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
                return;
            log_error(log_target,
                reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "[host] the page ran out of memory; reloading"
                                                                   : "[host] the page crashed; reloading");
            webkit_web_view_reload(view);
        }),
        this);
    if (!settings || settings->drag_drop_enabled)
        m_drop_target.attach(GTK_WIDGET(m_view));
    g_signal_connect_swapped(m_view, "destroy", G_CALLBACK(+[](GtkHost* host) { host->m_view = nullptr; }), this);
    gtk_box_pack_end(GTK_BOX(m_box), GTK_WIDGET(m_view), TRUE, TRUE, 0);
    gtk_widget_show(GTK_WIDGET(m_view));
    gtk_widget_grab_focus(GTK_WIDGET(m_view));
    std::string const page = std::string(app_origin) + "/" + (settings ? settings->url : std::string("index.html"));
    webkit_web_view_load_uri(m_view, page.c_str());
    return m_view;
}

int GtkHost::run()
{
    post_job([this] {
        m_loop_running = true;
        if (on_ready)
            on_ready();
        if (m_window) {
            // The configured size is the page's; the menu bar set up by on_ready comes on top of it.
            if (auto const* settings = m_context.config.window("main"); settings && m_menu_bar) {
                int menu_height = 0;
                gtk_widget_get_preferred_height(m_menu_bar, nullptr, &menu_height);
                gtk_window_set_default_size(GTK_WINDOW(m_window), static_cast<int>(settings->width),
                    static_cast<int>(settings->height) + menu_height);
            }
            gtk_widget_show_all(m_window);
            gtk_window_present(GTK_WINDOW(m_window));
        }
        if (m_exit_requested)
            gtk_main_quit();
    });
    log_info(log_target, "[host] event loop running");
    gtk_main();
    m_loop_running = false;
    log_info(log_target, "[host] event loop ended");
    if (on_exit)
        on_exit();
    teardown();
    if (m_restart_requested) {
        log_info(log_target, "[host] restarting");
        std::vector<char*> argv;
        for (auto& argument : m_arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The new program opens its own lock, socket and log: nothing of this one may pass, including what GTK and
        // WebKit opened without close-on-exec.
        ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
        ::execv("/proc/self/exe", argv.data());
        log_error(log_target, std::string("[host] cannot restart: ") + std::strerror(errno));
        return 1;
    }
    return m_exit_code;
}

void GtkHost::teardown()
{
    if (m_quit_key_wait) {
        g_source_remove(m_quit_key_wait);
        m_quit_key_wait = 0;
    }
    if (m_view) {
        g_signal_handlers_disconnect_by_data(m_view, this);
        m_drop_target.detach(GTK_WIDGET(m_view));
    }
    if (m_window) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(m_window);
        m_window = nullptr;
        m_view = nullptr;
        m_menu_bar = nullptr;
        m_box = nullptr;
    }
    if (m_web_context)
        g_signal_handlers_disconnect_by_data(m_web_context.get(), this);
    m_web_context.reset();
    m_content_manager.reset();
    m_settings.reset();
    m_accelerators.reset();
}

void GtkHost::post_to_main(std::function<void()> job) { post_job(std::move(job)); }

void GtkHost::request_exit(int code)
{
    post_job([this, code] {
        if (m_exit_requested)
            return;
        m_exit_requested = true;
        m_exit_code = code;
        if (m_loop_running)
            gtk_main_quit();
    });
}

bool GtkHost::page_took_quit()
{
    if (m_exit_requested || !m_view)
        return false;
    // Even a page that seems hung gets the key: under load it may only be slow with the keys before it.
    if (on_quit_key && on_quit_key() && send_quit_key()) {
        m_quit_key_sent_at = g_get_monotonic_time();
        set_finishing_saves(true);
        wait_for_quit_key();
        return true;
    }
    return page_asked_to_quit();
}

void GtkHost::wait_for_quit_key()
{
    if (m_quit_key_wait)
        g_source_remove(m_quit_key_wait);
    m_quit_key_wait = g_timeout_add(
        quit_key_wait_ms,
        [](gpointer self) -> gboolean {
            auto* host = static_cast<GtkHost*>(self);
            host->m_quit_key_wait = 0;
            host->quit_key_wait_over();
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkHost::quit_key_wait_over()
{
    if (!on_quit_key_missed || !on_quit_key_missed())
        return watch_quitting_page(); // The page took the quit.
    // A page still handling the keys typed before the quit answers the web view in time: it is slow, not hung. It
    // gets the key again, behind whatever it has not handled yet; the first to reach it carries the quit.
    bool const answering = m_view && webkit_web_view_get_is_web_process_responsive(m_view);
    if (answering && g_get_monotonic_time() - m_quit_key_sent_at < quit_key_longest_wait_us && on_quit_key()) {
        send_quit_key();
        wait_for_quit_key();
        return;
    }
    log_warn(log_target, "[host] the page did not take its quit key; quitting without it");
    quit_without_key();
}

bool GtkHost::page_asked_to_quit()
{
    set_finishing_saves(false);
    // A hung page could never answer the question: then it is not asked.
    return on_quit_request && !m_exit_requested && m_view && webkit_web_view_get_is_web_process_responsive(m_view)
        && on_quit_request();
}

bool GtkHost::send_quit_key()
{
    return send_page_key(quit_primer_keyval, quit_primer_keycode) && send_page_key(quit_keyval, quit_keycode);
}

bool GtkHost::send_page_key(guint keyval, guint16 keycode)
{
    GdkWindow* target = m_view ? gtk_widget_get_window(GTK_WIDGET(m_view)) : nullptr;
    if (!target)
        return false;
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(target)));
    // The web view handles keys one at a time, in the order it got them: this one comes after every key typed
    // before it, whereas a script sent to the page now would run before those still waiting.
    for (auto type : { GDK_KEY_PRESS, GDK_KEY_RELEASE }) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(target));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.hardware_keycode = keycode;
        event->key.string = g_strdup("");
        if (keyboard)
            gdk_event_set_device(event, keyboard);
        gtk_widget_event(GTK_WIDGET(m_view), event);
        gdk_event_free(event);
    }
    return true;
}

void GtkHost::quit_key_missed()
{
    if (m_quit_key_wait) {
        g_source_remove(m_quit_key_wait);
        m_quit_key_wait = 0;
    }
    if (on_quit_key_missed && on_quit_key_missed())
        quit_without_key();
}

void GtkHost::quit_without_key()
{
    if (!page_asked_to_quit())
        request_exit(0);
}

void GtkHost::watch_quitting_page()
{
    // The page took the quit a while ago and is finishing its saves or asking; one that hung since would keep the
    // window for ever, so it must still answer.
    if (!m_view)
        return;
    auto answered = std::make_shared<bool>(false);
    webkit_web_view_evaluate_javascript(
        m_view, "0", 1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<bool>> answered(static_cast<std::shared_ptr<bool>*>(data));
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
                g_object_unref(value);
            **answered = true;
        },
        new std::shared_ptr<bool>(answered));
    m_quit_key_wait = g_timeout_add(
        quit_key_wait_ms,
        [](gpointer data) -> gboolean {
            auto* host = static_cast<GtkHost*>(data);
            host->m_quit_key_wait = 0;
            if (!*host->m_quitting_page_answered) {
                log_warn(log_target, "[host] the page stopped answering while quitting; quitting without it");
                host->request_exit(0);
            }
            return G_SOURCE_REMOVE;
        },
        this);
    m_quitting_page_answered = std::move(answered);
}

void GtkHost::request_quit()
{
    if (!page_took_quit())
        request_exit(0);
}

void GtkHost::request_restart()
{
    post_job([this] { m_restart_requested = true; });
    request_exit(0);
}

void GtkHost::clear_web_data(std::function<void(Result<void>)> done)
{
    if (!m_web_context) {
        done({});
        return;
    }
    auto* manager = webkit_web_context_get_website_data_manager(m_web_context.get());
    webkit_website_data_manager_clear(
        manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(Result<void>)>> done(
                static_cast<std::function<void(Result<void>)>*>(data));
            GError* error = nullptr;
            if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)) {
                (*done)({});
                return;
            }
            std::string text = error ? error->message : "unknown error";
            g_clear_error(&error);
            log_error(log_target, "[host] cannot remove the web view's data: " + text);
            (*done)(Error { "cannot remove the web view's data: " + text });
        },
        new std::function<void(Result<void>)>(std::move(done)));
}

void GtkHost::set_finishing_saves(bool finishing)
{
    post_job([this, finishing] {
        if (m_window)
            gtk_window_set_title(GTK_WINDOW(m_window), (finishing ? m_title + finishing_saves_title : m_title).c_str());
    });
}

void GtkHost::focus_main_window()
{
    if (!m_window)
        return;
    gtk_window_deiconify(GTK_WINDOW(m_window));
    gtk_widget_show(m_window);
    gtk_window_present_with_time(GTK_WINDOW(m_window), GDK_CURRENT_TIME);
}

namespace {

std::string dispatch_script(std::string_view event, json const& payload)
{
    return "window.__FENK_HOST_DISPATCH__ && window.__FENK_HOST_DISPATCH__(" + json(event).dump() + ","
        + payload.dump(-1, ' ', true, json::error_handler_t::replace) + ")";
}

} // namespace

void GtkHost::emit(std::string_view event, json const& payload)
{
    post_job([this, script = dispatch_script(event, payload)]() mutable { evaluate_in_page(std::move(script)); });
}

void GtkHost::emit_to(std::string_view window_label, std::string_view event, json const& payload)
{
    if (window_label == "main") // The only window.
        emit(event, payload);
}

void GtkHost::evaluate_in_page(std::string script)
{
    if (!m_view)
        return; // Fire-and-forget: an event without a page is dropped.
    webkit_web_view_evaluate_javascript(
        m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkHost::on_asset_request(WebKitURISchemeRequest* request, gpointer self)
{
    static_cast<GtkHost*>(self)->serve_asset(request);
}

void GtkHost::serve_asset(WebKitURISchemeRequest* request)
{
    std::string_view const uri = webkit_uri_scheme_request_get_uri(request);
    if (!is_app_page(uri)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto const served = m_assets.serve(percent_decode(webkit_uri_scheme_request_get_path(request)));
    if (!served) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().text.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    if (served->content_type.starts_with("text/html")) {
        std::vector<std::string> sources = m_context.global_script_hashes;
        if (auto const page = m_context.config.page_script_hashes.find(served->path);
            page != m_context.config.page_script_hashes.end())
            sources.insert(sources.end(), page->second.begin(), page->second.end());
        soup_message_headers_append(
            headers, "Content-Security-Policy", page_policy(m_context.config.app_csp, sources).c_str());
        soup_message_headers_append(headers, "Cache-Control", "no-cache");
    }
    finish_with_bytes(request, 200, served->content_type, std::move(served.value().bytes), headers);
}

void GtkHost::on_command_request(WebKitURISchemeRequest* request, gpointer self)
{
    static_cast<GtkHost*>(self)->serve_command(request);
}

void GtkHost::serve_command(WebKitURISchemeRequest* request)
{
    auto pending = std::make_shared<PendingReply>(request);
    std::string const name = percent_decode(std::string_view(webkit_uri_scheme_request_get_path(request)).substr(1));

    // Only "main" has a label; the origin comes from the request, the page from the calling view.
    WebKitWebView* caller_view = webkit_uri_scheme_request_get_web_view(request);
    BridgeCaller caller { .window_label = caller_view && caller_view == m_view ? "main" : "" };
    if (auto* headers = webkit_uri_scheme_request_get_http_headers(request))
        if (char const* origin = soup_message_headers_get_one(headers, "Origin"))
            caller.origin = origin;
    if (char const* page = caller_view ? webkit_web_view_get_uri(caller_view) : nullptr)
        caller.page = page;

    auto route
        = admit_command(webkit_uri_scheme_request_get_http_method(request), name, caller, m_context.config.permissions);
    if (!route)
        return pending->answer(route.error());
    auto body = read_body(request);
    if (!body)
        return pending->answer(body.error());
    auto arguments = decode_arguments(name, webkit_uri_scheme_request_get_uri(request), body.value());
    if (!arguments)
        return pending->answer(arguments.error());

    if (route.value() == CommandRoute::Plugin) {
        // Later, not inside WebKit's callback: a dialog runs a loop of its own.
        post_job([this, name, pending, arguments = std::move(arguments.value())] {
            json const* args = std::get_if<json>(&arguments);
            pending->answer(run_plugin_operation(*this, m_context.config, name, args ? *args : json::object()));
        });
        return;
    }
    if (!on_command)
        return pending->answer(Error { "Command " + name + " not found" });
    on_command(Invocation {
        .command = name,
        .arguments = std::move(arguments.value()),
        .window_label = std::string(caller.window_label),
        .reply = [pending](CommandReply reply) { pending->answer(std::move(reply)); },
    });
}

gboolean GtkHost::on_decide_policy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self)
{
    return static_cast<GtkHost*>(self)->decide_navigation(decision, type);
}

bool GtkHost::decide_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return false;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string const uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    Navigation const navigation {
        .uri = uri,
        .new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
        .asked_by_user = webkit_navigation_action_is_user_gesture(action)
            || webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
    };
    switch (fenk::decide_navigation(navigation, m_context.config.permissions)) {
    case NavigationOutcome::Load:
        webkit_policy_decision_use(decision);
        return true;
    case NavigationOutcome::OpenInBrowser:
        if (auto opened = m_opener.open_url(uri); !opened)
            log_error(log_target, "[host] failed to open " + uri + ": " + opened.error().text);
        break;
    case NavigationOutcome::Ignore:
        break;
    case NavigationOutcome::Block:
        log_warn(log_target, "[host] blocked a navigation to " + uri);
        break;
    }
    webkit_policy_decision_ignore(decision);
    return true;
}

GtkWidget* GtkHost::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    return nullptr; // One window only; web addresses went to the browser in decide-policy.
}

void GtkHost::on_view_close(WebKitWebView*, gpointer self)
{
    auto* host = static_cast<GtkHost*>(self);
    if (host->m_window)
        gtk_widget_destroy(host->m_window);
}

void GtkHost::on_window_destroy(GtkWidget*, gpointer self)
{
    auto* host = static_cast<GtkHost*>(self);
    host->m_window = nullptr;
    host->m_view = nullptr;
    host->m_menu_bar = nullptr;
    host->m_box = nullptr;
    if (host->m_loop_running && !host->m_exit_requested) {
        host->m_exit_requested = true;
        gtk_main_quit();
    }
}

gboolean GtkHost::on_window_delete(GtkWidget*, GdkEvent*, gpointer self)
{
    // Not taken: the window goes at once, and with it the loop.
    return static_cast<GtkHost*>(self)->page_took_quit();
}

gboolean GtkHost::on_view_button_press(GtkWidget*, GdkEventButton* event, gpointer self)
{
    // A click reaches the page ahead of keys typed before it that still wait in the web view's queue; the marker
    // key queued behind them now tells the page when they have all been handled, before any key typed after.
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY)
        static_cast<GtkHost*>(self)->send_typed_keys_marker();
    return FALSE;
}

void GtkHost::send_typed_keys_marker()
{
    // Said at once, so the page hears of it ahead of the press or command, whatever the load: it then knows which
    // markers it waits for, where guessing from the time since the last key failed on a busy machine. The script
    // goes out now, before the web view forwards the press.
    evaluate_in_page(dispatch_script(typed_keys_marker_queued_event, json::object()));
    send_page_key(typed_keys_marker_keyval, typed_keys_marker_keycode);
}

gboolean GtkHost::on_window_key_press(GtkWidget*, GdkEventKey* event, gpointer self)
{
    // The web view hands back the keys its page did not take: the quit key comes back when no page listened for it.
    if (!event->send_event || event->keyval != quit_keyval || event->hardware_keycode != quit_keycode)
        return FALSE;
    static_cast<GtkHost*>(self)->quit_key_missed();
    return TRUE;
}

gboolean GtkHost::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self)
{
    static_cast<GtkHost*>(self)->m_fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    return FALSE;
}

void GtkHost::deliver_drop(std::vector<std::filesystem::path> paths, DropPosition position)
{
    json list = json::array();
    for (auto const& path : paths)
        list.push_back(path.string());
    if (on_drop)
        on_drop(std::move(paths));
    emit("fenk:drop", { { "paths", list }, { "position", { { "x", position.x }, { "y", position.y } } } });
}

void GtkHost::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self)
{
    auto* host = static_cast<GtkHost*>(self);
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, host->m_context.config.product_name.c_str());
    auto const& version = host->m_context.package.version;
    webkit_application_info_set_version(info, version.major, version.minor, version.patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
}

WebKitWebView* GtkHost::on_automation_create_web_view(WebKitAutomationSession*, gpointer self)
{
    auto* host = static_cast<GtkHost*>(self);
    if (host->m_view)
        return host->m_view;
    if (!host->m_window)
        return nullptr;
    auto* view = host->create_web_view();
    gtk_widget_show_all(host->m_window);
    return view;
}

}
