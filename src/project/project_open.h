#pragma once
// Making folders open project roots: opening an existing folder, creating a new project folder, and writing the
// starter files of a new project.
#include "base/result.h"
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace fenk {

class Host;
class ProjectRoots;
class Supervisor;

struct SeedFile {
    std::string rel_path;
    std::string content;
};

// Lets the engine serve a root; answers the project record. The real one is `authorize_project_root`.
using AuthorizeRoot = std::function<Result<nlohmann::json>(std::string const& root)>;
AuthorizeRoot engine_authorizer(Supervisor&);
// Through the application's supervisor; "engine is not running" when there is none.
AuthorizeRoot engine_authorizer(std::shared_ptr<Supervisor> const&);

// The engine's project record, or null when the user cancels the picker. A root is remembered before the engine
// is asked, so it stays open when the engine is down.
Result<nlohmann::json> project_open(ProjectRoots&, Host&, AuthorizeRoot const&);
// An open root opens at once; another folder only after the user chose that very folder in the picker.
Result<nlohmann::json> project_open_root(ProjectRoots&, Host&, AuthorizeRoot const&, std::string const& root);
// A new folder with a free name in `base_dir` (else the default manuscripts folder); the record gains "isNew".
Result<nlohmann::json> project_create(ProjectRoots&, Host&, AuthorizeRoot const&,
    std::optional<std::string> const& name, std::optional<std::string> const& base_dir);

// Writes each starter file that does not exist yet, never replacing one; answers the created paths as given.
Result<std::vector<std::string>> project_seed_files(
    ProjectRoots const&, Host&, std::string const& root, std::vector<SeedFile> const& files);

}
