/*
 * Builds the list of tools one turn offers its agent program and runs each call against that turn.
 * The constructor fixes the list: the research tools and the app-context tool always,
 * read_attachment when the request has attachments, and the workspace tools when it has an
 * authorised root. call dispatches by name to a member function and reports the call as
 * tool-use-start and tool-result events on the turn. The five tools that change the workspace also
 * receive a still_wanted check for their permission questions, which pass one at a time through
 * ask. end_calls refuses new calls and blocks until those in flight return.
 */
#include "agent/turn_tools.h"
#include "agent/conversations.h"
#include "agent/events.h"
#include "agent/tool_arguments.h"
#include "base/text.h"
#include "log/log.h"
#include <chrono>

namespace fenk::engine {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// `properties` is always an object: a program that validates the list drops every tool for one null.
json object_schema(json properties = json::object(), std::vector<std::string> required = {})
{
    // An explicit null becomes an empty object too. `required` is written only when it names at
    // least one property.
    if (properties.is_null())
        properties = json::object();
    json schema { { "type", "object" }, { "properties", std::move(properties) } };
    if (!required.empty())
        schema["required"] = std::move(required);
    return schema;
}

json text_property(std::string description)
{
    return { { "type", "string" }, { "description", std::move(description) } };
}
// Typed "integer", so a program that checks arguments against the schema refuses fractions.
json number_property(std::string description)
{
    return { { "type", "integer" }, { "description", std::move(description) } };
}

// Shared property schemas for a project-relative path and the optional agent label, used by
// several workspace tools.
json const rel_path = text_property("Project-relative path, '/'-separated.");
json const agent_label = text_property("Optional name of the agent shown on presence marks.");

// Offered in every turn, and each entry here has its last field set. In workspace_tools that field
// is left off the tools that create, edit, write, import, revert, compile or save a version. The
// ranges and defaults in the descriptions are text only: the schemas carry no minimum, maximum or
// default.
std::vector<McpTool> research_tools()
{
    return {
        { "search_papers",
            "Search the user's reference library (titles, authors, abstracts and the text of indexed PDFs).",
            object_schema({ { "query", text_property("Words to look for.") },
                              { "limit", number_property("At most this many papers (1-50, default 10).") } },
                { "query" }),
            true },
        { "suggest_citations",
            "Papers of the user's library worth citing for a passage of manuscript text; already cited keys are left "
            "out.",
            object_schema({ { "text", text_property("The manuscript passage.") },
                              { "limit", number_property("At most this many (1-50, default 5).") } },
                { "text" }),
            true },
        { "find_evidence",
            "Passages of the user's indexed PDFs that support or discuss a claim, with paper, page and confidence.",
            object_schema({ { "claim", text_property("The claim or question.") },
                              { "limit", number_property("At most this many passages (1-40, default 8).") },
                              { "paper_ids",
                                  { { "type", "array" }, { "items", { { "type", "string" } } },
                                      { "description", "Only these papers." } } } },
                { "claim" }),
            true },
        { "list_project_papers",
            "The papers linked to this manuscript, or, outside a manuscript, the newest papers of the library.",
            object_schema({ { "limit", number_property("At most this many (1-500, default 100).") } }), true },
        { "get_paper_context",
            "One paper's record (authors, year, venue, DOI, abstract) and its passages best matching an optional "
            "query.",
            object_schema({ { "paper_id", text_property("The paper's id.") },
                { "citekey", text_property("Or its citation key.") },
                { "query", text_property("Optional words to pick passages by.") } }),
            true },
        { "get_full_document_text", "The indexed text of one paper in reading order, page by page, cut at max_chars.",
            object_schema(
                { { "paper_id", text_property("The paper's id.") },
                    { "start_page", number_property("First page (default 1).") },
                    { "end_page", number_property("Last page (default: the last).") },
                    { "max_chars", number_property("At most this many characters (1000-200000, default 60000).") } },
                { "paper_id" }),
            true },
        { "discover_papers",
            "Search the online catalogues (OpenAlex) for papers that are not in the library yet, when online access is "
            "on.",
            object_schema({ { "query", text_property("Words to look for.") },
                              { "limit", number_property("At most this many (1-25, default 10).") } },
                { "query" }),
            true },
        { "search_venues", "Search the catalogue of journals and conferences (scope, fields, metrics, deadlines).",
            object_schema({ { "query", text_property("Words, a name or an ISSN.") },
                              { "limit", number_property("At most this many (1-50, default 10).") } },
                { "query" }),
            true },
    };
}

// Offered only when the request has an authorised root. `read_range` serves both
// read_workspace_file and each item of workspace_read_many, so the two take the same arguments.
std::vector<McpTool> workspace_tools()
{
    json const read_range { { "rel_path", rel_path },
        { "offset", number_property("First line to read, from 1 (default 1).") },
        { "limit", number_property("At most this many lines (1-4000, default 2000).") } };
    // One replacement in apply_workspace_edit's `edits` list. Only old_text and new_text are
    // required.
    json const edit_item { { "type", "object" },
        { "properties",
            { { "old_text", text_property("Exact text to replace.") },
                { "new_text", text_property("Its replacement.") },
                { "occurrence", number_property("Which occurrence of old_text, from 1, when it is repeated.") } } },
        { "required", { "old_text", "new_text" } } };
    // Of the caps the descriptions state, only the list lengths reach the schema, as maxItems 200
    // and 20. write_workspace_file requires expected_sha256, while apply_workspace_edit leaves it
    // optional.
    return {
        { "workspace_info", "The workspace root, its name, file counts and likely main .tex files.",
            object_schema({ { "root", text_property("Ignored: always the current workspace.") } }), true },
        { "list_workspace_files", "Files and folders of the workspace (or of one folder of it).",
            object_schema({ { "path", text_property("A folder to list, project-relative (default: all).") },
                { "max_entries", number_property("At most this many entries (1-5000, default 1000).") } }),
            true },
        { "search_workspace_files", "Search the text files of the workspace, line by line.",
            object_schema(
                { { "query", text_property("Text or regular expression.") }, { "regex", { { "type", "boolean" } } },
                    { "case_sensitive", { { "type", "boolean" } } }, { "whole_word", { { "type", "boolean" } } },
                    { "max_results", number_property("At most this many matches (1-2000, default 200).") } },
                { "query" }),
            true },
        { "stat_workspace_file", "Whether a file exists, its size, modification time and sha256.",
            object_schema({ { "rel_path", rel_path } }, { "rel_path" }), true },
        { "check_workspace_files",
            "sha256 and modification time of several files (at most 200), to see whether they changed.",
            object_schema(
                { { "files",
                    { { "type", "array" }, { "maxItems", 200 },
                        { "items",
                            object_schema({ { "rel_path", rel_path },
                                              { "expected_sha256", text_property("The sha256 read before.") } },
                                { "rel_path" }) } } } },
                { "files" }),
            true },
        { "read_workspace_file",
            "Lines of a text file with the whole file's sha256 and mtime_ms (freshness markers for later edits); at "
            "most 1 MiB of them, and a notice of where to read on when a read stops there.",
            object_schema(read_range, { "rel_path" }), true },
        { "workspace_read_many", "Several read_workspace_file reads at once (at most 20 files, 4 MiB in all).",
            object_schema(
                { { "files",
                    { { "type", "array" }, { "maxItems", 20 },
                        { "items", object_schema(read_range, { "rel_path" }) } } } },
                { "files" }),
            true },
        { "create_workspace_file", "Create a new UTF-8 text file; never overwrites. Asks the user first.",
            object_schema({ { "rel_path", rel_path }, { "content", text_property("The whole text.") },
                              { "agent_label", agent_label } },
                { "rel_path", "content" }) },
        { "apply_workspace_edit",
            "Replace exact texts in a file. Pass expected_sha256 from the last read; use occurrence for repeated text. "
            "Asks the user first.",
            object_schema({ { "rel_path", rel_path }, { "edits", { { "type", "array" }, { "items", edit_item } } },
                              { "expected_sha256", text_property("The sha256 of the file as last read.") },
                              { "agent_label", agent_label } },
                { "rel_path", "edits" }) },
        { "write_workspace_file",
            "Replace a whole existing file after an untruncated read; expected_sha256 is that read's sha256. Asks the "
            "user first.",
            object_schema({ { "rel_path", rel_path }, { "content", text_property("The whole new text.") },
                              { "expected_sha256", text_property("The sha256 of the file as last read.") },
                              { "agent_label", agent_label } },
                { "rel_path", "content", "expected_sha256" }) },
        { "import_workspace_attachment",
            "Copy a file the user attached to this message into the project (figures, PDFs). Asks the user first.",
            object_schema({ { "source_path", text_property("The attached file's path as given in the prompt.") },
                              { "rel_path", text_property("A new project-relative destination.") },
                              { "agent_label", agent_label } },
                { "source_path", "rel_path" }) },
        { "compile_workspace_latex", "Compile the manuscript with LaTeX and report its errors.",
            object_schema(
                { { "main_tex_path", text_property("The entry .tex file, project-relative (default: main.tex).") } }) },
        { "save_workspace_version", "Save the project as a version in its history, with a short label.",
            object_schema({ { "label", text_property("A short label.") } }) },
        { "list_workspace_versions", "The newest saved versions of the project.", object_schema(), true },
        { "get_workspace_version_diff", "What one saved version changed (statistics and patch).",
            object_schema({ { "version", text_property("The version's hash.") } }, { "version" }), true },
        { "workspace_revert",
            "Restore the project to a saved version (the state before is saved first). Asks the user first.",
            object_schema({ { "version", text_property("The version's hash.") } }, { "version" }) },
    };
}

// Uses the system clock, not the steady one, so the stamp is a point in calendar time that means
// something outside the engine.
std::int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}

