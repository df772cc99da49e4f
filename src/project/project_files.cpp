#include "project/project_files.h"
#include "engine_fs/engine_request.h"
#include "project/project_roots.h"

namespace fenk {

EngineCall engine_call(Supervisor& supervisor)
{
    return [&supervisor](std::string_view path, nlohmann::json const& body, std::chrono::milliseconds timeout) {
        return engine_request(supervisor, path, body, timeout);
    };
}

EngineCall engine_call(std::shared_ptr<Supervisor> const& supervisor)
{
    if (!supervisor)
        return [](std::string_view, nlohmann::json const&, std::chrono::milliseconds) -> Result<nlohmann::json> {
            return Error { "engine is not running" };
        };
    return [supervisor](std::string_view path, nlohmann::json const& body, std::chrono::milliseconds timeout) {
        return engine_request(*supervisor, path, body, timeout);
    };
}

Result<nlohmann::json> project_tree(ProjectRoots const& roots, EngineCall const& engine, std::string const& root)
{
    if (auto open_root = require_open_root(roots, root); !open_root)
        return open_root.error();
    auto reply = engine("/v1/fs/tree", { { "root", root } }, engine_file_timeout);
    if (!reply)
        return reply.error();
    if (reply->is_object() && reply->contains("nodes"))
        return (*reply)["nodes"];
    return nlohmann::json::array();
}

Result<std::string> project_read(
    ProjectRoots const& roots, EngineCall const& engine, std::string const& root, std::string const& rel_path)
{
    if (auto open_root = require_open_root(roots, root); !open_root)
        return open_root.error();
    auto reply = engine("/v1/fs/read", { { "root", root }, { "rel_path", rel_path } }, engine_file_timeout);
    if (!reply)
        return reply.error();
    // Read as an empty file, a reply without text would let the next save wipe the real one.
    if (!reply->is_object() || !reply->contains("content") || !(*reply)["content"].is_string())
        return Error { "engine returned a malformed response" };
    return (*reply)["content"].get<std::string>();
}

static Result<void> write_through_engine(ProjectRoots const& roots, Host& host, EngineCall const& engine,
    std::string_view path, std::string const& reason, std::string const& root, std::string const& rel_path,
    std::string const& content, std::optional<std::string> const& expected_sha256 = std::nullopt)
{
    if (auto open_root = require_open_root(roots, root); !open_root)
        return open_root.error();
    nlohmann::json body { { "root", root }, { "rel_path", rel_path }, { "content", content } };
    if (expected_sha256)
        body["expected_sha256"] = *expected_sha256;
    auto reply = engine(path, body, engine_file_timeout);
    if (!reply)
        return reply.error();
    emit_project_changed(host, root, reason, { rel_path });
    return {};
}

Result<void> project_write(ProjectRoots const& roots, Host& host, EngineCall const& engine, std::string const& root,
    std::string const& rel_path, std::string const& content, std::optional<std::string> const& expected_sha256)
{
    return write_through_engine(
        roots, host, engine, "/v1/fs/write", "project-write", root, rel_path, content, expected_sha256);
}

Result<void> project_write_session_file(ProjectRoots const& roots, Host& host, EngineCall const& engine,
    std::string const& root, std::string const& rel_path, std::string const& content)
{
    return write_through_engine(
        roots, host, engine, "/v1/fs/materialize", "project-session-write", root, rel_path, content);
}

Result<nlohmann::json> project_search(ProjectRoots const& roots, EngineCall const& engine, std::string const& root,
    std::string const& query, std::optional<SearchOptions> const& options)
{
    auto const flags = options.value_or(SearchOptions {});
    if (auto open_root = require_open_root(roots, root); !open_root)
        return open_root.error();
    nlohmann::json const body { { "root", root }, { "query", query }, { "case_sensitive", flags.case_sensitive },
        { "whole_word", flags.whole_word }, { "use_regex", flags.use_regex } };
    return engine("/v1/fs/search", body, engine_search_timeout);
}

}
