// The workspace tools: the turn's manuscript folder read and written through the engine's confined file layer, and
// its builds and history through the shell's own commands. A root the model names is never used: the turn's is.
#include "agent/conversations.h"
#include "agent/tool_arguments.h"
#include "agent/turn_tools.h"
#include "agent/unified_diff.h"
#include "base/confine.h"
#include "base/files.h"
#include "base/sha256.h"
#include "base/text.h"
#include "fs/files.h"
#include "fs/search.h"
#include "fs/tree.h"
#include "references/pdf_text.h"
#include <algorithm>
#include <variant>

namespace fenk::engine {

using nlohmann::json;
using namespace std::chrono_literals;
namespace arguments = tool_arguments;

namespace {

constexpr std::int64_t default_read_lines = 2000;
constexpr std::size_t read_many_limit = 20;
constexpr std::size_t check_limit = 200;
// What one read answers of a file, and one workspace_read_many of all its files: the rest is read in later calls.
constexpr std::size_t read_bytes = 1u << 20;
constexpr std::size_t read_many_bytes = 4u << 20;
constexpr std::uintmax_t attachment_limit = 64u << 20;

ToolAnswer failed(Error const& error) { return ToolAnswer::failure(error.text); }

std::string base_name(std::string_view path)
{
    auto const slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::int64_t mtime_ms(std::filesystem::path const& path)
{
    std::error_code error;
    auto const modified = std::filesystem::last_write_time(path, error);
    if (error)
        return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::file_clock::to_sys(modified).time_since_epoch())
        .count();
}

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// What a read may answer: `bytes` of content at most, `bound` saying which limit that is.
struct ReadBound {
    std::size_t bytes;
    std::string bound;
};

// The lines [offset, offset + limit) of `content`, line feeds kept, as far as the bound holds them; a read that
// stops there says where to read on.
json line_window(std::string const& rel_path, std::string const& content, std::int64_t offset, std::int64_t limit,
    ReadBound const& most)
{
    std::size_t at = 0;
    std::int64_t line = 1;
    while (line < offset && at < content.size()) {
        auto const end = content.find('\n', at);
        at = end == std::string::npos ? content.size() : end + 1;
        ++line;
    }
    auto const start = at;
    std::int64_t taken = 0;
    bool stopped = false;
    bool within_line = false;
    while (taken < limit && at < content.size()) {
        auto const end = content.find('\n', at);
        auto const next = end == std::string::npos ? content.size() : end + 1;
        if (next - start > most.bytes) {
            stopped = true;
            if (taken == 0) { // A line longer than a read answers: its beginning, never half a character.
                at = start + most.bytes;
                while (at > start && (static_cast<unsigned char>(content[at]) & 0xC0) == 0x80)
                    --at;
                taken = 1;
                within_line = true;
            }
            break;
        }
        at = next;
        ++taken;
    }
    std::int64_t total = std::count(content.begin(), content.end(), '\n');
    if (!content.empty() && content.back() != '\n')
        ++total;
    auto const start_line = std::min(offset, std::max<std::int64_t>(total, 1));
    auto const end_line = taken == 0 ? start_line : start_line + taken - 1;
    json window { { "rel_path", rel_path }, { "start_line", start_line }, { "end_line", end_line },
        { "total_lines", total }, { "content", content.substr(start, at - start) },
        { "sha256", sha256_of_text(content) }, { "truncated", start > 0 || at < content.size() } };
    if (within_line)
        window["notice"] = "Line " + std::to_string(start_line) + " is longer than " + most.bound
            + ": only its beginning is shown.";
    else if (stopped)
        window["notice"] = "This read stops at " + most.bound + ": read on from line " + std::to_string(end_line + 1) + ".";
    return window;
}

// The n-th (from 1) occurrence of `needle` in `text`.
std::optional<std::size_t> occurrence_at(std::string const& text, std::string const& needle, std::int64_t n)
{
    std::size_t at = 0;
    for (std::int64_t seen = 0;; ++at) {
        at = text.find(needle, at);
        if (at == std::string::npos)
            return std::nullopt;
        if (++seen == n)
            return at;
    }
}

std::size_t occurrences(std::string const& text, std::string const& needle)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// The edits applied one after the other, each to the text the ones before left.
Result<std::string> apply_edits(std::string text, json const& edits, std::string const& rel_path)
{
    if (!edits.is_array() || edits.empty())
        return Error { "edits must be a list of {old_text, new_text}" };
    for (std::size_t index = 0; index < edits.size(); ++index) {
        auto const& edit = edits[index];
        auto const which
            = edits.size() == 1 ? std::string("old_text") : "old_text of edit " + std::to_string(index + 1);
        if (!edit.is_object())
            return Error { "edits must be a list of {old_text, new_text}" };
        auto old_text = arguments::text(edit, "old_text");
        auto new_text = arguments::text(edit, "new_text");
        auto occurrence = arguments::whole_number(edit, "occurrence", 0, 1'000'000, 0);
        for (auto const* checked : { &old_text, &new_text })
            if (!*checked)
                return checked->error();
        if (!occurrence)
            return occurrence.error();
        if (old_text->empty())
            return Error { which + " is empty: use create_workspace_file or write_workspace_file for new text" };
        auto const count = occurrences(text, *old_text);
        if (count == 0)
            return Error { which + " was not found in " + rel_path + "; read the file again for its current text" };
        if (*occurrence == 0 && count > 1)
            return Error { which + " occurs " + std::to_string(count) + " times in " + rel_path
                + "; add surrounding text or pass occurrence" };
        auto const at = occurrence_at(text, *old_text, std::max<std::int64_t>(*occurrence, 1));
        if (!at)
            return Error { which + " occurs only " + std::to_string(count) + " times in " + rel_path };
        text.replace(*at, old_text->size(), *new_text);
    }
    return text;
}

json diff_json(UnifiedDiff const& diff, std::string const& path)
{
    return { { "path", path }, { "unified", diff.unified }, { "addedLines", diff.added_lines },
        { "removedLines", diff.removed_lines }, { "truncated", diff.truncated } };
}

bool is_hash(std::string_view text)
{
    return text.size() >= 4 && text.size() <= 64
        && std::ranges::all_of(text, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The version a history tool names, as `version` or `hash`; the tool's refusal when there is none to use.
std::variant<std::string, ToolAnswer> version_argument(json const& given)
{
    auto version = arguments::text(given, "version");
    if (!version)
        version = arguments::text(given, "hash");
    if (!version)
        return ToolAnswer::failure("version is required");
    if (!is_hash(*version))
        return ToolAnswer::failure("version must be a version hash from list_workspace_versions");
    return std::move(*version);
}

// The lines of a LaTeX log that say what went wrong: TeX's "! …" errors and "file:line: …" messages.
json log_errors(std::string_view log)
{
    json errors = json::array();
    while (!log.empty() && errors.size() < 20) {
        auto const end = log.find('\n');
        auto const line = log.substr(0, end);
        auto const colon = line.find(".tex:");
        if (line.starts_with("! ")
            || (colon != std::string_view::npos && colon + 5 < line.size()
                && std::isdigit(static_cast<unsigned char>(line[colon + 5]))))
            errors.push_back(lossy_utf8(line));
        if (end == std::string_view::npos)
            break;
        log.remove_prefix(end + 1);
    }
    return errors;
}

// The text a write puts into a file: UTF-8, within the write limit.
Result<std::string> file_content(json const& given)
{
    auto content = arguments::text(given, "content");
    if (!content)
        return content.error();
    if (!is_valid_utf8(*content))
        return Error { "content must be UTF-8 text; use import_workspace_attachment for other files" };
    if (content->size() > write_limit)
        return Error { "content is too large to write (limit 64 MiB)" };
    return content;
}

std::string tail(std::string const& text, std::size_t characters)
{
    return text.size() <= characters ? text : lossy_utf8(std::string_view(text).substr(text.size() - characters));
}

}

static std::filesystem::path const& turn_root(TurnRun& run) { return *run.request().root; }

// The file `rel_path` of the turn's folder; writes are refused inside .git (hooks would run later).
static Result<std::filesystem::path> target_of(
    TurnRun& run, std::string const& rel_path, MustExist must_exist, bool writing)
{
    auto path = resolve_in_root(turn_root(run), rel_path, must_exist);
    if (!path)
        return path.error();
    if (writing && is_inside_git_folder(*path, turn_root(run)))
        return Error { "writing inside .git is not allowed" };
    return path;
}

ToolAnswer TurnTools::get_current_app_context(json const&)
{
    // The screen as it was sampled when the question was sent: the editor's file, cursor and selection with it.
    auto const& screen = m_run.request().app_context;
    bool const shown = screen.is_object() && !screen.empty();
    json context { { "note", "The screen is what the user saw when they asked." } };
    if (shown && screen.contains("editor"))
        context["note"] = "The screen is what the user saw when they asked; its editor member is the file, cursor "
                          "and selection in the editor (lines 1-based). Read the file for text around it.";
    else if (m_run.request().working_directory)
        context["note"] = "The screen is what the user saw when they asked; no file was open in the editor.";
    if (auto const& folder = m_run.request().working_directory)
        context["workspace"] = { { "root", *folder }, { "name", base_name(*folder) } };
    if (shown)
        context["screen"] = screen;
    if (auto const& attached = m_run.request().attachments; !attached.empty())
        context["attachments"] = attached;
    return { std::move(context) };
}

ToolAnswer TurnTools::list_authorized_workspaces(json const&)
{
    auto const& folder = m_run.request().working_directory.value_or("");
    return { { { "workspaces", json::array({ { { "root", folder }, { "name", base_name(folder) } } }) } } };
}

ToolAnswer TurnTools::workspace_info(json const&)
{
    auto const tree = read_tree(turn_root(m_run));
    std::size_t files = 0, text_files = 0;
    json main_candidates = json::array();
    std::vector<TreeNode const*> pending;
    for (auto const& node : tree)
        pending.push_back(&node);
    while (!pending.empty()) {
        auto const* node = pending.back();
        pending.pop_back();
        if (node->is_folder) {
            for (auto const& child : node->children)
                pending.push_back(&child);
            continue;
        }
        ++files;
        text_files += node->editable ? 1 : 0;
        if (!node->editable || !node->path.ends_with(".tex"))
            continue;
        if (auto content = read_text_file_in_root(turn_root(m_run), turn_root(m_run) / node->path);
            content && content->find("\\documentclass") != std::string::npos)
            main_candidates.push_back(node->path);
    }
    std::sort(main_candidates.begin(), main_candidates.end(),
        [](json const& a, json const& b) { return (a == "main.tex") != (b == "main.tex") ? a == "main.tex" : a < b; });
    auto const& folder = m_run.request().working_directory.value_or("");
    return { { { "root", folder }, { "name", base_name(folder) }, { "files", files }, { "text_files", text_files },
        { "main_tex_candidates", std::move(main_candidates) } } };
}

ToolAnswer TurnTools::list_workspace_files(json const& given)
{
    auto under = arguments::optional_text(given, "path");
    if (!under)
        return failed(under.error());
    auto limit = arguments::whole_number(given, "max_entries", 1, 5000, 1000);
    if (!limit)
        return failed(limit.error());
    std::string prefix = under->value_or("");
    while (prefix.starts_with("./"))
        prefix.erase(0, 2);
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    if (!prefix.empty() && prefix != ".") {
        if (auto checked = target_of(m_run, prefix, MustExist::Yes, false); !checked)
            return failed(checked.error());
    } else {
        prefix.clear();
    }
    json entries = json::array();
    bool truncated = false;
    std::vector<TreeNode const*> pending;
    auto const tree = read_tree(turn_root(m_run));
    for (auto it = tree.rbegin(); it != tree.rend(); ++it)
        pending.push_back(&*it);
    while (!pending.empty()) {
        auto const* node = pending.back();
        pending.pop_back();
        bool const inside = prefix.empty() || node->path.starts_with(prefix + "/");
        bool const on_the_way = !inside && (prefix == node->path || prefix.starts_with(node->path + "/"));
        if (inside) {
            if (entries.size() >= static_cast<std::size_t>(*limit)) {
                truncated = true;
                break;
            }
            json entry { { "rel_path", node->path }, { "kind", node->is_folder ? "folder" : "file" } };
            if (!node->is_folder)
                entry.update({ { "size", node->size }, { "editable", node->editable } });
            entries.push_back(std::move(entry));
        }
        if (node->is_folder && (inside || on_the_way))
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
                pending.push_back(&*it);
    }
    return { { { "entries", std::move(entries) }, { "truncated", truncated } } };
}

ToolAnswer TurnTools::search_workspace_files(json const& given)
{
    auto query = arguments::text(given, "query");
    auto regex = arguments::flag(given, "regex", false);
    auto case_sensitive = arguments::flag(given, "case_sensitive", false);
    auto whole_word = arguments::flag(given, "whole_word", false);
    auto limit = arguments::whole_number(given, "max_results", 1, 2000, 200);
    if (!query)
        return failed(query.error());
    for (auto const* checked : { &regex, &case_sensitive, &whole_word })
        if (!*checked)
            return failed(checked->error());
    if (!limit)
        return failed(limit.error());
    auto const tree = walk_tree(turn_root(m_run), project_walk_limit, false);
    auto found = search_project(turn_root(m_run), tree.nodes,
        SearchQuery {
            .text = *query, .case_sensitive = *case_sensitive, .whole_word = *whole_word, .use_regex = *regex },
        static_cast<std::size_t>(*limit));
    if (auto const error = found.find("error"); error != found.end() && error->is_string())
        return ToolAnswer::failure(error->get<std::string>());
    if (tree.stopped)
        found["truncated"] = true;
    return { std::move(found) };
}

static ToolAnswer read_lines(TurnRun& run, json const& given, ReadBound const& most)
{
    auto rel_path = arguments::text(given, "rel_path");
    auto offset = arguments::whole_number(given, "offset", 1, std::numeric_limits<std::int32_t>::max(), 1);
    auto limit = arguments::whole_number(given, "limit", 1, 4000, default_read_lines);
    if (!rel_path)
        return failed(rel_path.error());
    for (auto const* checked : { &offset, &limit })
        if (!*checked)
            return failed(checked->error());
    auto path = target_of(run, *rel_path, MustExist::Yes, false);
    if (!path)
        return failed(path.error());
    auto content = read_text_file_in_root(turn_root(run), *path);
    if (!content)
        return failed(content.error());
    auto window = line_window(*rel_path, *content, *offset, *limit, most);
    window["mtime_ms"] = mtime_ms(*path);
    return { std::move(window) };
}

ToolAnswer TurnTools::stat_workspace_file(json const& given)
{
    auto rel_path = arguments::text(given, "rel_path");
    if (!rel_path)
        return failed(rel_path.error());
    auto path = target_of(m_run, *rel_path, MustExist::No, false);
    if (!path)
        return failed(path.error());
    std::error_code error;
    auto const status = std::filesystem::status(*path, error);
    if (error || !std::filesystem::exists(status))
        return { { { "rel_path", *rel_path }, { "exists", false } } };
    json stat { { "rel_path", *rel_path }, { "exists", true }, { "mtime_ms", mtime_ms(*path) } };
    if (std::filesystem::is_directory(status)) {
        stat["kind"] = "folder";
        return { std::move(stat) };
    }
    auto const size = std::filesystem::file_size(*path, error);
    stat.update(
        { { "kind", "file" }, { "size", error ? 0 : size }, { "editable", is_editable(base_name(*rel_path), size) } });
    if (auto content = read_text_file_in_root(turn_root(m_run), *path))
        stat["sha256"] = sha256_of_text(*content);
    return { std::move(stat) };
}

ToolAnswer TurnTools::check_workspace_files(json const& given)
{
    auto const files = given.find("files");
    if (files == given.end() || !files->is_array())
        return ToolAnswer::failure("files must be a list of {rel_path}");
    if (files->size() > check_limit)
        return ToolAnswer::failure("at most " + std::to_string(check_limit) + " files at once");
    json checked = json::array();
    for (auto const& file : *files) {
        auto stat = stat_workspace_file(file);
        if (stat.is_error) {
            checked.push_back({ { "rel_path", file.value("rel_path", "") }, { "error", stat.structured["error"] } });
            continue;
        }
        auto expected = arguments::optional_text(file, "expected_sha256");
        if (expected && *expected)
            stat.structured["changed"] = stat.structured.value("sha256", "") != **expected;
        checked.push_back(std::move(stat.structured));
    }
    return { { { "files", std::move(checked) } } };
}

ToolAnswer TurnTools::read_workspace_file(json const& given)
{
    return read_lines(m_run, given, { read_bytes, mebibytes(read_bytes) + ", what one read answers" });
}

ToolAnswer TurnTools::workspace_read_many(json const& given)
{
    auto const files = given.find("files");
    if (files == given.end() || !files->is_array() || files->empty())
        return ToolAnswer::failure("files must be a list of {rel_path, offset, limit}");
    if (files->size() > read_many_limit)
        return ToolAnswer::failure("at most " + std::to_string(read_many_limit) + " files at once");
    json read = json::array();
    // The files share what one call answers: those after it is spent are read by a later call.
    std::size_t left = read_many_bytes;
    auto const spent = "not read: this call's reads reached " + mebibytes(read_many_bytes)
        + " in all; read it in another call";
    for (auto const& file : *files) {
        auto const bound = mebibytes(read_many_bytes) + ", what one workspace_read_many answers in all";
        auto one = !file.is_object() ? ToolAnswer::failure("each file must be an object")
            : left == 0              ? ToolAnswer::failure(spent)
            : left >= read_bytes     ? read_workspace_file(file)
                                     : read_lines(m_run, file, { left, bound });
        if (!one.is_error)
            left -= std::min(left, one.structured["content"].get_ref<std::string const&>().size());
        if (one.is_error)
            read.push_back({ { "rel_path", file.is_object() ? file.value("rel_path", "") : "" },
                { "error", one.structured["error"] } });
        else
            read.push_back(std::move(one.structured));
    }
    return { { { "files", std::move(read) } } };
}

ToolAnswer TurnTools::create_workspace_file(json const& given, StillWanted const& still_wanted)
{
    auto rel_path = arguments::text(given, "rel_path");
    auto content = file_content(given);
    for (auto const* checked : { &rel_path, &content })
        if (!*checked)
            return failed(checked->error());
    auto path = target_of(m_run, *rel_path, MustExist::No, true);
    if (!path)
        return failed(path.error());
    std::error_code error;
    if (std::filesystem::exists(*path, error))
        return ToolAnswer::failure(*rel_path + " already exists: edit it with apply_workspace_edit");
    auto const name = base_name(*rel_path);
    auto const diff = unified_diff(*rel_path, "", *content, true);
    json request { { "input", given }, { "title", "Create " + name + "?" },
        { "description", m_agent_label + " wants to create " + *rel_path + "." },
        { "scope",
            { { "kind", "workspace-file-create" }, { "root", m_run.request().working_directory.value_or("") },
                { "path", *rel_path } } },
        { "diff", diff_json(diff, *rel_path) } };
    if (auto refused
        = refusal(ask("create_workspace_file", std::move(request), "workspace-file-create", *rel_path, still_wanted)))
        return *refused;
    if (std::filesystem::exists(*path, error))
        return ToolAnswer::failure(*rel_path + " was created by someone else while the card waited; read it first");
    if (auto written = write_file_in_root(turn_root(m_run), *path, *content); !written) {
        report_write(*rel_path, "failed", "create", "Edit failed for " + name);
        return failed(written.error());
    }
    report_write(*rel_path, "created", "create", "Created " + name);
    return { { { "rel_path", *rel_path }, { "created", true }, { "sha256", sha256_of_text(*content) },
        { "mtime_ms", mtime_ms(*path) } } };
}

// Shared by the edit and the whole-file write: ask with the diff, then write unless the file changed meanwhile.
ToolAnswer TurnTools::replace_file(std::string const& tool, json const& given, std::string const& rel_path,
    std::filesystem::path const& path, std::string const& before, std::string const& after,
    std::string const& operation, StillWanted const& still_wanted)
{
    auto const name = base_name(rel_path);
    auto const diff = unified_diff(rel_path, before, after);
    json request { { "input", given }, { "title", "Edit " + name + "?" },
        { "description",
            m_agent_label + " wants to change " + rel_path + " (+" + std::to_string(diff.added_lines) + " \u2212"
                + std::to_string(diff.removed_lines) + " lines)." },
        { "scope",
            { { "kind", "workspace-file-write" }, { "root", m_run.request().working_directory.value_or("") },
                { "path", rel_path } } },
        { "diff", diff_json(diff, rel_path) } };
    if (auto refused = refusal(ask(tool, std::move(request), "workspace-file-write", rel_path, still_wanted)))
        return *refused;
    // The user may have saved the file while the card was open: never write over that.
    auto current = read_text_file_in_root(turn_root(m_run), path);
    if (!current || *current != before)
        return ToolAnswer::failure(rel_path + " changed while the edit waited for permission; read it again");
    if (auto written = write_file_in_root(turn_root(m_run), path, after); !written) {
        report_write(rel_path, "failed", operation, "Edit failed for " + name);
        return failed(written.error());
    }
    report_write(rel_path, "written", operation, "Saved " + name);
    return { { { "rel_path", rel_path }, { "sha256", sha256_of_text(after) }, { "mtime_ms", mtime_ms(path) } } };
}

ToolAnswer TurnTools::apply_workspace_edit(json const& given, StillWanted const& still_wanted)
{
    auto rel_path = arguments::text(given, "rel_path");
    auto expected = arguments::optional_text(given, "expected_sha256");
    if (!rel_path)
        return failed(rel_path.error());
    if (!expected)
        return failed(expected.error());
    auto path = target_of(m_run, *rel_path, MustExist::Yes, true);
    if (!path)
        return failed(path.error());
    auto before = read_text_file_in_root(turn_root(m_run), *path);
    if (!before)
        return failed(before.error());
    if (*expected && sha256_of_text(*before) != **expected)
        return ToolAnswer::failure(*rel_path + " changed since it was read (expected_sha256 differs); read it again");
    auto after = apply_edits(*before, given.value("edits", json()), *rel_path);
    if (!after)
        return failed(after.error());
    auto answer = replace_file("apply_workspace_edit", given, *rel_path, *path, *before, *after, "edit", still_wanted);
    if (!answer.is_error)
        answer.structured["applied"] = given["edits"].size();
    return answer;
}

ToolAnswer TurnTools::write_workspace_file(json const& given, StillWanted const& still_wanted)
{
    auto rel_path = arguments::text(given, "rel_path");
    auto content = file_content(given);
    auto expected = arguments::text(given, "expected_sha256");
    for (auto const* checked : { &rel_path, &content, &expected })
        if (!*checked)
            return failed(checked->error());
    auto path = target_of(m_run, *rel_path, MustExist::No, true);
    if (!path)
        return failed(path.error());
    std::error_code error;
    if (!std::filesystem::exists(*path, error))
        return ToolAnswer::failure(*rel_path + " does not exist: create it with create_workspace_file");
    auto before = read_text_file_in_root(turn_root(m_run), *path);
    if (!before)
        return failed(before.error());
    if (sha256_of_text(*before) != *expected)
        return ToolAnswer::failure(*rel_path + " changed since it was read (expected_sha256 differs); read it again");
    return replace_file("write_workspace_file", given, *rel_path, *path, *before, *content, "write", still_wanted);
}

ToolAnswer TurnTools::import_workspace_attachment(json const& given, StillWanted const& still_wanted)
{
    auto source = arguments::text(given, "source_path");
    auto rel_path = arguments::text(given, "rel_path");
    for (auto const* checked : { &source, &rel_path })
        if (!*checked)
            return failed(checked->error());
    // Only what the user attached to this message: the model cannot name any other file of the machine.
    auto const& attached = m_run.request().attachments;
    if (std::ranges::find(attached, *source) == attached.end())
        return ToolAnswer::failure("source_path must be one of the files attached to this message");
    std::error_code error;
    if (!std::filesystem::is_regular_file(*source, error))
        return ToolAnswer::failure(*source + " is not a file");
    if (std::filesystem::file_size(*source, error) > attachment_limit)
        return ToolAnswer::failure("the attachment is too large to import (limit 64 MiB)");
    auto path = target_of(m_run, *rel_path, MustExist::No, true);
    if (!path)
        return failed(path.error());
    if (std::filesystem::exists(*path, error))
        return ToolAnswer::failure(*rel_path + " already exists: choose a new destination");
    auto const name = base_name(*rel_path);
    json request { { "input", given }, { "title", "Import " + name + "?" },
        { "description",
            m_agent_label + " wants to copy " + base_name(*source) + " into the project as " + *rel_path + "." },
        { "scope",
            { { "kind", "workspace-file-import" }, { "root", m_run.request().working_directory.value_or("") },
                { "path", *rel_path } } } };
    if (auto refused = refusal(
            ask("import_workspace_attachment", std::move(request), "workspace-file-import", *rel_path, still_wanted)))
        return *refused;
    if (std::filesystem::exists(*path, error))
        return ToolAnswer::failure(
            *rel_path + " was created by someone else while the card waited; choose a new destination");
    auto bytes = read_file(*source, "cannot read " + base_name(*source));
    auto written = bytes ? write_file_in_root(turn_root(m_run), *path, *bytes) : Result<void>(bytes.error());
    if (!written) {
        report_write(*rel_path, "failed", "import", "Edit failed for " + name);
        return failed(written.error());
    }
    report_write(*rel_path, "imported", "import", "Imported " + name);
    return { { { "rel_path", *rel_path }, { "imported", true } } };
}

ToolAnswer TurnTools::read_attachment(json const& given)
{
    auto source = arguments::text(given, "path");
    if (!source)
        return failed(source.error());
    auto max_chars = arguments::whole_number(given, "max_chars", 1000, 200000, 60000);
    if (!max_chars)
        return failed(max_chars.error());
    // Only what the user attached to this message: the model cannot name any other file of the machine.
    auto const& attached = m_run.request().attachments;
    if (std::ranges::find(attached, *source) == attached.end())
        return ToolAnswer::failure("path must be one of the files attached to this message");
    std::error_code error;
    if (!std::filesystem::is_regular_file(*source, error))
        return ToolAnswer::failure(*source + " is not a file");
    auto const size = std::filesystem::file_size(*source, error);
    json answer { { "path", *source }, { "name", base_name(*source) }, { "size", size } };
    std::string text;
    if (has_pdf_signature(*source)) {
        auto pdf = read_pdf_text(*source, 300);
        if (!pdf)
            return failed(pdf.error());
        for (auto const& page : pdf->pages)
            text += "--- Page " + std::to_string(page.page) + " ---\n" + page.text + "\n";
        answer["kind"] = "pdf";
        answer["page_count"] = pdf->page_count;
    } else {
        if (size > attachment_limit)
            return ToolAnswer::failure("the attachment is too large to read (limit 64 MiB)");
        auto bytes = read_file(*source, "cannot read " + base_name(*source));
        if (!bytes)
            return failed(bytes.error());
        if (!is_valid_utf8(*bytes) || bytes->find('\0') != std::string::npos) {
            answer["kind"] = "binary";
            answer["note"] = "This file is not text (an image or another binary file)."
                + std::string(
                    m_run.request().root ? " It can be copied into the project with import_workspace_attachment." : "");
            return { std::move(answer) };
        }
        text = std::move(*bytes);
        answer["kind"] = "text";
    }
    answer["truncated"] = text.size() > static_cast<std::size_t>(*max_chars);
    answer["content"] = first_characters(text, static_cast<std::size_t>(*max_chars));
    return { std::move(answer) };
}

ToolAnswer TurnTools::compile_workspace_latex(json const& given)
{
    auto main = arguments::optional_text(given, "main_tex_path");
    if (!main)
        return failed(main.error());
    std::string main_tex = main->value_or("");
    if (main_tex.empty()) {
        auto candidates = workspace_info({}).structured["main_tex_candidates"];
        if (candidates.empty())
            return ToolAnswer::failure("No .tex file with \\documentclass in this workspace: pass main_tex_path");
        main_tex = candidates.front().get<std::string>();
    }
    if (auto checked = target_of(m_run, main_tex, MustExist::Yes, false); !checked)
        return failed(checked.error());
    auto built = host_command("latex_compile", { { "mainTexPath", main_tex }, { "background", true } }, 10min);
    if (built.is_error) {
        auto const text = built.structured.value("error", "");
        return { { { "error", tail(text, 8000) }, { "errors", log_errors(text) }, { "main_tex_path", main_tex } },
            true };
    }
    auto const log = built.structured.value("log", "");
    return { { { "main_tex_path", main_tex }, { "pdf_path", built.structured.value("pdfPath", "") },
        { "compiler", built.structured.value("compiler", "") }, { "errors", log_errors(log) },
        { "log_tail", tail(log, 3000) } } };
}

ToolAnswer TurnTools::save_workspace_version(json const& given)
{
    auto label = arguments::optional_text(given, "label");
    if (!label)
        return failed(label.error());
    json command_arguments = json::object();
    if (*label && !trim_white_space(**label).empty())
        command_arguments["label"] = **label;
    return host_command("project_save_version", std::move(command_arguments), 2min);
}

ToolAnswer TurnTools::list_workspace_versions(json const&)
{
    auto listed = host_command("project_list_versions", json::object(), 1min);
    if (listed.is_error)
        return listed;
    return { { { "versions", listed.structured.value("result", json::array()) } } };
}

ToolAnswer TurnTools::get_workspace_version_diff(json const& given)
{
    auto version = version_argument(given);
    if (auto* refused = std::get_if<ToolAnswer>(&version))
        return std::move(*refused);
    auto diff = host_command("project_version_diff", { { "hash", std::get<std::string>(version) } }, 1min);
    if (diff.is_error)
        return diff;
    for (auto& [key, value] : diff.structured.items())
        if (value.is_string() && value.get_ref<std::string const&>().size() > 40000)
            value = first_characters(value.get<std::string>(), 40000) + "\n… (cut)";
    return diff;
}

ToolAnswer TurnTools::workspace_revert(json const& given, StillWanted const& still_wanted)
{
    auto chosen = version_argument(given);
    if (auto* refused = std::get_if<ToolAnswer>(&chosen))
        return std::move(*refused);
    auto const* version = &std::get<std::string>(chosen);
    auto const root = m_run.request().working_directory.value_or("");
    json request { { "input", given }, { "title", "Restore the project to version " + version->substr(0, 8) + "?" },
        { "description",
            m_agent_label + " wants to put every file of " + base_name(root) + " back as it was in that version." } };
    // An "Always allow" covers this version only, not every later restore.
    if (auto refused = refusal(ask("workspace_revert", std::move(request), "workspace-revert", *version, still_wanted)))
        return *refused;
    return host_command("project_restore_version", { { "hash", *version } }, 5min);
}

}
