#include "agent/program_turn.h"
#include "agent/conversations.h"
#include "agent/program_prompt.h"
#include "base/child_process.h"
#include "base/text.h"
#include "http/bounded_json.h"
#include "log/log.h"
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fenk::engine {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t longest_line = 16u << 20; // A line of the stream larger than this is cut and dropped.
constexpr std::size_t kept_error_output = 8192;
constexpr std::size_t history_messages = 24;
constexpr std::size_t history_characters = 12000;
constexpr auto exit_wait = 5s;

// What one run of the program said, as the turn takes it.
class Outcome final : public ProgramEvents {
public:
    explicit Outcome(TurnRun& run)
        : m_run(run)
    {
    }
    void text(std::string_view chunk) override { m_run.append_text(chunk); }
    void event(json event) override { m_run.event(std::move(event)); }
    std::string next_tool_id() override { return m_run.next_tool_id(); }
    void session(std::string const& id) override { session_id = id; }
    void completed(json value) override { usage = std::move(value); }
    void failed(std::string const& message) override { failure = message; }
    void give_up(std::string const& message) override
    {
        failure = message;
        given_up = true;
    }

    std::optional<std::string> session_id;
    std::optional<json> usage;
    std::optional<std::string> failure;
    bool given_up = false;

private:
    TurnRun& m_run;
};

Result<void> make_private_folder(std::filesystem::path const& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return Error { "cannot make " + folder.string() + ": " + error.message() };
    ::chmod(folder.c_str(), 0700);
    return {};
}

// A folder of its own for one turn, removed with it.
class TurnFolder {
public:
    static Result<TurnFolder> make(std::filesystem::path const& below)
    {
        if (auto made = make_private_folder(below); !made)
            return made.error();
        auto pattern = (below / "turn-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return Error { "cannot make a folder for the turn: " + std::string(std::strerror(errno)) };
        return TurnFolder(pattern);
    }
    TurnFolder(TurnFolder&& other) noexcept
        : m_path(std::exchange(other.m_path, {}))
    {
    }
    TurnFolder(TurnFolder const&) = delete;
    ~TurnFolder()
    {
        std::error_code error;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, error);
    }
    std::filesystem::path const& path() const { return m_path; }

private:
    explicit TurnFolder(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }
    std::filesystem::path m_path;
};

Result<void> write_private_file(std::filesystem::path const& path, std::string const& content)
{
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error { "cannot write " + path.string() + ": " + std::strerror(errno) };
    UniqueFd owner(fd);
    for (std::size_t written = 0; written < content.size();) {
        auto const count = ::write(fd, content.data() + written, content.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return Error { "cannot write " + path.string() + ": " + std::strerror(errno) };
        written += static_cast<std::size_t>(count);
    }
    return {};
}

std::string exit_text(std::string_view program, ExitStatus const& status)
{
    if (status.signal)
        return std::string(program) + " stopped unexpectedly (signal " + std::to_string(*status.signal) + ")";
    if (status.code && *status.code != 0)
        return std::string(program) + " stopped unexpectedly (exit status " + std::to_string(*status.code) + ")";
    return std::string(program) + " ended without an answer";
}

// Ends the program's whole group: asked first, killed after the grace.
void end_group(ChildProcess& child, std::chrono::milliseconds grace)
{
    child.kill_group(SIGTERM);
    if (!child.wait_until(std::chrono::steady_clock::now() + grace))
        child.kill_group(SIGKILL);
    child.wait();
    // What the program started and left behind in its group goes too.
    ::kill(-child.pid(), SIGKILL);
}

enum class Ended { Stopped, Ran };

// One run of the program; `outcome` holds what its stream said.
Ended run_once(ProgramTurnSetup const& setup, TurnRun& run, ProgramTurn const& turn, std::string const& prompt,
    Outcome& outcome, std::string& error_output)
{
    auto const launch = setup.program.launch(turn);
    if (launch.private_file) {
        if (auto written
            = write_private_file(turn.private_folder / launch.private_file->first, launch.private_file->second);
            !written) {
            outcome.failed(written.error().text);
            return Ended::Ran;
        }
    }
    auto spawned = ChildProcess::spawn({
        .program = setup.executable,
        .arguments = launch.arguments,
        .environment = program_environment(setup.executable, launch.environment),
        .working_directory = turn.folder,
        .stdin_mode = StdinMode::Pipe,
        .on_parent_exit = OnParentExit::Kill,
    });
    if (!spawned) {
        outcome.failed("Could not start " + setup.executable.string() + ": " + spawned.error().text);
        return Ended::Ran;
    }
    auto& child = *spawned;
    ::fcntl(child.stdin_pipe().get(), F_SETFL, O_NONBLOCK);
    std::size_t prompt_sent = 0;
    auto stream = setup.program.stream(turn);
    LineSplitter lines(longest_line);
    auto const take_line = [&](std::string_view line) {
        if (trim_white_space(line).empty())
            return;
        // The line carries the model's tool calls as the model wrote them.
        auto const parsed = parse_bounded_json(line);
        if (parsed.is_object())
            stream->line(parsed, outcome);
        else
            error_output += std::string(line.substr(0, 500)) + "\n"; // Some errors are printed as plain text.
    };
    char buffer[65536];
    while (child.stdout_pipe() || child.stderr_pipe()) {
        if (!run.tick()) {
            end_group(child, setup.stop_grace);
            return Ended::Stopped;
        }
        if (outcome.given_up) {
            end_group(child, setup.stop_grace);
            return Ended::Ran;
        }
        pollfd watched[3];
        UniqueFd* owners[3];
        int count = 0;
        for (auto* pipe : { &child.stdout_pipe(), &child.stderr_pipe() })
            if (*pipe) {
                watched[count] = { pipe->get(), POLLIN, 0 };
                owners[count++] = pipe;
            }
        if (child.stdin_pipe()) {
            watched[count] = { child.stdin_pipe().get(), POLLOUT, 0 };
            owners[count++] = &child.stdin_pipe();
        }
        if (::poll(watched, count, 200) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < count; ++i) {
            if (!watched[i].revents)
                continue;
            auto& pipe = *owners[i];
            if (&pipe == &child.stdin_pipe()) {
                auto const sent = ::write(pipe.get(), prompt.data() + prompt_sent, prompt.size() - prompt_sent);
                if (sent > 0)
                    prompt_sent += static_cast<std::size_t>(sent);
                // All sent, or the program stopped reading: its end of standard input closes either way.
                if (prompt_sent == prompt.size() || (sent < 0 && errno != EAGAIN && errno != EINTR))
                    pipe.reset();
                continue;
            }
            auto const got = ::read(pipe.get(), buffer, sizeof buffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0) {
                if (&pipe == &child.stdout_pipe())
                    lines.finish(take_line);
                pipe.reset();
                continue;
            }
            std::string_view const bytes(buffer, static_cast<std::size_t>(got));
            if (&pipe == &child.stdout_pipe()) {
                lines.feed(bytes, take_line);
            } else {
                error_output.append(bytes);
                if (error_output.size() > kept_error_output)
                    error_output.erase(0, error_output.size() - kept_error_output);
            }
        }
    }
    child.stdin_pipe().reset();
    auto status = child.wait_until(std::chrono::steady_clock::now() + exit_wait);
    if (!status) {
        end_group(child, setup.stop_grace);
        status = child.wait();
    }
    if (!outcome.usage && !outcome.failure) {
        auto message = stream->last_error();
        if (!message && !program_error_line(error_output).empty())
            message = program_error_line(error_output);
        outcome.failed(message ? *message : exit_text(setup.program.id(), *status));
    }
    return run.stopped() ? Ended::Stopped : Ended::Ran;
}

}

// A line a program logs besides its work ("WARNING: proceeding, even though …", "(node:12) Warning: …"): no reason
// for a failure.
static bool is_notice(std::string_view line)
{
    if (line.starts_with("(") && line.find(") ") != std::string_view::npos)
        line = line.substr(line.find(") ") + 2);
    auto const word = fold_case(line.substr(0, 12));
    for (auto const* notice : { "warn", "info", "debug", "trace", "note", "notice", "tip", "hint", "deprecat" })
        if (word.starts_with(notice))
            return true;
    return false;
}

std::string program_error_line(std::string const& text)
{
    auto const backtrace = text.find("\nStack backtrace:");
    auto const trimmed = trim_white_space(std::string_view(text).substr(0, backtrace));
    std::string_view last;
    std::string_view error;
    for (std::size_t at = 0; at < trimmed.size();) {
        auto const end = std::min(trimmed.find('\n', at), trimmed.size());
        auto const line = trim_white_space(trimmed.substr(at, end - at));
        at = end + 1;
        if (line.empty() || is_notice(line))
            continue;
        last = line;
        if (fold_case(line.substr(0, 6)).starts_with("error"))
            error = line;
    }
    return std::string(error.empty() ? last : error);
}

std::string conversation_history_block(json const& messages)
{
    std::vector<std::string> lines;
    std::size_t total = 0;
    std::size_t taken = 0;
    for (auto it = messages.rbegin(); it != messages.rend() && taken < history_messages; ++it) {
        auto const text = it->value("text", "");
        std::string squeezed;
        for (auto word : split_white_space(text))
            squeezed += (squeezed.empty() ? "" : " ") + std::string(word);
        if (squeezed.empty())
            continue;
        ++taken;
        auto line = (it->value("role", "") == "user" ? "User: " : "Assistant: ") + squeezed;
        if (!lines.empty() && total + line.size() > history_characters)
            break;
        total += line.size();
        lines.push_back(std::move(line));
    }
    if (lines.empty())
        return {};
    std::string block = "<conversation_history>\nSaved visible chat history from this conversation. Use it only as "
                        "background for the latest turn.\n";
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        block += *it + "\n";
    return block + "</conversation_history>\n\n";
}

void run_program_turn(ProgramTurnSetup const& setup, TurnRun& run)
{
    auto const& request = run.request();
    auto const provider = std::string(setup.program.id());
    // A title turn is a question about the chat alone: no tools, no screen, no session.
    bool const kept = !is_ephemeral_conversation(request.conversation_id);

    ProgramTurn turn;
    for (auto const& model : setup.program.models())
        if (model.id == request.model && model.id != "default")
            turn.model = model.id;
    turn.web_tools = kept && request.web_tools;
    if (request.root) {
        turn.folder = *request.root;
    } else {
        // One empty folder for every conversation outside a manuscript: a program finds its sessions by folder.
        turn.folder = setup.private_root / "chats";
        if (auto made = make_private_folder(turn.folder); !made)
            return run.fail(made.error().text);
    }
    auto folder = TurnFolder::make(setup.private_root / "turns");
    if (!folder)
        return run.fail(folder.error().text);
    turn.private_folder = folder->path();

    std::shared_ptr<TurnTools> tools;
    std::optional<ToolTurns::Lease> lease;
    if (kept) {
        tools = std::make_shared<TurnTools>(run, setup.library, setup.host, std::string(setup.program.display_name()));
        for (auto const& tool : tools->tools())
            turn.tool_names.push_back(tool.name);
        auto opened = setup.tool_turns.open(tools);
        if (!opened)
            return run.fail(opened.error().text);
        lease.emplace(std::move(*opened));
        turn.tools_url = setup.tools_url;
        turn.tools_secret = lease->secret();
    }
    // However the run ends, its secret goes, a card still waiting is withdrawn, and the calls under way return
    // before the turn they report to does: a program that gave up or exited leaves nothing behind.
    struct EndOfCalls {
        std::optional<ToolTurns::Lease>& lease;
        TurnTools* tools;
        void now()
        {
            if (lease)
                lease->close();
            if (tools)
                tools->end_calls();
        }
        ~EndOfCalls() { now(); }
    } end_of_calls { lease, tools.get() };

    if (kept) {
        if (auto saved = setup.conversations.program_session(request.conversation_id, provider);
            saved && *saved && (*saved)->folder == turn.folder.string())
            turn.resume = (*saved)->session_id;
        else if (!saved)
            log_line("[agent] cannot read the conversation's session: " + saved.error().text);
    }

    std::string prompt = kept ? program_prompt(request) : request.prompt;
    auto const keep_session = [&](Outcome const& outcome) {
        if (!kept || !outcome.session_id)
            return;
        if (auto saved = setup.conversations.set_program_session(request.conversation_id, provider,
                ConversationStore::ProgramSession { *outcome.session_id, turn.folder.string() });
            !saved)
            log_line("[agent] cannot keep the program's session: " + saved.error().text);
    };
    for (int attempt = 0;; ++attempt) {
        Outcome outcome(run);
        std::string error_output;
        auto const ended = run_once(setup, run, turn, prompt, outcome, error_output);
        if (auto const said = program_error_line(error_output); !said.empty())
            log_line("[agent] " + provider + " wrote on its error output: " + first_characters(said, 300));
        // A stop, even on the chat's first turn, keeps the session the program named: Continue goes on with it.
        if (ended == Ended::Stopped)
            return keep_session(outcome);
        bool const retry = turn.resume && outcome.failure && !run.wrote_anything() && attempt == 0
            && setup.program.is_lost_session(*outcome.failure);
        if (!retry)
            end_of_calls.now(); // A card still open is withdrawn before the turn says how it ended.
        // A session the program no longer has: a fresh one, with the saved conversation as its background.
        if (retry) {
            log_line("[agent] " + provider + " could not resume its session; starting a fresh one");
            turn.resume.reset();
            if (kept && !prompt.starts_with("<conversation_history>")) {
                if (auto messages = setup.conversations.transcript(request.conversation_id);
                    messages && messages->size() >= 2) {
                    auto earlier = *messages;
                    earlier.erase(earlier.end() - 2, earlier.end()); // This turn's question and its answer so far.
                    prompt = conversation_history_block(earlier) + prompt;
                }
            }
            continue;
        }
        keep_session(outcome);
        if (outcome.usage && !outcome.failure)
            return run.finish(*outcome.usage);
        auto const message = outcome.failure.value_or(provider + " ended without an answer");
        if (is_sign_in_failure(message))
            setup.providers.mark_signed_out(provider);
        return run.fail(message);
    }
}

}
