#include "agent/scripts.h"
#include "agent/conversations.h"
#include "base/confine.h"
#include "base/sha256.h"
#include "base/text.h"
#include "fs/files.h"
#include <algorithm>
#include <chrono>

namespace fenk::engine {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

std::optional<std::string_view> first_marker(std::string_view prompt)
{
    auto const start = prompt.find("[[script:");
    if (start == std::string_view::npos)
        return std::nullopt;
    auto const end = prompt.find("]]", start);
    if (end == std::string_view::npos)
        return std::nullopt;
    return prompt.substr(start + 9, end - start - 9);
}

std::string without_markers(std::string_view text)
{
    std::string out;
    while (true) {
        auto const start = text.find("[[script:");
        auto const end = start == std::string_view::npos ? start : text.find("]]", start);
        if (end == std::string_view::npos) {
            out += text;
            break;
        }
        out += text.substr(0, start);
        text.remove_prefix(end + 2);
    }
    std::string squeezed;
    for (auto word : split_white_space(out))
        squeezed += (squeezed.empty() ? "" : " ") + std::string(word);
    return squeezed;
}

std::string first_words(std::string_view text, std::size_t count)
{
    std::string out;
    auto const words = split_white_space(text);
    for (std::size_t i = 0; i < std::min(count, words.size()); ++i)
        out += (out.empty() ? "" : " ") + std::string(words[i]);
    return out;
}

// The text after `label` up to the end of its line.
std::optional<std::string> line_after(std::string_view text, std::string_view label)
{
    auto const at = text.find(label);
    if (at == std::string_view::npos)
        return std::nullopt;
    auto const rest = text.substr(at + label.size());
    return std::string(rest.substr(0, rest.find('\n')));
}

bool has_evidence(std::string_view prompt, std::string_view block)
{
    return prompt.find(std::string("\n") + std::string(block) + " ") != std::string_view::npos;
}

std::string percent_encode_segments(std::string_view path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string base_name(std::string_view path)
{
    auto const slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The first editable .tex or .md file of the working directory, "main.tex" first; root-relative with "/".
std::optional<std::string> first_manuscript_file(std::filesystem::path const& root)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(root / "main.tex", error))
        return "main.tex";
    std::vector<std::string> found;
    auto options = std::filesystem::directory_options::skip_permission_denied;
    for (auto it = std::filesystem::recursive_directory_iterator(root, options, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        auto const name = it->path().filename().string();
        if (name.starts_with(".")) {
            if (it->is_directory(error))
                it.disable_recursion_pending();
            continue;
        }
        auto const extension = it->path().extension().string();
        if (!it->is_regular_file(error) || (extension != ".tex" && extension != ".md"))
            continue;
        if (is_editable(name, it->file_size(error)))
            found.push_back(it->path().lexically_relative(root).generic_string());
    }
    if (found.empty())
        return std::nullopt;
    return *std::min_element(found.begin(), found.end());
}

std::int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::size_t history_messages(std::string_view prompt)
{
    if (!prompt.starts_with("<conversation_history>"))
        return 0;
    auto const block = prompt.substr(0, prompt.find("</conversation_history>"));
    std::size_t count = 0;
    for (std::size_t at = 0; (at = block.find('\n', at)) != std::string_view::npos; ++at) {
        auto const line = block.substr(at + 1);
        if (line.starts_with("User: ") || line.starts_with("Assistant: "))
            ++count;
    }
    return count;
}

std::string default_answer(TurnRun& run, std::string_view tool, std::size_t hits)
{
    auto const& request = run.request();
    auto const question = first_characters(without_markers(question_of(request.prompt)), 200);
    std::string answer = "Scripted answer\n\nYou asked: \u201c" + question
        + "\u201d.\n\n- This reply comes from the scripted test provider.\n- It used `" + std::string(tool)
        + "` and found " + std::to_string(hits) + " passages.\n\n**No language model ran.**";
    if (request.root) {
        if (auto const file = first_manuscript_file(*request.root))
            answer += "\n\nOpen [" + *file + "](fenk://workspace-file/" + percent_encode_segments(*file)
                + ") to see the manuscript.";
    }
    if (!request.attachments.empty()) {
        std::string names;
        for (auto const& path : request.attachments)
            names += (names.empty() ? "" : ", ") + base_name(path);
        answer += "\n\nAttached: " + names + ".";
    }
    if (auto const earlier = history_messages(request.prompt))
        answer += "\n\nI can see " + std::to_string(earlier) + " earlier messages.";
    return answer;
}

// The default script from its search on: the search tool, then the answer streamed.
bool search_and_answer(TurnRun& run, std::string_view tool, std::string extra = {})
{
    auto const question = without_markers(question_of(run.request().prompt));
    auto const id = run.next_tool_id();
    if (!run.event({ { "kind", "tool-use-start" }, { "id", id }, { "tool", tool },
            { "args", { { "query", first_words(question, 6) } } } }))
        return false;
    auto const hits = run.evidence_count(question);
    if (!run.event({ { "kind", "tool-result" }, { "id", id }, { "tool", tool }, { "result", { { "hits", hits } } } }))
        return false;
    return run.stream_text(default_answer(run, tool, hits) + extra);
}

bool opening(TurnRun& run)
{
    return run.event({ { "kind", "thinking-start" }, { "node", "reasoning" } })
        && run.event({ { "kind", "progress" }, { "text", "Looking at your question" }, { "node", "plan" },
            { "status", "started" } });
}

void default_script(TurnRun& run, std::string extra = {})
{
    if (opening(run) && search_and_answer(run, "search_papers", std::move(extra)))
        run.finish();
}

void grounded_script(TurnRun& run, bool bad_citation)
{
    if (!opening(run))
        return;
    std::string citations = "\n\nYour library supports this [^e1].";
    if (has_evidence(run.request().prompt, "[e2]"))
        citations += " Two passages agree [^e1, e2].";
    if (bad_citation)
        citations += " One more source says so [^e99].";
    if (search_and_answer(run, "find_evidence", citations))
        run.finish();
}

void title_script(TurnRun& run)
{
    auto const user = line_after(run.request().prompt, "User: ").value_or("");
    run.event({ { "kind", "final-message" }, { "text", "Chat about " + first_words(without_markers(user), 3) } });
    run.finish();
}

// The finder's venue type of a catalogue kind, as the Venues screen reads kinds.
std::string venue_type(std::optional<std::string> const& kind)
{
    std::string lower = kind.value_or("");
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("conference") != std::string::npos || lower.find("proceeding") != std::string::npos)
        return "Conference";
    if (lower == "special_issue" || lower.find("special issue") != std::string::npos)
        return "Special issue";
    return "Journal";
}

void venue_script(TurnRun& run, bool edge)
{
    auto const title = line_after(run.request().prompt, "Manuscript title: ").value_or("");
    if (!run.event({ { "kind", "progress" }, { "text", "Reading the manuscript context" }, { "node", "plan" },
            { "status", "started" } }))
        return;
    auto const id = run.next_tool_id();
    auto const suggested = run.suggest_venues(without_markers(title), 3);
    if (!run.event({ { "kind", "tool-use-start" }, { "id", id }, { "tool", "search_venues" },
            { "args", { { "query", title } } } })
        || !run.event({ { "kind", "tool-result" }, { "id", id }, { "tool", "search_venues" },
            { "result", { { "candidates", suggested.matches } } } }))
        return;
    if (run.request().web_tools) {
        auto const web = run.next_tool_id();
        if (!run.event({ { "kind", "tool-use-start" }, { "id", web }, { "tool", "web_search" },
                { "args", { { "query", without_markers(title) + " call for papers" } } } })
            || !run.event({ { "kind", "tool-result" }, { "id", web }, { "tool", "web_search" },
                { "result", { { "results", 0 } } } }))
            return;
    }
    json candidates = json::array();
    if (edge) {
        auto candidate = [](std::string name, std::string kind, std::string id) {
            return json { { "venueName", name }, { "kind", kind }, { "venueId", id },
                { "reasoning", "Matches the manuscript title words" }, { "confidence", 0.5 } };
        };
        auto first = candidate("Scripted Journal", "Journal", "scripted-journal");
        first.update(
            { { "deadline", "2030-06-30" }, { "deadlineSourceUrl", "https://cfp.example.org/scripted-journal" },
                { "homepage", "https://example.org/scripted-journal" } });
        auto second = candidate("Scripted Conference", "Conference", "scripted-conference");
        second.update({ { "deadline", "2030-07-15" }, { "deadlineSourceUrl", "http://localhost/cfp" } });
        candidates = { first, second, candidate("Scripted Letters", "journal", "scripted-letters") };
    } else {
        for (auto const& venue : suggested.venues)
            candidates.push_back(
                { { "venueName", venue.name }, { "kind", venue_type(venue.kind) }, { "venueId", venue.venue_id },
                    { "reasoning", "Matches the manuscript title words" }, { "confidence", 0.5 } });
    }
    auto const object = json { { "candidates", candidates } }.dump();
    auto const text = edge ? "Here are the venues I found.\n\n```json\n" + object + "\n```" : object;
    run.event({ { "kind", "final-message" }, { "text", text } });
    run.finish();
}

// The unified diff of adding `added` after the first line of a file whose first line is `first`.
json edit_diff(std::string const& path, std::string const& first, std::string const& added, bool truncated)
{
    auto const unified = "--- a/" + path + "\n+++ b/" + path + "\n@@ -1,1 +1,2 @@\n " + first + "\n+" + added + "\n";
    return { { "path", path }, { "unified", unified }, { "addedLines", 1 }, { "removedLines", 0 },
        { "truncated", truncated } };
}

json create_diff(std::string const& path, std::string const& content)
{
    std::string unified = "--- /dev/null\n+++ b/" + path + "\n";
    std::size_t lines = 0;
    std::string body;
    for (std::size_t at = 0; at < content.size();) {
        auto const end = content.find('\n', at);
        body += "+" + content.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\n";
        ++lines;
        at = end == std::string::npos ? content.size() : end + 1;
    }
    unified += "@@ -0,0 +1," + std::to_string(lines) + " @@\n" + body;
    return { { "path", path }, { "unified", unified }, { "addedLines", lines }, { "removedLines", 0 },
        { "truncated", false } };
}

// Asks, honouring the conversation's always-allow grants. True when the tool may run; false when denied or stopped
// (a denial already wrote its tool result).
std::optional<bool> ask(TurnRun& run, std::string const& tool, std::string const& tool_id, json const& request,
    std::string const& kind, std::string const& path)
{
    auto const& turn = run.request();
    auto const root = turn.working_directory.value_or("");
    if (run.sessions().granted(turn.conversation_id, root, path, kind))
        return true;
    switch (run.ask_permission(request)) {
    case TurnRun::Answer::AlwaysAllow:
        run.sessions().grant(turn.conversation_id, root, path, kind);
        return true;
    case TurnRun::Answer::Allow:
        return true;
    case TurnRun::Answer::Deny:
        run.event({ { "kind", "tool-result" }, { "id", tool_id }, { "tool", tool }, { "isError", true },
            { "result", { { "error", "Permission denied by the user" } } } });
        return false;
    case TurnRun::Answer::Expired:
        run.event({ { "kind", "tool-result" }, { "id", tool_id }, { "tool", tool }, { "isError", true },
            { "result", { { "error", "Permission request expired" } } } });
        return false;
    case TurnRun::Answer::Stopped:
        return std::nullopt;
    }
    return std::nullopt;
}

json write_activity(TurnRun& run, std::string const& path, std::string const& result, std::string const& operation,
    std::string const& text)
{
    return { { "kind", "activity" }, { "text", text }, { "label", "Workspace" },
        { "status", result == "failed" ? "failed" : "completed" },
        { "data",
            { { "kind", "workspace-write" }, { "stage", "result" }, { "relPath", path }, { "result", result },
                { "operation", operation }, { "root", run.request().working_directory.value_or("") },
                { "at", now_ms() }, { "agent_label", "Scripted" } } } };
}

void permission_script(TurnRun& run, bool truncated)
{
    auto const& turn = run.request();
    auto const file = turn.root ? first_manuscript_file(*turn.root) : std::nullopt;
    if (!file) {
        run.fail("There is no file to edit in this workspace.");
        return;
    }
    auto const target = resolve_in_root(*turn.root, *file, MustExist::Yes);
    auto const content = target ? read_text_file_in_root(*turn.root, *target) : Result<std::string>(target.error());
    if (!content) {
        run.fail("cannot read " + *file + ": " + content.error().text);
        return;
    }
    auto const first = content->substr(0, content->find('\n'));
    std::string const added = "% Edited by the scripted assistant";
    auto const name = base_name(*file);
    json const args { { "rel_path", *file },
        { "edits", { { { "old_text", first }, { "new_text", first + "\n" + added } } } },
        { "agent_label", "Scripted" } };
    auto const id = run.next_tool_id();
    if (!run.event(
            { { "kind", "tool-use-start" }, { "id", id }, { "tool", "apply_workspace_edit" }, { "args", args } }))
        return;
    json const request { { "kind", "permission-request" }, { "tool", "apply_workspace_edit" }, { "input", args },
        { "title", "Edit " + name + "?" }, { "description", "The scripted assistant wants to add one comment line." },
        { "scope",
            { { "kind", "workspace-file-write" }, { "root", turn.working_directory.value_or("") },
                { "path", *file } } },
        { "diff", edit_diff(*file, first, added, truncated) } };
    auto const allowed = ask(run, "apply_workspace_edit", id, request, "workspace-file-write", *file);
    if (!allowed)
        return;
    if (!*allowed) {
        if (run.stream_text("I left " + name + " unchanged."))
            run.finish();
        return;
    }
    // Read again: the user may have saved the file while the card was open.
    auto const current = read_text_file_in_root(*turn.root, *target);
    Result<void> written = current ? Result<void>() : Result<void>(current.error());
    if (current) {
        auto edited = *current;
        auto const at = edited.find(first);
        edited.insert(
            at == std::string::npos ? 0 : at + first.size(), "\n" + added + (at == std::string::npos ? "\n" : ""));
        written = write_file_in_root(*turn.root, *target, edited);
    }
    if (!written) {
        run.event({ { "kind", "tool-result" }, { "id", id }, { "tool", "apply_workspace_edit" }, { "isError", true },
            { "result", { { "error", written.error().text } } } });
        run.event(write_activity(run, *file, "failed", "edit", "Edit failed for " + name));
        if (run.stream_text("I could not edit " + name + "."))
            run.finish();
        return;
    }
    if (!run.event({ { "kind", "tool-result" }, { "id", id }, { "tool", "apply_workspace_edit" },
            { "result", { { "rel_path", *file }, { "applied", 1 } } } })
        || !run.event(write_activity(run, *file, "written", "edit", "Saved " + name)))
        return;
    if (run.stream_text("I added one comment line to " + name + "."))
        run.finish();
}

void create_script(TurnRun& run)
{
    auto const& turn = run.request();
    if (!turn.root) {
        run.fail("There is no workspace to create a file in.");
        return;
    }
    std::string path = "notes/scripted-note.md";
    for (int n = 2; n < 100; ++n) {
        std::error_code error;
        if (!std::filesystem::exists(*turn.root / path, error))
            break;
        path = "notes/scripted-note " + std::to_string(n) + ".md";
    }
    auto const name = base_name(path);
    std::string const content = "# Scripted note\n\nCreated by the scripted assistant.\n";
    json const args { { "rel_path", path }, { "content", content }, { "agent_label", "Scripted" } };
    auto const id = run.next_tool_id();
    if (!run.event(
            { { "kind", "tool-use-start" }, { "id", id }, { "tool", "create_workspace_file" }, { "args", args } }))
        return;
    json const request { { "kind", "permission-request" }, { "tool", "create_workspace_file" }, { "input", args },
        { "title", "Create " + name + "?" }, { "description", "The scripted assistant wants to create a short note." },
        { "scope",
            { { "kind", "workspace-file-create" }, { "root", turn.working_directory.value_or("") },
                { "path", path } } },
        { "diff", create_diff(path, content) } };
    auto const allowed = ask(run, "create_workspace_file", id, request, "workspace-file-create", path);
    if (!allowed)
        return;
    if (!*allowed) {
        if (run.stream_text("I did not create " + name + "."))
            run.finish();
        return;
    }
    auto const target = resolve_in_root(*turn.root, path, MustExist::No);
    auto const written = target ? write_file_in_root(*turn.root, *target, content) : Result<void>(target.error());
    if (!written) {
        run.event({ { "kind", "tool-result" }, { "id", id }, { "tool", "create_workspace_file" }, { "isError", true },
            { "result", { { "error", written.error().text } } } });
        run.event(write_activity(run, path, "failed", "create", "Edit failed for " + name));
        run.finish();
        return;
    }
    if (!run.event({ { "kind", "tool-result" }, { "id", id }, { "tool", "create_workspace_file" },
            { "result", { { "rel_path", path }, { "created", true } } } })
        || !run.event(write_activity(run, path, "created", "create", "Created " + name)))
        return;
    if (run.stream_text("I created " + name + "."))
        run.finish();
}

void read_script(TurnRun& run)
{
    auto const& turn = run.request();
    auto const file = turn.root ? first_manuscript_file(*turn.root) : std::nullopt;
    if (file) {
        auto const id = run.next_tool_id();
        if (!run.event({ { "kind", "tool-use-start" }, { "id", id }, { "tool", "read_workspace_file" },
                { "args",
                    { { "rel_path", *file }, { "offset", 1 }, { "limit", 3 }, { "agent_label", "Scripted" } } } }))
            return;
        auto const target = resolve_in_root(*turn.root, *file, MustExist::Yes);
        auto const content = target ? read_text_file_in_root(*turn.root, *target) : Result<std::string>(target.error());
        if (!content) {
            run.event({ { "kind", "tool-result" }, { "id", id }, { "tool", "read_workspace_file" }, { "isError", true },
                { "result", { { "error", content.error().text } } } });
        } else {
            std::string lines;
            int count = 0;
            for (std::size_t at = 0; count < 3 && at < content->size(); ++count) {
                auto const end = content->find('\n', at);
                auto const stop = end == std::string::npos ? content->size() : end + 1;
                lines += content->substr(at, stop - at);
                at = stop;
            }
            std::error_code error;
            auto const modified = std::filesystem::last_write_time(*target, error);
            auto const mtime = error ? 0
                                     : std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::file_clock::to_sys(modified).time_since_epoch())
                                           .count();
            json const structured { { "rel_path", *file }, { "start_line", 1 }, { "end_line", std::max(count, 1) },
                { "content", lines }, { "sha256", sha256_of_text(*content) }, { "mtime_ms", mtime },
                { "truncated", false } };
            if (!run.event({ { "kind", "tool-result" }, { "id", id }, { "tool", "read_workspace_file" },
                    { "result", { { "structuredContent", structured } } } }))
                return;
        }
    }
    default_script(run);
}

