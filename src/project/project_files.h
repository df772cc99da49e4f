#pragma once
// Listing, reading, writing and searching an open project's files: the shell checks the root and forwards the
// request to the engine's file API, which serves the project under its file-access token.
#include "base/result.h"
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace fenk {

class Host;
class ProjectRoots;
class Supervisor;

// One engine call; the real one is `engine_request` on the supervisor.
using EngineCall = std::function<Result<nlohmann::json>(
    std::string_view path, nlohmann::json const& body, std::chrono::milliseconds)>;
EngineCall engine_call(Supervisor&);
// Through the application's supervisor; "engine is not running" when there is none.
EngineCall engine_call(std::shared_ptr<Supervisor> const&);

constexpr std::chrono::milliseconds engine_file_timeout { 30000 };
constexpr std::chrono::milliseconds engine_search_timeout { 60000 };

struct SearchOptions {
    bool case_sensitive = false;
    bool whole_word = false;
    bool use_regex = false;
};

// The root and relative paths travel to the engine exactly as the renderer spelled them: the engine confines them.
Result<nlohmann::json> project_tree(ProjectRoots const&, EngineCall const&, std::string const& root);
Result<std::string> project_read(
    ProjectRoots const&, EngineCall const&, std::string const& root, std::string const& rel_path);
// With `expected_sha256`, the engine refuses the write when the file no longer holds the text with that hash.
Result<void> project_write(ProjectRoots const&, Host&, EngineCall const&, std::string const& root,
    std::string const& rel_path, std::string const& content,
    std::optional<std::string> const& expected_sha256 = std::nullopt);
Result<void> project_write_session_file(ProjectRoots const&, Host&, EngineCall const&, std::string const& root,
    std::string const& rel_path, std::string const& content);
// The engine's reply unchanged, an error member inside it included.
Result<nlohmann::json> project_search(ProjectRoots const&, EngineCall const&, std::string const& root,
    std::string const& query, std::optional<SearchOptions> const&);

}
