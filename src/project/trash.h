#pragma once
// Moving entries to the desktop's trash as the freedesktop.org trash specification lays it out: the entry goes to
// files/ and a .trashinfo record of its old path and the time goes to info/, so the file manager can restore it.
#include "base/result.h"
#include <filesystem>
#include <string>

namespace fenk {

struct TrashedEntry {
    std::filesystem::path trash_dir; // holds files/ and info/
    std::string name; // of the entry in files/, and of the record in info/ without ".trashinfo"
};

// $XDG_DATA_HOME/Trash, else $HOME/.local/share/Trash; empty when neither variable is usable.
std::filesystem::path home_trash_dir();

// Entries on the home trash's device go to `home_trash`; others to their volume's .Trash/$uid or .Trash-$uid.
Result<TrashedEntry> move_to_trash(std::filesystem::path const& path, std::filesystem::path const& home_trash);
// The same for the entry named by `path`'s last component in the open folder `folder` (the path is for the record):
// the folder cannot be swapped for a link meanwhile.
Result<TrashedEntry> move_to_trash_at(
    int folder, std::filesystem::path const& path, std::filesystem::path const& home_trash);

// Percent-escapes a path for the record's Path= line; "/" stays.
std::string trash_info_escape(std::string const& path);

class Host;
class ProjectRoots;

Result<void> project_trash(ProjectRoots const&, Host&, std::string const& root, std::string const& rel_path);

}
