#pragma once
// The tools one turn's agent program may call through the engine's MCP endpoint: the research tools over the
// library, and, when the turn works in a manuscript folder, the workspace tools confined to that folder. Every call
// shows in the turn's stream as a tool row; every write first asks the user with a permission card.
#include "agent/host_tools.h"
#include "agent/mcp.h"
#include "agent/turn.h"
#include "citations/store.h"
#include "manuscripts/store.h"
#include "references/catalogues.h"
#include "references/store.h"
#include "venues/store.h"
#include <condition_variable>
#include <mutex>

namespace fenk::engine {

// What the research tools read.
struct ResearchLibrary {
    ReferenceStore& references;
    CitationStore& citations;
    VenueStore& venues;
    ManuscriptStore& manuscripts;
    Catalogues const& catalogues;
};

class TurnTools final : public McpTools {
public:
    // `host`: the shell's compile and history commands; null when no shell named them (they then answer why).
    // `agent_label`: the name presence marks show ("Codex", "Claude").
    TurnTools(TurnRun&, ResearchLibrary, HostTools const* host, std::string agent_label);

    std::vector<McpTool> const& tools() const override { return m_tools; }
    ToolAnswer call(std::string const& name, nlohmann::json const& arguments, StillWanted const&) override;

    // Once the program has ended or was stopped: later calls are refused, a permission card still waiting is
    // withdrawn, and this returns when the calls under way have returned, so no call outlives the turn it reports
    // to.
    void end_calls();

    // Research tools; public for the tests, like the workspace ones below.
    ToolAnswer search_papers(nlohmann::json const&);
    ToolAnswer suggest_citations(nlohmann::json const&);
    ToolAnswer find_evidence(nlohmann::json const&);
    ToolAnswer list_project_papers(nlohmann::json const&);
    ToolAnswer get_paper_context(nlohmann::json const&);
    ToolAnswer get_full_document_text(nlohmann::json const&);
    ToolAnswer discover_papers(nlohmann::json const&);
    ToolAnswer search_venues(nlohmann::json const&);

    ToolAnswer get_current_app_context(nlohmann::json const&);
    ToolAnswer read_attachment(nlohmann::json const&);
    ToolAnswer list_authorized_workspaces(nlohmann::json const&);
    ToolAnswer workspace_info(nlohmann::json const&);
    ToolAnswer list_workspace_files(nlohmann::json const&);
    ToolAnswer search_workspace_files(nlohmann::json const&);
    ToolAnswer stat_workspace_file(nlohmann::json const&);
    ToolAnswer check_workspace_files(nlohmann::json const&);
    ToolAnswer read_workspace_file(nlohmann::json const&);
    ToolAnswer workspace_read_many(nlohmann::json const&);
    ToolAnswer create_workspace_file(nlohmann::json const&, StillWanted const&);
    ToolAnswer apply_workspace_edit(nlohmann::json const&, StillWanted const&);
    ToolAnswer write_workspace_file(nlohmann::json const&, StillWanted const&);
    ToolAnswer import_workspace_attachment(nlohmann::json const&, StillWanted const&);
    ToolAnswer compile_workspace_latex(nlohmann::json const&);
    ToolAnswer save_workspace_version(nlohmann::json const&);
    ToolAnswer list_workspace_versions(nlohmann::json const&);
    ToolAnswer get_workspace_version_diff(nlohmann::json const&);
    ToolAnswer workspace_revert(nlohmann::json const&, StillWanted const&);

    enum class Asked { Allowed, Denied, Expired, Stopped };

private:
    // The permission card for a write; one at a time for the turn, honouring the conversation's grants.
    Asked ask(std::string const& tool, nlohmann::json request, std::string const& kind, std::string const& path,
        StillWanted const&);
    // The workspace-write activity that finishes a write's file mark.
    void report_write(
        std::string const& path, std::string const& result, std::string const& operation, std::string const& text);
    ToolAnswer replace_file(std::string const& tool, nlohmann::json const& given, std::string const& rel_path,
        std::filesystem::path const& path, std::string const& before, std::string const& after,
        std::string const& operation, StillWanted const&);
    ToolAnswer host_command(std::string const& command, nlohmann::json arguments, std::chrono::milliseconds deadline);

    TurnRun& m_run;
    ResearchLibrary m_library;
    HostTools const* m_host;
    std::string m_agent_label;
    std::vector<McpTool> m_tools;
    std::mutex m_asking; // The engine keeps one permission request pending per conversation.
    std::mutex m_calls_mutex;
    std::condition_variable m_calls_changed;
    int m_calls_in_flight = 0;
    bool m_calls_ended = false;
};

// The tool's error for an answer other than Allowed; nothing for Allowed.
std::optional<ToolAnswer> refusal(TurnTools::Asked);

}
