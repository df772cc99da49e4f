/*
 * Puts GTK 3 dialogs behind the Dialogs interface. Each public method builds its dialog inside a
 * job handed to run_on_main_and_wait. That function runs the job on the thread owning GLib's
 * default main context and blocks the caller until the answer is in. The job writes its result by
 * reference into a local of the calling method. The four file methods share run_file_chooser and
 * differ only in the action and in whether several files may be chosen.
 */
#include "host/gtk/gtk_dialogs.h"
#include "host/gtk/gobject_ptr.h"
#include <future>

namespace fenk {

std::string any_case_pattern(std::string_view extension)
{
    // Without this, "*" would reach the bracket branch and become "*.[*]", a literal star
    // extension.
    if (extension == "*")
        return "*";
    std::string pattern = "*.";
    for (char const c : extension) {
        // Only ASCII letters change case. Other bytes such as digits, dots and non-ASCII bytes are
        // copied as they are, so "7z" gives "*.7[zZ]".
        char const lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower >= 'a' && lower <= 'z')
            pattern += { '[', lower, static_cast<char>(lower - 'a' + 'A'), ']' };
        else if (c == '*' || c == '?' || c == '[' || c == ']')
            pattern += { '[', c, ']' }; // taken as itself
        else
            pattern += c;
    }
    return pattern;
}

void run_on_main_and_wait(std::function<void()> job)
{
    // On the main context's owner thread the job must run directly. Queueing it and then waiting
    // would block the only thread that could run it.
    if (g_main_context_is_owner(g_main_context_default())) {
        job();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    // The job and a pointer to the caller's promise travel together to the idle callback. The
    // promise lives on this stack frame, which stays alive because the caller waits on its future
    // below.
    struct Call {
        std::function<void()> job;
        std::promise<void>* done;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* call = static_cast<Call*>(data);
            call->job();
            call->done->set_value();
            // G_SOURCE_REMOVE makes the source run once, after which GLib calls the destroy
            // function that deletes the Call.
            return G_SOURCE_REMOVE;
        },
        new Call { std::move(job), &done }, [](gpointer data) { delete static_cast<Call*>(data); });
    finished.wait();
}

GtkFileFilter* new_file_filter(FileFilter const& filter)
{
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (auto const& extension : filter.extensions)
        gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension).c_str());
    for (auto const& mime_type : filter.mime_types)
        gtk_file_filter_add_mime_type(gtk_filter, mime_type.c_str());
    return gtk_filter;
}

std::vector<std::filesystem::path> GtkDialogs::run_file_chooser(
    GtkFileChooserAction action, FileDialogOptions const& options, bool multiple)
{
    std::vector<std::filesystem::path> chosen;
    run_on_main_and_wait([&] {
        char const* accept = action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save"
            : action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER       ? "_Select"
                                                                    : "_Open";
        // An empty title is passed as null rather than as an empty string.
        GtkWidget* dialog = gtk_file_chooser_dialog_new(options.title.empty() ? nullptr : options.title.c_str(),
            m_parent(), action, "_Cancel", GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_select_multiple(chooser, multiple);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (options.starting_folder)
            gtk_file_chooser_set_current_folder(chooser, options.starting_folder->c_str());
        if (action == GTK_FILE_CHOOSER_ACTION_SAVE && !options.default_name.empty())
            gtk_file_chooser_set_current_name(chooser, options.default_name.c_str());
        // new_file_filter returns a floating reference. The chooser sinks it, so each filter lives
        // and dies with the dialog.
        for (auto const& filter : options.filters)
            gtk_file_chooser_add_filter(chooser, new_file_filter(filter));
        if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
            // gtk_file_chooser_get_filenames returns newly allocated strings in a new list. Each
            // string is copied into a path and freed, then the list itself is freed.
            GSList* files = gtk_file_chooser_get_filenames(chooser);
            for (GSList* item = files; item; item = item->next) {
                chosen.emplace_back(static_cast<char*>(item->data));
                g_free(item->data);
            }
            g_slist_free(files);
        }
        // The dialog is destroyed whatever the response. After a cancel, chosen stays empty and
        // the single-path callers turn that into nullopt.
        gtk_widget_destroy(dialog);
    });
    return chosen;
}

std::optional<std::filesystem::path> GtkDialogs::pick_folder(FileDialogOptions const& options)
{
    auto chosen = run_file_chooser(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, options, false);
    if (chosen.empty())
        return std::nullopt;
    return chosen.front();
}

std::optional<std::filesystem::path> GtkDialogs::pick_file(FileDialogOptions const& options)
{
    auto chosen = run_file_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, options, false);
    if (chosen.empty())
        return std::nullopt;
    return chosen.front();
}

std::vector<std::filesystem::path> GtkDialogs::pick_files(FileDialogOptions const& options)
{
    return run_file_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, options, true);
}

std::optional<std::filesystem::path> GtkDialogs::save_file(FileDialogOptions const& options)
{
    auto chosen = run_file_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, options, false);
    if (chosen.empty())
        return std::nullopt;
    return chosen.front();
}

namespace {

GtkMessageType message_type(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return GTK_MESSAGE_WARNING;
    case MessageKind::Error:
        return GTK_MESSAGE_ERROR;
    case MessageKind::Info:
        return GTK_MESSAGE_INFO;
    }
    // Reached only for a value outside the listed kinds.
    return GTK_MESSAGE_INFO;
}

}

bool GtkDialogs::confirm(MessageDialogOptions const& options)
{
    bool accepted = false;
    run_on_main_and_wait([&] {
        GtkWidget* dialog = gtk_message_dialog_new(
            m_parent(), GTK_DIALOG_MODAL, message_type(options.kind), GTK_BUTTONS_NONE, "%s", options.message.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), options.cancel_label.c_str(), GTK_RESPONSE_CANCEL,
            options.ok_label.c_str(), GTK_RESPONSE_OK, nullptr);
        // Only the OK button accepts; Cancel, closing the window or any other response gives
        // false.
        accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
        gtk_widget_destroy(dialog);
    });
    return accepted;
}

void GtkDialogs::message(MessageDialogOptions const& options)
{
    run_on_main_and_wait([&] {
        GtkWidget* dialog = gtk_message_dialog_new(
            m_parent(), GTK_DIALOG_MODAL, message_type(options.kind), GTK_BUTTONS_NONE, "%s", options.message.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
        gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.c_str(), GTK_RESPONSE_OK);
        // The response is ignored; the call only waits for the box to be dismissed.
        gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
    });
}

}
