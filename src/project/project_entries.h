#pragma once
// Creating, renaming and revealing single entries of an open project directly on disk.
#include "base/result.h"
#include <string>

namespace fenk {

class Host;
class ProjectRoots;

// Each returns the entry's path relative to the root and tells the web views through "project:changed".
Result<std::string> project_create_file(
    ProjectRoots const&, Host&, std::string const& root, std::string const& parent, std::string const& name);
Result<std::string> project_create_folder(
    ProjectRoots const&, Host&, std::string const& root, std::string const& parent, std::string const& name);
Result<std::string> project_rename(
    ProjectRoots const&, Host&, std::string const& root, std::string const& rel_path, std::string const& new_name);

// Shows the entry selected in the file manager.
Result<void> project_reveal_path(ProjectRoots const&, Host&, std::string const& root, std::string const& rel_path);
// Shows `path` when it lies in an open root; anything else shows nothing and is no error.
Result<void> project_reveal(ProjectRoots const&, Host&, std::string const& path);

}
