#pragma once
// The user's own agent programs, `codex` and `claude`, as their public documentation describes them: how to tell
// whether the user is signed in, which models they offer, the command line of one non-interactive turn, and how
// each line of their JSON stream reads as this engine's turn events. Pure: no process is started here.
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

struct ProgramModel {
    std::string id; // Handed to the program unchanged; "default" leaves the choice to the program.
    std::string label;
    std::string detail;
};

// What one turn asks of the program.
struct ProgramTurn {
    std::optional<std::string> model; // An offered id other than "default", else the program's own choice.
    std::optional<std::string> resume; // The program's session to go on with.
    std::filesystem::path folder; // Its working folder.
    std::filesystem::path private_folder; // Readable by this user only; where `ProgramLaunch::private_file` goes.
    std::string tools_url; // The engine's MCP endpoint; empty for a turn without the engine's tools (a title).
    std::string tools_secret; // The turn's secret for it.
    std::vector<std::string> tool_names; // The engine's tools this turn lists, to allow them up front.
    bool web_tools = false;
};

struct ProgramLaunch {
    std::vector<std::string> arguments; // After the program's own path; the prompt goes to standard input.
    std::vector<std::pair<std::string, std::string>> environment; // Set over the user's own.
    // A file only this turn reads (the MCP configuration holding the secret): name in the turn's private folder and
    // content. The argument that names it is already in `arguments`.
    std::optional<std::pair<std::string, std::string>> private_file;
};

// What the program's stream says, as the turn takes it.
class ProgramEvents {
public:
    virtual ~ProgramEvents() = default;
    virtual void text(std::string_view chunk) = 0;
    virtual void event(nlohmann::json event) = 0; // A turn event other than text.
    virtual std::string next_tool_id() = 0;
    virtual void session(std::string const& id) = 0; // The program's session, to resume later.
    virtual void completed(nlohmann::json usage) = 0;
    virtual void failed(std::string const& message) = 0;
    // The run must not go on (it would answer without the engine's tools): the program is ended at once and the
    // turn fails with `message`.
    virtual void give_up(std::string const& message) = 0;
};

// Reads one program's stream, line by line; keeps what it needs between lines.
class ProgramStream {
public:
    virtual ~ProgramStream() = default;
    virtual void line(nlohmann::json const& line, ProgramEvents&) = 0;
    // After the last line: a message that explains a run that ended without completing, when the stream had one.
    virtual std::optional<std::string> last_error() const = 0;
};

class AgentProgram {
public:
    virtual ~AgentProgram() = default;
    virtual std::string_view id() const = 0; // "codex", "claude": also the program's name.
    virtual std::string_view display_name() const = 0; // "Codex", "Claude".
    using Environment = std::function<std::optional<std::string>(char const*)>;
    // Whether the user's own files or environment already show a sign-in, without running anything; nothing when
    // only the program's check can tell.
    virtual std::optional<bool> signed_in_by_files(std::filesystem::path const& home, Environment const&) const = 0;
    // The arguments of the program's own sign-in check, and whether its exit code and output say signed in.
    virtual std::vector<std::string> status_arguments() const = 0;
    virtual bool signed_in(std::optional<int> exit_code, std::string const& output) const = 0;
    virtual std::vector<ProgramModel> models() const = 0; // The program's default first.
    virtual ProgramLaunch launch(ProgramTurn const&) const = 0;
    // Whether a failed resume is the program's own answer that it no longer has the session (and a fresh one is
    // right), rather than a failure a fresh session would meet too (a rate limit, the network).
    virtual bool is_lost_session(std::string_view failure) const = 0;
    virtual std::unique_ptr<ProgramStream> stream(ProgramTurn const&) const = 0;
};

std::unique_ptr<AgentProgram> codex_program();
std::unique_ptr<AgentProgram> claude_program();

// Whether a failure message means the user is not signed in (an expired login, a revoked key).
bool is_sign_in_failure(std::string_view message);

// Where the program may live when the desktop launch does not see the login shell's PATH: `path_value` first, then
// the folders installers put such programs in below `home`, then the system's.
std::optional<std::filesystem::path> find_agent_program(
    std::string_view name, std::string_view path_value, std::filesystem::path const& home);

// The environment a program runs in: the user's own, without the engine's tokens, its own folder first on PATH
// (where a Node version manager keeps `node`), and `overrides` over it.
std::vector<std::string> program_environment(
    std::filesystem::path const& program, std::vector<std::pair<std::string, std::string>> const& overrides = {});

}
