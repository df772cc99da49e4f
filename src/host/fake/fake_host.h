/*
 * Each fake exposes its scripted inputs and recorded outputs as public members that tests set and
 * read directly. Dialog answers are taken from the front of each queue, one per call, while menu,
 * exit, restart and web-data requests only set or count fields. Events are the only state guarded
 * by a lock, so emits from worker threads can be read back through events().
 */
#pragma once
// A Host for tests: records events and opener calls, answers dialogs from scripted queues, runs main-thread jobs
// inline.
#include "host/host.h"
#include <deque>
#include <mutex>

namespace fenk {

struct RecordedEvent {
    std::string window_label; // empty for every web view
    std::string event;
    nlohmann::json payload;
};

enum class FileDialogKind { OneFile, SeveralFiles };

struct AskedFileDialog {
    FileDialogKind kind;
    FileDialogOptions options;
};

class FakeDialogs final : public Dialogs {
public:
    // Each entry answers one pick_folder call; nullopt scripts a cancel.
    std::deque<std::optional<std::filesystem::path>> folders;
    // Shared by pick_file and pick_files, one entry per call.
    std::deque<std::vector<std::filesystem::path>> files;
    std::deque<std::optional<std::filesystem::path>> saves;
    std::deque<bool> confirms;
    std::vector<MessageDialogOptions> shown;
    std::vector<AskedFileDialog> asked; // the open-file dialogs, in order
    std::vector<std::string> folder_titles; // the folder dialogs' titles, in order
    // Counts calls to every dialog method, message included.
    int calls = 0;

    std::optional<std::filesystem::path> pick_folder(FileDialogOptions const&) override;
    std::optional<std::filesystem::path> pick_file(FileDialogOptions const&) override;
    std::vector<std::filesystem::path> pick_files(FileDialogOptions const&) override;
    std::optional<std::filesystem::path> save_file(FileDialogOptions const&) override;
    bool confirm(MessageDialogOptions const&) override;
    void message(MessageDialogOptions const&) override;
};

class FakeOpener final : public Opener {
public:
    std::vector<std::string> opened_urls;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::filesystem::path> opened_paths;
    // When set, every opener call fails with this text and records nothing.
    std::optional<std::string> fail_with;

    Result<void> open_url(std::string const& url) override;
    Result<void> reveal_item(std::filesystem::path const& path) override;
    Result<void> open_path(std::filesystem::path const& path) override;
};

class FakeHost final : public Host {
public:
    explicit FakeHost(AppPaths paths = {})
        : m_paths(std::move(paths))
    {
    }
    // Calls on_ready, then on_exit: a loop that ends at once.
    int run() override;
    Result<void> set_menu(MenuBar const& bar) override
    {
        menu = bar;
        return {};
    }
    void emit(std::string_view event, nlohmann::json const& payload) override;
    void emit_to(std::string_view window_label, std::string_view event, nlohmann::json const& payload) override;
    // Runs the job on the calling thread before returning, so posted work is done when the posting
    // call returns.
    void post_to_main(std::function<void()> job) override { job(); }
    Dialogs& dialogs() override { return fake_dialogs; }
    Opener& opener() override { return fake_opener; }
    AppPaths const& paths() const override { return m_paths; }
    bool automation() const override { return automation_mode; }
    void request_exit(int code) override { exit_code = code; }
    void request_restart() override { restart_requested = true; }
    void set_finishing_saves(bool finishing) override { finishing_saves = finishing; }
    // Counts the request and calls done at once, with an error when clear_web_data_error is set.
    void clear_web_data(std::function<void(Result<void>)> done) override
    {
        ++web_data_cleared;
        if (clear_web_data_error)
            done(Error { *clear_web_data_error });
        else
            done({});
    }

    std::vector<RecordedEvent> events() const;

    FakeDialogs fake_dialogs;
    FakeOpener fake_opener;
    std::optional<MenuBar> menu;
    // Stays empty until request_exit, and run() returns it.
    std::optional<int> exit_code;
    bool restart_requested = false;
    int web_data_cleared = 0;
    std::optional<std::string> clear_web_data_error;
    bool automation_mode = false;
    bool finishing_saves = false;

private:
    AppPaths m_paths;
    // mutable so the const events() can still lock it.
    mutable std::mutex m_mutex;
    std::vector<RecordedEvent> m_events;
};

}