// Tools keep this order: the research tools, get_current_app_context, read_attachment when there
// are attachments, then list_authorized_workspaces and the workspace tools when `root` is set.
// `root` is the canonical folder, while the permission and host calls below use working_directory
// as sent.
TurnTools::TurnTools(TurnRun& run, ResearchLibrary library, HostTools const* host, std::string agent_label)
    : m_run(run)
    , m_library(library)
    , m_host(host)
    , m_agent_label(std::move(agent_label))
    , m_tools(research_tools())
{
    m_tools.push_back({ "get_current_app_context", "What the user is working on in Fenk right now, as far as known.",
        object_schema(), true });
    if (!run.request().attachments.empty())
        m_tools.push_back({ "read_attachment",
            "The text of a file the user attached to this message (a PDF's pages, a text file's lines), cut at "
            "max_chars.",
            object_schema(
                { { "path", text_property("The attached file's path as given in the prompt.") },
                    { "max_chars", number_property("At most this many characters (1000-200000, default 60000).") } },
                { "path" }),
            true });
    if (run.request().root) {
        m_tools.push_back({ "list_authorized_workspaces", "The workspace folders this conversation may use.",
            object_schema(), true });
        for (auto& tool : workspace_tools())
            m_tools.push_back(std::move(tool));
    }
}

