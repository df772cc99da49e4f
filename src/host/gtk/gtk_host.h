#pragma once
// The host over GTK 3 + WebKitGTK 4.1: the window "main" with its menu bar and one web view showing the stored
// renderer from fenk-app://localhost, the command bridge on the ipc scheme, events into the page, drops, the
// navigation policy, single instance, dialogs, the opener, and exit or restart. What the bridge admits and where
// the page may go are decided in host/command_bridge.h and host/navigation.h; this class only carries them out.
//
// Use, on the main thread (the shell itself goes through create_host in host/host.h):
//     auto host = GtkHost::create(std::move(context), argc, argv);   // a second launch ends inside, status 0
//     host->on_command = …; host->on_ready = …;                      // before run()
//     return host->run();
#include "config/app_config.h"
#include "host/asset_table.h"
#include "host/gtk/gobject_ptr.h"
#include "host/gtk/gtk_dialogs.h"
#include "host/gtk/gtk_drop.h"
#include "host/gtk/xdg_opener.h"
#include "host/host.h"
#include "host/single_instance.h"
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <webkit2/webkit2.h>

namespace fenk {

class GtkHost final : public Host {
public:
    // When another instance runs, tells it to come to the front and ends this process with status 0. Otherwise
    // initialises GTK, starts logging (standard output and "fenk.log" in the log folder) and creates the window
    // "main", shown when run() starts. "--automation" enables WebDriver control, only when WEBKIT_INSPECTOR_SERVER
    // is set (the driver sets it), so a hand-started program never waits for a driver.
    static Result<std::unique_ptr<GtkHost>> create(AppContext context, int argc, char** argv);
    ~GtkHost() override;

    void focus_main_window(); // Main thread. Unminimise, show, raise and focus "main".

    // Host. After the loop, a requested restart re-executes this program with the same arguments and does not return.
    int run() override;
    Result<void> set_menu(MenuBar const&) override;
    void emit(std::string_view event, nlohmann::json const& payload) override;
    void emit_to(std::string_view window_label, std::string_view event, nlohmann::json const& payload) override;
    void post_to_main(std::function<void()> job) override;
    Dialogs& dialogs() override { return m_dialogs; }
    Opener& opener() override { return m_opener; }
    AppPaths const& paths() const override { return m_paths; }
    void request_exit(int code) override;
    void request_restart() override;
    void clear_web_data(std::function<void(Result<void>)> done) override;
    void set_finishing_saves(bool finishing) override;

    bool automation() const override { return m_automation; }

private:
    GtkHost(AppContext, AppPaths, std::optional<SingleInstance>, std::vector<std::string> arguments, bool automation);

    void create_window();
    WebKitWebView* create_web_view();
    void teardown();
    void evaluate_in_page(std::string script);
    void deliver_drop(std::vector<std::filesystem::path>, DropPosition);

    void serve_asset(WebKitURISchemeRequest*);
    void serve_command(WebKitURISchemeRequest*);
    bool decide_navigation(WebKitPolicyDecision*, WebKitPolicyDecisionType);
    void run_standard_item(StandardItem);
    void request_quit(); // Main thread. The Quit item: asked first when the app wants to.
    bool page_took_quit(); // Main thread. Whether the page carries the quit on, by its quit key or its question.
    bool page_asked_to_quit(); // Main thread. Whether the page took the question before quitting.
    bool send_quit_key(); // Main thread. Whether the page's quit key went into the web view's queue of keys.
    bool send_page_key(guint keyval, guint16 keycode); // Main thread. A key of the shell's own, behind typed ones.
    // Main thread. Tells the page when the keys typed before a click or a menu command have been handled.
    void send_typed_keys_marker();
    void wait_for_quit_key(); // Main thread. (Re)starts the wait for the page to take its quit key.
    void quit_key_wait_over(); // Main thread. Waits on for a page that is slow, not hung; else quits without it.
    void quit_key_missed(); // Main thread. The page let its quit key pass.
    void quit_without_key(); // Main thread. Asks the page while it holds unsaved work, or quits.
    void watch_quitting_page(); // Main thread. Quits when the page that took the quit no longer answers.

    static void on_asset_request(WebKitURISchemeRequest*, gpointer self);
    static void on_command_request(WebKitURISchemeRequest*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static void on_view_close(WebKitWebView*, gpointer self);
    static void on_window_destroy(GtkWidget*, gpointer self);
    static gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_window_key_press(GtkWidget*, GdkEventKey*, gpointer self);
    static gboolean on_view_button_press(GtkWidget*, GdkEventButton*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
    static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);

    AppContext m_context;
    AssetTable m_assets;
    AppPaths m_paths;
    std::optional<SingleInstance> m_instance;
    std::vector<std::string> m_arguments;
    bool m_automation;

    GtkDialogs m_dialogs;
    XdgOpener m_opener;
    GtkDropTarget m_drop_target;

    GObjectPtr<WebKitWebContext> m_web_context;
    GObjectPtr<WebKitUserContentManager> m_content_manager;
    GObjectPtr<WebKitSettings> m_settings;
    GtkWidget* m_window = nullptr; // Owned by GTK's list of toplevels; null once destroyed.
    GtkWidget* m_box = nullptr;
    GtkWidget* m_menu_bar = nullptr;
    GObjectPtr<GtkAccelGroup> m_accelerators;
    WebKitWebView* m_view = nullptr; // Owned by the window's box; null once destroyed.
    guint m_instance_watch = 0;
    guint m_quit_key_wait = 0;
    std::string m_title; // The window's own, which it shows again when no quit waits.
    gint64 m_quit_key_sent_at = 0; // monotonic µs
    std::shared_ptr<bool> m_quitting_page_answered;
    guint m_signal_watches[2] = {};
    bool m_fullscreen = false;

    bool m_loop_running = false;
    bool m_exit_requested = false;
    bool m_restart_requested = false;
    int m_exit_code = 0;
};

}
