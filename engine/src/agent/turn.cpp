/*
 * Carries one turn from its script or agent program to the client stream. Text comes in through
 * stream_text or append_text and is grouped into runs; other events come through event. Every
 * event passes write_locked, which keeps the transcript, sends the block and saves the answer when
 * due. A client that went away becomes a Disconnected stop the next time the stop state is read,
 * and waits wake every 200 ms to notice it and to send keep-alives. One mutex guards the runs,
 * events and counters, but pauses and waits run without it, so tool calls on other threads can
 * write meanwhile.
 */
#include "agent/turn.h"
#include "agent/events.h"
#include "base/text.h"
#include "log/log.h"

namespace fenk::engine {

using nlohmann::json;
using namespace std::chrono_literals;

// How often a waiting turn looks for a closed client.
static constexpr auto client_check = 200ms;

// Counts characters, not bytes. A word is its non-blank characters plus the blanks after it, and a
// chunk is closed before a word that would take it past `limit`. With limit 24, "hello world "
// gives one chunk of 12. A 50-character word after that closes the chunk and goes out as two
// pieces of 24, and its last 2 characters start the next chunk.
std::vector<std::string> answer_chunks(std::string_view text, std::size_t limit)
{
    std::vector<std::string> chunks;
    std::string chunk;
    std::size_t chunk_length = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // One word with the blanks after it.
        std::size_t const start = at;
        std::size_t length = 0;
        bool seen_blank = false;
        while (at < text.size()) {
            std::size_t next = at;
            char32_t const c = next_code_point(text, next);
            bool const blank = c == ' ' || c == '\n' || c == '\t';
            // The first non-blank after a blank starts the next word, so blanks stay with the word
            // before them, and leading blanks form a word of their own.
            if (seen_blank && !blank)
                break;
            seen_blank = seen_blank || blank;
            at = next;
            ++length;
        }
        auto word = text.substr(start, at - start);
        if (chunk_length + length > limit && !chunk.empty()) {
            chunks.push_back(std::move(chunk));
            chunk.clear();
            chunk_length = 0;
        }
        // A word longer than a chunk is cut at characters.
        std::size_t cut = 0;
        // Runs only while more than `limit` characters remain, so the last piece (1 to `limit`
        // characters, never empty) joins the open chunk and more words may follow it.
        while (length > limit) {
            std::size_t end = cut;
            for (std::size_t i = 0; i < limit; ++i)
                next_code_point(word, end);
            chunks.emplace_back(word.substr(cut, end - cut));
            cut = end;
            length -= limit;
        }
        chunk += word.substr(cut);
        chunk_length += length;
    }
    if (!chunk.empty())
        chunks.push_back(std::move(chunk));
    return chunks;
}

static std::size_t word_count(std::string_view text) { return split_white_space(text).size(); }

// m_last_save starts equal to m_last_write, so the first save can come only `answer_save` after
// construction, and the first keep-alive only after `keep_alive` of silence.
TurnRun::TurnRun(TurnRequest request, StreamWriter& out, TurnControl& control, AgentSessions& sessions,
    TurnTiming timing, EvidenceCount evidence, VenueFinder venues)
    : m_request(std::move(request))
    , m_out(out)
    , m_control(control)
    , m_sessions(sessions)
    , m_timing(timing)
    , m_evidence(std::move(evidence))
    , m_venues(std::move(venues))
    , m_last_write(std::chrono::steady_clock::now())
    , m_last_save(m_last_write)
{
}

bool TurnRun::stopped()
{
    std::lock_guard lock(m_mutex);
    return stopped_locked();
}

// A closed client becomes Disconnected only when no other reason is set, so an interrupt or
// shutdown already recorded keeps its own terminal event in conclude.
bool TurnRun::stopped_locked()
{
    if (m_control.stop_reason() == StopReason::None && m_out.client_gone())
        m_control.stop(StopReason::Disconnected);
    return m_control.stop_reason() != StopReason::None;
}

std::string TurnRun::next_tool_id()
{
    std::lock_guard lock(m_mutex);
    // The increment happens under the lock, so ids start at "t1" and stay distinct across threads.
    return "t" + std::to_string(++m_tool_counter);
}