void web_script(TurnRun& run)
{
    if (run.request().web_tools) {
        auto const question = without_markers(question_of(run.request().prompt));
        auto const search = run.next_tool_id();
        auto const fetch = run.next_tool_id();
        if (!run.event({ { "kind", "tool-use-start" }, { "id", search }, { "tool", "web_search" },
                { "args", { { "query", first_words(question, 6) } } } })
            || !run.event({ { "kind", "tool-result" }, { "id", search }, { "tool", "web_search" },
                { "result", { { "results", 0 } } } })
            || !run.event({ { "kind", "tool-use-start" }, { "id", fetch }, { "tool", "web_fetch" },
                { "args", { { "url", "https://example.org/" } } } })
            || !run.event({ { "kind", "tool-result" }, { "id", fetch }, { "tool", "web_fetch" },
                { "result", { { "status", "not fetched (scripted provider)" } } } }))
            return;
    } else if (!run.event({ { "kind", "progress" }, { "text", "Web tools are turned off" }, { "node", "tool" } })) {
        return;
    }
    default_script(run);
}

}

Script choose_script(std::string_view prompt)
{
    if (prompt.starts_with("Give a SHORT title"))
        return Script::Title;
    if (prompt.find("Reply with ONLY a single JSON object") != std::string_view::npos)
        return prompt.find("[[script:venue-edge]]") != std::string_view::npos ? Script::VenueEdge : Script::Venue;
    if (auto const marker = first_marker(prompt)) {
        static std::pair<std::string_view, Script> const names[] = { { "permission", Script::Permission },
            { "truncated", Script::Truncated }, { "create", Script::Create }, { "read", Script::Read },
            { "web", Script::Web }, { "slow", Script::Slow }, { "hang", Script::Hang }, { "no-done", Script::NoDone },
            { "error", Script::Error }, { "error-retryable", Script::ErrorRetryable },
            { "http-error", Script::HttpError }, { "bad-citation", Script::BadCitation } };
        for (auto const& [name, script] : names) {
            if (*marker == name)
                return script;
        }
    }
    if (prompt.find("\nEvidence:") != std::string_view::npos && has_evidence(prompt, "[e1]"))
        return Script::Grounded;
    return Script::Default;
}

