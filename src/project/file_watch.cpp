#include "project/file_watch.h"
#include "base/confine.h"
#include "base/files.h"
#include "base/os_error.h"
#include "lib/log.h"
#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>

namespace fenk {

namespace {

constexpr std::string_view log_target = "fenk_desktop_lib::project";

// What another program does to a file: writes it in place, replaces it through a rename, removes or moves it away.
constexpr std::uint32_t file_events
    = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
// The folder itself removed or moved: every watched file in it went with it.
constexpr std::uint32_t folder_gone = IN_DELETE_SELF | IN_MOVE_SELF;
// An entry made, removed or moved in or out of a watched folder: the project's tree changed.
constexpr std::uint32_t entry_events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

}

Result<std::shared_ptr<FileWatch>> FileWatch::start(Report report)
{
    UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify)
        return os_error("cannot watch project files", errno);
    UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake)
        return os_error("cannot watch project files", errno);
    std::shared_ptr<FileWatch> watch(new FileWatch(std::move(inotify), std::move(wake), std::move(report)));
    watch->m_thread = std::thread([raw = watch.get()] { raw->run(); });
    return watch;
}

FileWatch::FileWatch(UniqueFd inotify, UniqueFd wake, Report report)
    : m_inotify(std::move(inotify))
    , m_wake(std::move(wake))
    , m_report(std::move(report))
{
}

FileWatch::~FileWatch()
{
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wake.get(), &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
}

Result<void> FileWatch::watch(
    std::string const& root, std::filesystem::path const& folder, std::vector<std::string> const& rel_paths)
{
    // Resolved before the lock: a path that escapes refuses the whole request and changes nothing.
    std::map<std::filesystem::path, std::map<std::string, std::string>> wanted; // folder → file name → path asked
    for (auto const& relative : rel_paths) {
        auto path = resolve_in_root(folder, relative, MustExist::No);
        if (!path)
            return path.error();
        if (path->has_filename())
            wanted[path->parent_path()][path->filename().string()] = relative;
    }

    std::lock_guard lock(m_mutex);
    for (auto& [descriptor, watched] : m_folders)
        watched.files_by_root.erase(root);
    for (auto& [path, files] : wanted) {
        int const descriptor = ::inotify_add_watch(m_inotify.get(), path.c_str(), file_events | folder_gone);
        if (descriptor < 0) {
            // A folder that is gone or unreadable has nothing to watch; the next focus check still reads its files.
            if (errno != ENOENT && errno != ENOTDIR && errno != EACCES)
                log_error(log_target, "[project] " + os_error("cannot watch " + path.string(), errno).text);
            continue;
        }
        auto& watched = m_folders[descriptor];
        watched.path = path;
        watched.files_by_root[root] = std::move(files);
    }
    release_unused_folders();
    if (rel_paths.empty())
        m_pending.erase(root);
    return {};
}

void FileWatch::release_unused_folders()
{
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        if (!it->second.files_by_root.empty()) {
            ++it;
            continue;
        }
        ::inotify_rm_watch(m_inotify.get(), it->first);
        it = m_folders.erase(it);
    }
}

void FileWatch::run()
{
    for (;;) {
        auto const now = std::chrono::steady_clock::now();
        std::array<pollfd, 2> waits { pollfd { m_inotify.get(), POLLIN, 0 }, pollfd { m_wake.get(), POLLIN, 0 } };
        int const timeout = static_cast<int>(time_to_next_report(now).count());
        if (::poll(waits.data(), waits.size(), timeout) < 0 && errno != EINTR) {
            log_error(log_target, "[project] " + os_error("the project file watch stopped", errno).text);
            return;
        }
        if (waits[1].revents != 0)
            return;
        if (waits[0].revents != 0)
            read_events();
        report_due(std::chrono::steady_clock::now());
    }
}

std::chrono::milliseconds FileWatch::time_to_next_report(std::chrono::steady_clock::time_point now) const
{
    std::lock_guard lock(m_mutex);
    if (m_pending.empty())
        return std::chrono::milliseconds(-1);
    auto soonest = std::chrono::steady_clock::time_point::max();
    for (auto const& [root, pending] : m_pending)
        soonest = std::min(soonest, std::min(pending.last + quiet_time, pending.first + longest_wait));
    auto const left = std::chrono::ceil<std::chrono::milliseconds>(soonest - now);
    return std::max(left, std::chrono::milliseconds(0));
}

void FileWatch::read_events()
{
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    auto const now = std::chrono::steady_clock::now();
    for (;;) {
        auto const got = ::read(m_inotify.get(), buffer.data(), buffer.size());
        if (got <= 0)
            return; // EAGAIN: all read.
        std::lock_guard lock(m_mutex);
        for (char const* at = buffer.data(); at < buffer.data() + got;) {
            auto const& event = *reinterpret_cast<inotify_event const*>(at);
            at += sizeof(inotify_event) + event.len;
            auto const folder = m_folders.find(event.wd);
            if (folder == m_folders.end())
                continue;
            auto const touched = [&](std::string const& root, std::string const& path) {
                auto [pending, added] = m_pending.try_emplace(root);
                if (added || pending->second.paths.empty())
                    pending->second.first = now;
                pending->second.last = now;
                pending->second.paths.insert(path);
            };
            if (event.mask & (folder_gone | IN_IGNORED)) {
                for (auto const& [root, files] : folder->second.files_by_root)
                    for (auto const& [name, path] : files)
                        touched(root, path);
                if (event.mask & IN_IGNORED)
                    m_folders.erase(folder); // The kernel dropped the watch with its folder.
                continue;
            }
            if (event.len == 0)
                continue;
            std::string const name(event.name);
            for (auto const& [root, files] : folder->second.files_by_root) {
                if (auto const file = files.find(name); file != files.end())
                    touched(root, file->second);
                else if ((event.mask & entry_events) && !name.starts_with(temporary_prefix) && !files.empty())
                    // Named beside a watched file of the folder, as the page spells paths. Our own atomic writes'
                    // temporaries come and go with every save and are never listed.
                    touched(root, (std::filesystem::path(files.begin()->second).parent_path() / name).generic_string());
            }
        }
    }
}

void FileWatch::report_due(std::chrono::steady_clock::time_point now)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> due;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            auto const& pending = it->second;
            if (now < pending.last + quiet_time && now < pending.first + longest_wait) {
                ++it;
                continue;
            }
            due.emplace_back(it->first, std::vector<std::string>(pending.paths.begin(), pending.paths.end()));
            it = m_pending.erase(it);
        }
    }
    for (auto const& [root, paths] : due)
        m_report(root, paths);
}

}
