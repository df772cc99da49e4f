#pragma once
// The one interface the shell calls for everything the platform does: events to the renderer, the main thread,
// dialogs, the opener, the menu bar, folders, the event loop and exit, and what the platform reports back (commands,
// drops, menu choices). gtk/ implements it over GTK 3 + WebKitGTK; fake/ records calls for tests.
#include "base/result.h"
#include "contract/command.h"
#include "host/menu_bar.h"
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk {

struct AppPaths {
    std::filesystem::path data_dir; // $XDG_DATA_HOME/com.fenk.desktop
    std::filesystem::path log_dir; // data_dir/logs
    std::filesystem::path resources_dir; // the folder of shipped resources (beside the executable)
    std::filesystem::path home_dir; // empty when HOME is unset or empty
    std::filesystem::path documents_dir; // the XDG documents folder; empty when unknown
};

struct FileFilter {
    std::string name; // "PDF"
    std::vector<std::string> extensions; // { "pdf" }, matched in any letter case
    std::vector<std::string> mime_types; // { "application/pdf" }, where the platform knows a file's type
};

struct FileDialogOptions {
    std::string title;
    std::vector<FileFilter> filters;
    std::optional<std::filesystem::path> starting_folder;
    std::string default_name; // save dialogs only
};

enum class MessageKind { Info, Warning, Error };

struct MessageDialogOptions {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::Info;
    std::string ok_label = "OK";
    std::string cancel_label = "Cancel";
};

// Native dialogs. Each call may come from any thread: it runs the dialog on the main thread and waits for it.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual std::optional<std::filesystem::path> pick_folder(FileDialogOptions const&) = 0;
    virtual std::optional<std::filesystem::path> pick_file(FileDialogOptions const&) = 0;
    virtual std::vector<std::filesystem::path> pick_files(FileDialogOptions const&) = 0; // empty when cancelled
    virtual std::optional<std::filesystem::path> save_file(FileDialogOptions const&) = 0;
    virtual bool confirm(MessageDialogOptions const&) = 0; // true for OK
    virtual void message(MessageDialogOptions const&) = 0;
};

class Opener {
public:
    virtual ~Opener() = default;
    virtual Result<void> open_url(std::string const& url) = 0; // the system's default handler
    virtual Result<void> reveal_item(std::filesystem::path const& path) = 0; // the file manager, item selected
    virtual Result<void> open_path(std::filesystem::path const& path) = 0;
};

struct AppContext;

class Host {
public:
    virtual ~Host() = default;

    // What the platform reports. Set before run(); each is called on the main thread.
    std::function<void(Invocation)> on_command; // App commands the bridge admitted; unset: "Command <name> not found".
    std::function<void(std::vector<std::filesystem::path>)>
        on_drop; // Then "fenk:drop" {paths, position} goes to the page.
    std::function<void(std::string const& item_id)> on_menu; // Command and link items.
    std::function<void()> on_ready; // Once, when the loop runs and "main" exists, before it is shown.
    std::function<void()> on_exit; // Once, when the loop has ended, before teardown.
    // Quit (Ctrl+Q) and the window's close button first send the page a quit key behind the keys it has not handled
    // yet, when on_quit_key answers that the page listens for one; the page then finishes its saves and quits or
    // asks. The page may let the key pass or not take it in time: then on_quit_key_missed answers whether the quit is
    // still the shell's to carry out, which asks on_quit_request.
    std::function<bool()> on_quit_key;
    std::function<bool()> on_quit_key_missed;
    // So unsaved work can be asked about: true when the page was asked (it quits itself once the user chose), false
    // to quit now. A page that no longer responds, a signal and a web driver closing the window quit without it.
    std::function<bool()> on_quit_request;

    // Runs the event loop until exit; then on_exit and teardown. Answers the exit status.
    virtual int run() = 0;
    virtual Result<void> set_menu(MenuBar const&) = 0; // Main thread. Replaces the window's menu bar.

    // Fire-and-forget events; safe from any thread.
    virtual void emit(std::string_view event, nlohmann::json const& payload) = 0; // every web view
    virtual void emit_to(std::string_view window_label, std::string_view event, nlohmann::json const& payload) = 0;
    virtual void post_to_main(std::function<void()> job) = 0;
    virtual Dialogs& dialogs() = 0;
    virtual Opener& opener() = 0;
    virtual AppPaths const& paths() const = 0;
    // Driven by a web driver (--automation with its server variable set), as the whole-application tests run.
    virtual bool automation() const = 0;
    virtual void request_exit(int code) = 0;
    virtual void request_restart() = 0;
    // Main thread. Removes all the web view keeps on disk for its pages; `done` runs on the main thread after.
    virtual void clear_web_data(std::function<void(Result<void>)> done) = 0;
    // Any thread. Whether the window says that a quit waits for the page to finish its saves: from the moment the
    // quit goes to the page until the page takes it (then the page says so itself) or it is asked.
    virtual void set_finishing_saves(bool finishing) = 0;
};

// The platform's host with the window "main". When another instance runs, tells it to come to the front and ends
// this process with status 0.
Result<std::unique_ptr<Host>> create_host(AppContext, int argc, char** argv);

}