void run_script(Script script, TurnRun& run)
{
    switch (script) {
    case Script::Title:
        return title_script(run);
    case Script::Venue:
    case Script::VenueEdge:
        return venue_script(run, script == Script::VenueEdge);
    case Script::Permission:
    case Script::Truncated:
        return permission_script(run, script == Script::Truncated);
    case Script::Create:
        return create_script(run);
    case Script::Read:
        return read_script(run);
    case Script::Web:
        return web_script(run);
    case Script::Slow:
        run.set_chunk_pause(300ms);
        return default_script(run,
            "\n\nThis answer streams slowly, so that there is time to stop it. It goes on for a while: each chunk "
            "waits a little before the next one, and the whole answer takes about ten seconds to arrive.");
    case Script::Hang:
        if (run.event({ { "kind", "progress" }, { "text", "Waiting" }, { "node", "tool" } }))
            run.wait_until_stopped();
        return;
    case Script::NoDone:
        if (opening(run) && search_and_answer(run, "search_papers")) {
            run.event({ { "kind", "final-message" }, { "text", default_answer(run, "search_papers", 0) } });
            run.abandon();
        }
        return;
    case Script::Error:
        if (run.stream_text("Let me check\u2026"))
            run.fail("The scripted provider refused this request.");
        return;
    case Script::ErrorRetryable:
        return run.fail("stream disconnected: socket hang up");
    case Script::HttpError:
        return run.fail(std::string(scripted_http_error)); // Answered before the stream by the route.
    case Script::BadCitation:
        return grounded_script(run, true);
    case Script::Grounded:
        return grounded_script(run, false);
    case Script::Default:
        return default_script(run);
    }
}

}
