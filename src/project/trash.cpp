#include "project/trash.h"
#include "base/beneath.h"
#include "base/confine.h"
#include "base/files.h"
#include "base/os_error.h"
#include "base/system.h"
#include "base/text.h"
#include "lib/worker_pool.h"
#include "project/project_roots.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

// Ours rather than GIO's g_file_trash, which was tried: it renames over an entry that lies in files/ without a
// record, so that entry is lost, and it refuses volumes it counts as system mounts (tmpfs among them).

namespace fenk {

std::filesystem::path home_trash_dir()
{
    if (char const* data_home = std::getenv("XDG_DATA_HOME"); data_home && data_home[0] == '/')
        return std::filesystem::path(data_home) / "Trash";
    if (char const* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / ".local" / "share" / "Trash";
    return {};
}

std::string trash_info_escape(std::string const& path)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string escaped;
    for (char const c : path) {
        auto const byte = static_cast<unsigned char>(c);
        bool const plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || std::string_view("/-_.!~*'()").find(c) != std::string_view::npos;
        if (plain) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += digits[byte >> 4];
            escaped += digits[byte & 0x0F];
        }
    }
    return escaped;
}

// The device of the folder, or of its nearest existing ancestor when it does not exist yet.
static std::optional<dev_t> device_of(std::filesystem::path folder)
{
    while (true) {
        if (auto info = system::stat(folder, "stat"))
            return info->st_dev;
        if (!folder.has_relative_path())
            return std::nullopt;
        folder = folder.parent_path();
    }
}

static Result<void> make_private_folder(std::filesystem::path const& folder)
{
    if (auto made = system::mkdir(folder, 0700, "cannot create " + path_text(folder));
        !made && made.error().os_code != EEXIST)
        return made;
    auto info = system::lstat(folder, "cannot open " + path_text(folder));
    if (!info)
        return info.error();
    if (!S_ISDIR(info->st_mode))
        return Error { path_text(folder) + " is not a folder" };
    return {};
}

// The topmost folder above `path` on the same device: where the volume's trash lives.
static std::filesystem::path mount_top(std::filesystem::path const& path, dev_t device)
{
    auto top = path.parent_path();
    while (top.has_relative_path()) {
        auto info = system::stat(top.parent_path(), "stat");
        if (!info || info->st_dev != device)
            break;
        top = top.parent_path();
    }
    return top;
}

struct TrashPlace {
    std::filesystem::path dir;
    std::filesystem::path top; // empty for the home trash, whose records hold absolute paths
};

static Result<TrashPlace> trash_place_for(
    std::filesystem::path const& path, dev_t device, std::filesystem::path const& home_trash)
{
    if (!home_trash.empty()) {
        if (auto home_device = device_of(home_trash); home_device && *home_device == device) {
            std::error_code error;
            std::filesystem::create_directories(home_trash.parent_path(), error);
            if (error)
                return os_error("cannot create " + path_text(home_trash.parent_path()), error);
            if (auto made = make_private_folder(home_trash); !made)
                return made.error();
            return TrashPlace { home_trash, {} };
        }
    }
    auto const top = mount_top(path, device);
    auto const uid = std::to_string(::getuid());
    // A shared .Trash counts only as a real folder with the sticky bit: otherwise others could plant links in it.
    if (auto shared = system::lstat(top / ".Trash", "stat");
        shared && S_ISDIR(shared->st_mode) && (shared->st_mode & S_ISVTX)) {
        auto const dir = top / ".Trash" / uid;
        if (make_private_folder(dir))
            return TrashPlace { dir, top };
    }
    auto const dir = top / (".Trash-" + uid);
    if (auto made = make_private_folder(dir); !made)
        return made.error();
    if (auto own = system::lstat(dir, "stat"); !own || own->st_uid != ::getuid())
        return Error { path_text(dir) + " does not belong to this user" };
    return TrashPlace { dir, top };
}