bool TurnRun::write_locked(json const& event)
{
    if (m_terminated)
        return false;
    // The invalid event is dropped, but true is returned so the turn goes on.
    if (!is_valid_agent_event(event)) {
        log_line("[agent] dropped an invalid " + event.value("kind", std::string("?")) + " event");
        return true;
    }
    // The transcript keeps every event as far as the chat shows it, consecutive chunks merged into one until saved:
    // a saved event is never written again.
    if (event["kind"] == "stream-message" && m_events.size() > m_saved_events
        && m_events.back()["kind"] == "stream-message")
        m_events.back()["text"] = m_events.back()["text"].get<std::string>() + event["text"].get<std::string>();
    else
        m_events.push_back(transcript_event(event));
    m_unsaved = true;
    m_last_write = std::chrono::steady_clock::now();
    // The transcript is updated before this write, so an event the client could not receive is
    // still in it.
    if (!m_out.write(event_block(m_request.conversation_id, m_request.turn_id, event))) {
        m_control.stop(StopReason::Disconnected);
        return false;
    }
    save_if_due_locked();
    return true;
}

void TurnRun::save_if_due_locked()
{
    if (!m_save || !m_unsaved)
        return;
    auto const now = std::chrono::steady_clock::now();
    if (now - m_last_save < m_timing.answer_save)
        return;
    m_save(answer_text_locked(), m_events);
    // Events up to this index are frozen: write_locked merges text only into later events, so the
    // saver sees earlier ones unchanged.
    m_saved_events = m_events.size();
    m_last_save = now;
    m_unsaved = false;
}

bool TurnRun::event(json event)
{
    std::lock_guard lock(m_mutex);
    if (stopped_locked())
        return false;
    // Closing the run makes the next text start a new run, which answer_text separates from this
    // one by a blank line.
    m_run_open = false;
    return write_locked(event);
}

bool TurnRun::append_locked(std::string_view chunk)
{
    if (stopped_locked())
        return false;
    if (!m_run_open) {
        m_runs.emplace_back();
        m_run_open = true;
    }
    m_runs.back() += chunk;
    return write_locked({ { "kind", "stream-message" }, { "text", chunk } });
}

bool TurnRun::stream_text(std::string_view text)
{
    bool first = true;
    // The lock is taken per chunk and released during each pause, so other threads can write
    // between chunks. No pause comes before the first chunk.
    for (auto const& chunk : answer_chunks(text)) {
        if (!first && !pause(m_timing.chunk_pause))
            return false;
        first = false;
        std::lock_guard lock(m_mutex);
        if (!append_locked(chunk))
            return false;
    }
    std::lock_guard lock(m_mutex);
    // Words are counted only once every chunk went out; a stop midway returns earlier.
    m_output_words += word_count(text);
    return !stopped_locked();
}

bool TurnRun::append_text(std::string_view text)
{
    if (text.empty())
        return !stopped();
    std::lock_guard lock(m_mutex);
    m_output_words += word_count(text);
    return append_locked(text);
}

bool TurnRun::tick()
{
    std::lock_guard lock(m_mutex);
    if (stopped_locked())
        return false;
    save_if_due_locked();
    auto const now = std::chrono::steady_clock::now();
    // Only silence sends a keep-alive: every written event moves m_last_write, so with the default
    // of 15 s a busy stream gets none.
    if (now - m_last_write >= m_timing.keep_alive) {
        m_last_write = now;
        if (!m_out.write(keep_alive_block)) {
            m_control.stop(StopReason::Disconnected);
            return false;
        }
    }
    return true;
}

bool TurnRun::wait_until(std::chrono::steady_clock::time_point deadline, std::function<bool()> const& still_wanted)
{
    while (true) {
        // tick comes first, so a long wait still sends keep-alives, saves when due and notices a
        // closed client.
        if (!tick()) // What came just before a long wait is kept too.
            return false;
        if (still_wanted && !still_wanted())
            return true;
        auto const now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return true;
        // Each sleep lasts at most `client_check`, so a disconnect is seen within about 200 ms. A
        // false result from the control means a stop.
        if (!m_control.wait_until(std::min(deadline, now + client_check)))
            return false;
        if (m_control.answered())
            return true; // The caller reads it.
    }
}

