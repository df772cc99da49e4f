#pragma once
// One turn as its script or agent program sees it: events written to the stream as they come, answer text in chunks,
// pauses that end early on a stop, and permission requests that wait for their answer. Also gathers the transcript.
// Safe to use from several threads: the program's reader and the tool calls it makes arrive on different ones.
#include "agent/sessions.h"
#include "http/reply.h"
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace fenk::engine {

struct TurnRequest {
    std::string conversation_id;
    std::string turn_id;
    std::string provider;
    std::string prompt;
    std::string model;
    std::optional<std::string> working_directory; // As sent.
    std::optional<std::filesystem::path> root; // Its canonical, authorised folder.
    std::vector<std::string> attachments;
    nlohmann::json app_context; // What the user has on screen, as the renderer describes it; null when not sent.
    bool web_tools = false; // Web access on and not refused by the request.
    std::filesystem::path program; // The agent program that runs the turn; empty for the scripted provider.
};

// Chunks of at most `limit` characters, split after blanks where possible, never inside a character.
std::vector<std::string> answer_chunks(std::string_view text, std::size_t limit = 24);

struct TurnTiming {
    std::chrono::milliseconds chunk_pause { 20 };
    std::chrono::milliseconds keep_alive { 15000 };
    std::chrono::milliseconds permission_expiry { 15 * 60 * 1000 };
    // How often the answer so far is written to the transcript while it streams: the most a killed engine loses.
    std::chrono::milliseconds answer_save { 500 };
};

// Keeps the answer so far: its text runs joined with a blank line and every event so far. Events it was given before
// are given again unchanged, so it need only append those after them.
using AnswerSaver = std::function<void(std::string const& text, nlohmann::json const& events)>;

// How many passages of the library a claim finds: what the scripted searches report.
using EvidenceCount = std::function<std::size_t(std::string_view claim)>;

// A catalogue venue the scripted venue turn proposes.
struct SuggestedVenue {
    std::string venue_id;
    std::string name;
    std::optional<std::string> kind;
};

// At most `count` venues for a manuscript title: the catalogue's matches (`matches` of them), then its top venues.
struct VenueSuggestions {
    std::size_t matches = 0;
    std::vector<SuggestedVenue> venues;
};
using VenueFinder = std::function<VenueSuggestions(std::string_view title, std::size_t count)>;

class TurnRun {
public:
    TurnRun(TurnRequest request, StreamWriter&, TurnControl&, AgentSessions&, TurnTiming, EvidenceCount = {},
        VenueFinder = {});

    TurnRequest const& request() const { return m_request; }
    AgentSessions& sessions() { return m_sessions; }
    bool stopped();
    std::size_t evidence_count(std::string_view claim) const { return m_evidence ? m_evidence(claim) : 0; }
    VenueSuggestions suggest_venues(std::string_view title, std::size_t count) const
    {
        return m_venues ? m_venues(title, count) : VenueSuggestions {};
    }

    std::string next_tool_id(); // "t1", "t2", ...
    // A non-text event; ends the current text run. False once the turn is stopped.
    bool event(nlohmann::json event);
    // In chunks with `TurnTiming::chunk_pause` between them, as the scripts write.
    bool stream_text(std::string_view text);
    // At once, as an agent program streams it.
    bool append_text(std::string_view text);
    bool pause(std::chrono::milliseconds);
    // While waiting for something else: false once stopped; writes a keep-alive and saves the answer when due.
    bool tick();
    void set_chunk_pause(std::chrono::milliseconds pause) { m_timing.chunk_pause = pause; }
    // Called with the answer so far while the turn runs, once `TurnTiming::answer_save` has passed since the last
    // call and something new was written; the caller saves the whole answer when the turn ends.
    void save_answer_with(AnswerSaver save) { m_save = std::move(save); }

    enum class Answer { Allow, AlwaysAllow, Deny, Expired, Stopped };
    // Writes the request (its id is added here) and waits for its answer. `still_wanted` is asked while it waits:
    // false withdraws the request, which then reads as expired (nobody waits for the answer any more).
    Answer ask_permission(nlohmann::json request, std::function<bool()> const& still_wanted = {});

    // Normal end: the current run's final message when it has text, then "done" with the usage (by default the words
    // of the prompt and of the answer).
    void finish(std::optional<nlohmann::json> usage = std::nullopt);
    void fail(std::string const& message);
    // Ends the body without a terminal event (the stuck-turn script).
    void abandon();
    void wait_until_stopped();

    // After the script: the terminal event of a stop (none for a disconnect).
    void conclude();

    std::string answer_text() const; // Text runs joined with a blank line.
    // As saved: a tool's arguments and result as far as the chat shows them; chunks merged up to each save.
    nlohmann::json transcript_events() const;
    // Whether the turn wrote anything the user sees: text or an event.
    bool wrote_anything() const;

private:
    bool stopped_locked();
    bool write_locked(nlohmann::json const& event);
    bool append_locked(std::string_view chunk);
    // True at `deadline`, on an answer, or once `still_wanted` says false; false on a stop.
    bool wait_until(std::chrono::steady_clock::time_point deadline, std::function<bool()> const& still_wanted = {});
    void save_if_due_locked();
    std::string answer_text_locked() const;

    mutable std::mutex m_mutex; // Everything below but the request, the sessions and the control.

    TurnRequest m_request;
    StreamWriter& m_out;
    TurnControl& m_control;
    AgentSessions& m_sessions;
    TurnTiming m_timing;
    EvidenceCount m_evidence;
    VenueFinder m_venues;
    std::chrono::steady_clock::time_point m_last_write;
    AnswerSaver m_save;
    std::chrono::steady_clock::time_point m_last_save;
    bool m_unsaved = false;
    int m_tool_counter = 0;
    bool m_terminated = false;
    std::vector<std::string> m_runs; // Text runs of the answer; the last one may be open.
    bool m_run_open = false;
    std::size_t m_output_words = 0;
    nlohmann::json m_events = nlohmann::json::array();
    std::size_t m_saved_events = 0; // Given to `m_save`, so never changed again.
};

}