static std::string deletion_date()
{
    std::time_t const now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

Result<TrashedEntry> move_to_trash(std::filesystem::path const& path, std::filesystem::path const& home_trash)
{
    return move_to_trash_at(AT_FDCWD, path, home_trash);
}

Result<TrashedEntry> move_to_trash_at(
    int folder, std::filesystem::path const& path, std::filesystem::path const& home_trash)
{
    auto const entry_name = folder == AT_FDCWD ? path : path.filename();
    auto entry = system::fstatat(folder, entry_name, AT_SYMLINK_NOFOLLOW, "cannot open " + path_text(path));
    if (!entry)
        return entry.error();
    auto place = trash_place_for(path, entry->st_dev, home_trash);
    if (!place)
        return place.error();
    auto const files = place->dir / "files";
    auto const info = place->dir / "info";
    for (auto const& folder : { files, info }) {
        if (auto made = make_private_folder(folder); !made)
            return made.error();
    }

    auto const recorded_path = place->top.empty() ? path : path.lexically_relative(place->top);
    std::string const record = "[Trash Info]\nPath=" + trash_info_escape(recorded_path.native())
        + "\nDeletionDate=" + deletion_date() + "\n";
    std::string const base = path.filename().native();
    // The record is created exclusively first: it claims the name against other programs trashing at once.
    for (unsigned long long n = 1;; ++n) {
        std::string const name = n == 1 ? base : base + "." + std::to_string(n);
        auto const info_file = info / (name + ".trashinfo");
        std::string const what = "cannot write " + path_text(info_file);
        auto fd = system::open(info_file, O_WRONLY | O_CREAT | O_EXCL, what, 0600);
        if (!fd && fd.error().os_code == EEXIST)
            continue;
        if (!fd)
            return fd.error();
        if (auto written = write_all(fd->get(), record, what); !written) {
            ::unlink(info_file.c_str());
            return written.error();
        }
        fd->reset();
        if (::renameat2(folder, entry_name.c_str(), AT_FDCWD, (files / name).c_str(), RENAME_NOREPLACE) == 0)
            return TrashedEntry { place->dir, name };
        int const code = errno;
        ::unlink(info_file.c_str());
        if (code == EEXIST)
            continue; // A stray entry in files/ without its record.
        return os_error("cannot move " + path_text(path) + " to " + path_text(files), code);
    }
}

Result<void> project_trash(ProjectRoots const& roots, Host& host, std::string const& root, std::string const& rel_path)
{
    auto open_root = require_open_root(roots, root);
    if (!open_root)
        return open_root.error();
    auto target = resolve_in_root(*open_root, rel_path, MustExist::Yes);
    if (!target)
        return target.error();
    // "", "." or "a/.." name the project itself, which would leave the root open while it sits in the trash.
    if (relative_to_root(*open_root, *target).empty())
        return Error { "cannot move the project folder itself to the trash", ErrorKind::InvalidInput };

    // Moved from its folder opened below the root's descriptor: a folder swapped for a link after the checks above
    // cannot lead to an entry outside.
    auto anchor = open_anchor(*open_root, "cannot open project folder");
    if (!anchor)
        return anchor.error();
    auto parent = open_beneath(anchor->get(), target->lexically_relative(*open_root).parent_path(),
        O_RDONLY | O_DIRECTORY, "cannot open " + path_text(target->parent_path()));
    if (!parent)
        return parent.error();

    auto done = std::make_shared<std::promise<Result<TrashedEntry>>>();
    auto answer = done->get_future();
    auto folder = std::make_shared<UniqueFd>(std::move(*parent));
    blocking_pool().post([done, folder, path = *target] {
        try {
            done->set_value(move_to_trash_at(folder->get(), path, home_trash_dir()));
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    std::optional<Result<TrashedEntry>> trashed;
    try {
        trashed.emplace(answer.get());
    } catch (std::exception const& failure) {
        return Error { std::string("trash task failed: ") + failure.what() };
    } catch (...) {
        return Error { "trash task failed: unknown failure" };
    }
    if (!*trashed)
        return Error { "cannot move to trash: " + trashed->error().text };
    emit_project_changed(host, root, "project-trash", { rel_path });
    return {};
}

}