bool TurnRun::pause(std::chrono::milliseconds duration)
{
    return wait_until(std::chrono::steady_clock::now() + duration);
}

TurnRun::Answer TurnRun::ask_permission(json request, std::function<bool()> const& still_wanted)
{
    auto const id = m_sessions.next_permission_id();
    request["id"] = id;
    // The id is expected before the request is written, so the client may answer as soon as it
    // sees the request.
    m_control.expect_answer(id);
    if (!event(std::move(request))) {
        m_control.take_answer();
        return Answer::Stopped;
    }
    bool const awake = wait_until(std::chrono::steady_clock::now() + m_timing.permission_expiry, still_wanted);
    // The answer is taken whatever ended the wait, so the expectation is always cleared. A stop
    // outranks an answer that came with it.
    auto const answer = m_control.take_answer();
    if (!awake)
        return Answer::Stopped;
    if (!answer)
        return Answer::Expired;
    switch (*answer) {
    case PermissionDecision::Allow:
        return Answer::Allow;
    case PermissionDecision::AlwaysAllow:
        return Answer::AlwaysAllow;
    case PermissionDecision::Deny:
        return Answer::Deny;
    }
    return Answer::Deny;
}

void TurnRun::finish(std::optional<json> usage)
{
    std::lock_guard lock(m_mutex);
    if (stopped_locked() || m_terminated)
        return;
    // The final message repeats the whole open run, which was already streamed in chunks. A run
    // already closed by an event gets none.
    if (m_run_open && !m_runs.back().empty())
        write_locked({ { "kind", "final-message" }, { "text", m_runs.back() } });
    m_run_open = false;
    // The default usage counts words, not tokens: the prompt "fix the intro" with a 40-word answer
    // gives input_tokens 3 and output_tokens 40.
    write_locked({ { "kind", "done" },
        { "usage",
            usage.value_or(
                json { { "input_tokens", word_count(m_request.prompt) }, { "output_tokens", m_output_words } }) } });
    m_terminated = true;
}

void TurnRun::fail(std::string const& message)
{
    std::lock_guard lock(m_mutex);
    if (stopped_locked() || m_terminated)
        return;
    write_locked({ { "kind", "error" }, { "message", message } });
    m_terminated = true;
}

void TurnRun::abandon()
{
    std::lock_guard lock(m_mutex);
    m_terminated = true;
}

// A deadline of time_point::max never passes, so this returns only on a stop or when the control
// reports an answer.
void TurnRun::wait_until_stopped() { wait_until(std::chrono::steady_clock::time_point::max()); }

void TurnRun::conclude()
{
    auto const reason = m_control.stop_reason();
    if (reason == StopReason::None) {
        finish();
        return;
    }
    // These events go through write_locked directly, which checks only m_terminated, because the
    // turn is already stopped. A turn that already ended keeps its own terminal event.
    std::lock_guard lock(m_mutex);
    if (m_terminated)
        return;
    switch (reason) {
    case StopReason::Interrupted:
        write_locked({ { "kind", "done" }, { "usage", { { "interrupted", true } } } });
        break;
    case StopReason::ShuttingDown:
        write_locked({ { "kind", "error" }, { "message", "stream interrupted: the engine is shutting down" } });
        break;
    case StopReason::Erased:
        write_locked({ { "kind", "error" }, { "message", "stream interrupted: everything was erased" } });
        break;
    case StopReason::Disconnected:
    case StopReason::None:
        break;
    }
    m_terminated = true;
}

std::string TurnRun::answer_text() const
{
    std::lock_guard lock(m_mutex);
    return answer_text_locked();
}

std::string TurnRun::answer_text_locked() const
{
    std::string text;
    // Empty runs are skipped so no separator doubles: runs "A", "" and "B" give "A\n\nB".
    for (auto const& run : m_runs) {
        if (run.empty())
            continue;
        text += (text.empty() ? "" : "\n\n") + run;
    }
    return text;
}

json TurnRun::transcript_events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

bool TurnRun::wrote_anything() const
{
    std::lock_guard lock(m_mutex);
    return !m_events.empty();
}

}