// A call counts as in flight from here until it returns, so end_calls can wait for it. A call
// after end_calls gets a failure and writes no event.
ToolAnswer TurnTools::call(std::string const& name, json const& arguments, StillWanted const& caller_waits)
{
    {
        std::lock_guard lock(m_calls_mutex);
        if (m_calls_ended)
            return ToolAnswer::failure("The turn has ended.");
        ++m_calls_in_flight;
    }
    // The destructor counts the call down and wakes end_calls on every return below.
    struct Returned {
        TurnTools& tools;
        ~Returned()
        {
            std::lock_guard lock(tools.m_calls_mutex);
            --tools.m_calls_in_flight;
            tools.m_calls_changed.notify_all();
        }
    } returned { *this };
    // Permission waits end as soon as end_calls is called or the caller stops waiting, instead of
    // running until the request expires.
    StillWanted const still_wanted = [&] {
        {
            std::lock_guard lock(m_calls_mutex);
            if (m_calls_ended)
                return false;
        }
        return caller_waits();
    };
    // Checked before an id is taken, so a call in a stopped turn writes no events.
    if (m_run.stopped())
        return ToolAnswer::failure("The turn was stopped.");
    auto const id = m_run.next_tool_id();
    auto shown_arguments = arguments;
    // The event shows this turn's agent label unless the program sent one. The tool itself
    // receives `arguments` unchanged.
    if (!shown_arguments.contains("agent_label"))
        shown_arguments["agent_label"] = m_agent_label;
    m_run.event({ { "kind", "tool-use-start" }, { "id", id }, { "tool", name }, { "server", mcp_server_name },
        { "args", shown_arguments } });

    using Plain = ToolAnswer (TurnTools::*)(json const&);
    using Writing = ToolAnswer (TurnTools::*)(json const&, StillWanted const&);
    // Static, so each map is built once, and C++ makes that first construction thread-safe. The
    // maps differ only in that writing tools also get `still_wanted`, for their permission
    // question. A name in neither map keeps the "Unknown tool" failure, which is still reported as
    // a tool-result.
    static std::map<std::string_view, Plain> const plain { { "search_papers", &TurnTools::search_papers },
        { "suggest_citations", &TurnTools::suggest_citations }, { "find_evidence", &TurnTools::find_evidence },
        { "list_project_papers", &TurnTools::list_project_papers },
        { "get_paper_context", &TurnTools::get_paper_context },
        { "get_full_document_text", &TurnTools::get_full_document_text },
        { "discover_papers", &TurnTools::discover_papers }, { "search_venues", &TurnTools::search_venues },
        { "get_current_app_context", &TurnTools::get_current_app_context },
        { "read_attachment", &TurnTools::read_attachment },
        { "list_authorized_workspaces", &TurnTools::list_authorized_workspaces },
        { "workspace_info", &TurnTools::workspace_info }, { "list_workspace_files", &TurnTools::list_workspace_files },
        { "search_workspace_files", &TurnTools::search_workspace_files },
        { "stat_workspace_file", &TurnTools::stat_workspace_file },
        { "check_workspace_files", &TurnTools::check_workspace_files },
        { "read_workspace_file", &TurnTools::read_workspace_file },
        { "workspace_read_many", &TurnTools::workspace_read_many },
        { "compile_workspace_latex", &TurnTools::compile_workspace_latex },
        { "save_workspace_version", &TurnTools::save_workspace_version },
        { "list_workspace_versions", &TurnTools::list_workspace_versions },
        { "get_workspace_version_diff", &TurnTools::get_workspace_version_diff } };
    static std::map<std::string_view, Writing> const writing { { "create_workspace_file",
                                                                   &TurnTools::create_workspace_file },
        { "apply_workspace_edit", &TurnTools::apply_workspace_edit },
        { "write_workspace_file", &TurnTools::write_workspace_file },
        { "import_workspace_attachment", &TurnTools::import_workspace_attachment },
        { "workspace_revert", &TurnTools::workspace_revert } };

    ToolAnswer answer = ToolAnswer::failure("Unknown tool: " + name);
    // A thrown exception is logged with its text, while the program gets only a generic failure.
    try {
        if (auto const found = plain.find(name); found != plain.end())
            answer = (this->*found->second)(arguments);
        else if (auto const found = writing.find(name); found != writing.end())
            answer = (this->*found->second)(arguments, still_wanted);
    } catch (std::exception const& failure) {
        log_line("[agent] the tool " + name + " failed: " + failure.what());
        answer = ToolAnswer::failure("The tool failed inside the engine.");
    }
    // A failure reads {"error": text}, as a denial must; a result keeps the shape read results have for presence.
    json result { { "kind", "tool-result" }, { "id", id }, { "tool", name }, { "server", mcp_server_name },
        { "result",
            answer.is_error ? shown_value(answer.structured)
                            : json { { "structuredContent", shown_value(answer.structured) } } } };
    if (answer.is_error)
        result["isError"] = true;
    // Only the event's copy passes through shown_value; the answer returns to the program as the
    // tool made it.
    m_run.event(std::move(result));
    return answer;
}

