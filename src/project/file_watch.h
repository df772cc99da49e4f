#pragma once
// The open files of a project, watched for changes another program makes (a synced folder, a co-author's script, an
// editor beside Fenk) so the workspace sees them without waiting for a focus change. The kernel watches their
// folders; a change is reported once its folder has been quiet for a moment, in one batch per project. An entry
// made or removed beside them is reported too, so the project's tree can follow.
#include "base/result.h"
#include "base/unique_fd.h"
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fenk {

class FileWatch {
public:
    // Called on the watch's own thread with the root as the caller spelled it and the changed paths as it named them
    // (an entry made or removed beside them: its path in the same folder).
    using Report = std::function<void(std::string const& root, std::vector<std::string> const& paths)>;

    // A batch waits until its folder was quiet this long, and never longer than `longest_wait` after its first change.
    static constexpr std::chrono::milliseconds quiet_time { 150 };
    static constexpr std::chrono::milliseconds longest_wait { 1000 };

    static Result<std::shared_ptr<FileWatch>> start(Report);
    ~FileWatch();
    FileWatch(FileWatch const&) = delete;
    FileWatch& operator=(FileWatch const&) = delete;

    // Watches exactly these files of the open root `folder` (canonical), replacing what was watched for `root`; an
    // empty list stops watching it. A path that escapes the root is refused; one whose folder is missing is skipped.
    Result<void> watch(
        std::string const& root, std::filesystem::path const& folder, std::vector<std::string> const& rel_paths);

private:
    FileWatch(UniqueFd inotify, UniqueFd wake, Report);
    void run();
    void read_events();
    void report_due(std::chrono::steady_clock::time_point now);
    std::chrono::milliseconds time_to_next_report(std::chrono::steady_clock::time_point now) const;
    void release_unused_folders();

    struct Folder {
        std::filesystem::path path;
        // Per root: a file name in this folder and the path it was asked for by.
        std::map<std::string, std::map<std::string, std::string>> files_by_root;
    };
    struct Pending {
        std::set<std::string> paths;
        std::chrono::steady_clock::time_point first;
        std::chrono::steady_clock::time_point last;
    };

    UniqueFd m_inotify;
    UniqueFd m_wake; // An eventfd: the destructor's way to end the thread's wait.
    Report m_report;
    mutable std::mutex m_mutex;
    std::map<int, Folder> m_folders; // by watch descriptor
    std::map<std::string, Pending> m_pending; // by root
    std::thread m_thread;
};

}
