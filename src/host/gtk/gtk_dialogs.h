#pragma once
// Native file choosers and message boxes over GTK 3. Callable from any thread: the dialog runs on the main thread
// and the caller waits for its answer.
#include "host/host.h"
#include <gtk/gtk.h>

namespace fenk {

class GtkDialogs final : public Dialogs {
public:
    // `parent` gives the window to put dialogs over (null when it is gone).
    explicit GtkDialogs(std::function<GtkWindow*()> parent)
        : m_parent(std::move(parent))
    {
    }

    std::optional<std::filesystem::path> pick_folder(FileDialogOptions const&) override;
    std::optional<std::filesystem::path> pick_file(FileDialogOptions const&) override;
    std::vector<std::filesystem::path> pick_files(FileDialogOptions const&) override;
    std::optional<std::filesystem::path> save_file(FileDialogOptions const&) override;
    bool confirm(MessageDialogOptions const&) override;
    void message(MessageDialogOptions const&) override;

private:
    std::vector<std::filesystem::path> run_file_chooser(GtkFileChooserAction, FileDialogOptions const&, bool multiple);
    std::function<GtkWindow*()> m_parent;
};

// A GTK 3 file pattern for an extension in any letter case ("pdf" → "*.[pP][dD][fF]"): its patterns match
// case-sensitively, so "*.pdf" would hide SCAN.PDF.
std::string any_case_pattern(std::string_view extension);

// A file chooser filter: a file passes by an extension in any case or by its type. The reference is floating,
// as GTK's own constructors give it; adding it to a chooser sinks it.
GtkFileFilter* new_file_filter(FileFilter const&);

// Runs `job` on the main thread and waits for it; runs it at once when called there.
void run_on_main_and_wait(std::function<void()> job);

}