// Waits with the mutex released until the count reaches zero. Because still_wanted reads
// m_calls_ended, pending permission questions end here instead of holding this up until they
// expire.
void TurnTools::end_calls()
{
    std::unique_lock lock(m_calls_mutex);
    m_calls_ended = true;
    m_calls_changed.wait(lock, [this] { return m_calls_in_flight == 0; });
}

// m_asking lets one question wait at a time, so a second writing call waits here until the first
// is answered. An "always allow" given to the first is then found by the second call's `granted`
// check without asking again. Grants are keyed by conversation, working directory as sent ("" when
// absent), path and kind.
TurnTools::Asked TurnTools::ask(std::string const& tool, json request, std::string const& kind, std::string const& path,
    StillWanted const& still_wanted)
{
    std::lock_guard one_at_a_time(m_asking);
    auto const& turn = m_run.request();
    auto const root = turn.working_directory.value_or("");
    if (m_run.sessions().granted(turn.conversation_id, root, path, kind))
        return Asked::Allowed;
    // These two fields replace any of the same name in `request`; ask_permission adds the id.
    request["kind"] = "permission-request";
    request["tool"] = tool;
    switch (m_run.ask_permission(std::move(request), still_wanted)) {
    case TurnRun::Answer::AlwaysAllow:
        // Only AlwaysAllow records a grant; Allow covers this call alone.
        m_run.sessions().grant(turn.conversation_id, root, path, kind);
        return Asked::Allowed;
    case TurnRun::Answer::Allow:
        return Asked::Allowed;
    case TurnRun::Answer::Deny:
        return Asked::Denied;
    case TurnRun::Answer::Expired:
        return Asked::Expired;
    case TurnRun::Answer::Stopped:
        return Asked::Stopped;
    }
    return Asked::Stopped;
}

