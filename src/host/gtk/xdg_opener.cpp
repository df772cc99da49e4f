#include "host/gtk/xdg_opener.h"
#include "base/child_process.h"
#include "host/gtk/gobject_ptr.h"
#include <cstdlib>
#include <gio/gio.h>
#include <thread>

namespace fenk {

namespace {

// xdg-open usually hands over and ends at once; when it runs the handler itself, it is left to run.
Result<void> xdg_open(std::string const& target)
{
    char const* path_value = std::getenv("PATH");
    auto program = find_program("xdg-open", path_value ? path_value : "/usr/local/bin:/usr/bin:/bin");
    if (!program)
        return Error { "xdg-open is not installed" };
    auto child = ChildProcess::spawn({
        .program = *program,
        .arguments = { target },
        .stdout_mode = OutputMode::Null,
        .stderr_mode = OutputMode::Null,
    });
    if (!child)
        return child.error();
    auto status = child->wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    if (!status) {
        std::thread([running = std::move(child).value()]() mutable { running.wait(); }).detach();
        return {};
    }
    if (!status->success())
        return Error { "xdg-open exited with status " + std::to_string(status->code.value_or(-1)) };
    return {};
}

}

Result<void> XdgOpener::open_url(std::string const& url) { return xdg_open(url); }

Result<void> XdgOpener::reveal_item(std::filesystem::path const& path)
{
    std::error_code error;
    auto const absolute = std::filesystem::absolute(path, error);
    if (error || !std::filesystem::exists(absolute, error))
        return Error { "file not found" };
    GError* failure = nullptr;
    GObjectPtr<GDBusConnection> bus { g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure) };
    if (bus) {
        GCharPtr uri { g_filename_to_uri(absolute.c_str(), nullptr, nullptr) };
        char const* uris[] = { uri.get(), nullptr };
        GVariant* reply = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1",
            "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
            g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &failure);
        if (reply) {
            g_variant_unref(reply);
            return {};
        }
    }
    g_clear_error(&failure);
    // No file manager service: open the containing folder instead.
    return xdg_open(
        std::filesystem::is_directory(absolute, error) ? absolute.string() : absolute.parent_path().string());
}

Result<void> XdgOpener::open_path(std::filesystem::path const& path)
{
    std::error_code error;
    auto const absolute = std::filesystem::absolute(path, error);
    if (error)
        return Error { "file not found" };
    return xdg_open(absolute.string()); // Absolute, so it can never read as an option.
}

}