// Turns a refused permission into the failure the tool returns; nullopt means the tool may go on.
std::optional<ToolAnswer> refusal(TurnTools::Asked asked)
{
    switch (asked) {
    case TurnTools::Asked::Allowed:
        return std::nullopt;
    case TurnTools::Asked::Denied:
        return ToolAnswer::failure("Permission denied by the user");
    case TurnTools::Asked::Expired:
        return ToolAnswer::failure("Permission request expired");
    case TurnTools::Asked::Stopped:
        return ToolAnswer::failure("The turn was stopped.");
    }
    return std::nullopt;
}

void TurnTools::report_write(
    std::string const& path, std::string const& result, std::string const& operation, std::string const& text)
{
    // Any result but "failed" shows as completed. `root` is the working directory as sent, and
    // `at` is wall-clock milliseconds.
    m_run.event({ { "kind", "activity" }, { "text", text }, { "label", "Workspace" },
        { "status", result == "failed" ? "failed" : "completed" },
        { "data",
            { { "kind", "workspace-write" }, { "stage", "result" }, { "relPath", path }, { "result", result },
                { "operation", operation }, { "root", m_run.request().working_directory.value_or("") },
                { "at", now_ms() }, { "agent_label", m_agent_label } } } });
}

// Without m_host this fails at once, before any argument is touched.
ToolAnswer TurnTools::host_command(std::string const& command, json arguments, std::chrono::milliseconds deadline)
{
    if (!m_host)
        return ToolAnswer::failure("Compiling and version history run in the Fenk window, and this engine was not "
                                   "started by one.");
    // Always set, replacing any root the caller put in `arguments`, so the host works in this
    // turn's directory as sent.
    arguments["root"] = m_run.request().working_directory.value_or("");
    auto reply = m_host->invoke(command, arguments, deadline);
    if (!reply)
        return ToolAnswer::failure(reply.error().text);
    // A reply that is not an object is wrapped: a reply of "ok" becomes {"result": "ok"}.
    return { reply->is_object() ? *reply : json { { "result", *reply } }, false };
}

}
