#pragma once
// Assistant conversations and their transcripts, kept across restarts. A conversation is listed once it has a
// turn; the user's text is kept without the renderer's wrappers, so a restored chat shows what the user typed.
#include "db/database.h"
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace fenk::engine {

// The question in a prompt: the text after a leading <conversation_history> or <workspace_context> block, or the
// "Question: " line of a grounded prompt; else the prompt itself.
std::string question_of(std::string_view prompt);

// The first `count` characters (code points) of UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count);

// Hidden title turns: never stored, never listed.
bool is_ephemeral_conversation(std::string_view conversation_id);

struct ConversationRecord {
    std::string id;
    std::optional<std::string> title;
    std::int64_t updated_at = 0; // Milliseconds since the epoch.
    bool title_custom = false;
};

nlohmann::json conversation_json(ConversationRecord const&);

enum class AnswerState { Streaming, Complete, Interrupted };

// The last event of an answer cut short by a killed engine, in a retryable wording.
nlohmann::json interrupted_answer_event();

class ConversationStore {
public:
    explicit ConversationStore(Database& database)
        : m_database(database)
    {
    }

    Result<void> open(std::string const& id);
    // When a turn starts: the user message and an empty answer marked streaming, so that neither is lost if the
    // engine is killed before the answer ends. Answers the answer's row.
    Result<std::int64_t> begin_turn(std::string const& id, std::string const& user_text);
    // The answer so far: of `events` (every event of the answer so far, in order), those it does not hold yet are
    // appended, and each event is written once, however often the answer is saved. Events already saved must not
    // change. A state other than streaming also writes the answer's text and stamps the conversation. An answer whose
    // conversation was deleted meanwhile stays deleted. The row is found by its conversation too: row numbers start
    // again once everything was erased, and a later conversation's must not take this answer.
    Result<void> save_answer(std::string const& id, std::int64_t answer, std::string const& text,
        nlohmann::json const& events, AnswerState);
    // At start-up, before any turn runs: answers that a killed engine left streaming become interrupted, their events
    // ending with `interrupted_answer_event`. Answers how many.
    Result<std::int64_t> mark_interrupted_answers();
    // Newest first; only conversations with a turn.
    Result<std::vector<ConversationRecord>> list();
    // Oldest first, as {role, text, events?}, consecutive chunks of text merged into one event; the text of an
    // answer cut short is that of its chunks. Error "conversation not found" (404).
    Result<nlohmann::json> transcript(std::string const& id);
    // Errors: "title is required" (400), "conversation not found" (404). `custom` false never replaces a custom title.
    Result<void> set_title(std::string const& id, std::string const& title, bool custom);
    Result<void> remove(std::string const& id);

    // The agent program's session a conversation's last turn ran in, and the folder it ran in.
    struct ProgramSession {
        std::string session_id;
        std::string folder;
    };
    Result<std::optional<ProgramSession>> program_session(std::string const& id, std::string const& provider);
    // Nothing forgets the session (a later turn starts a fresh one). A conversation not stored keeps nothing.
    Result<void> set_program_session(
        std::string const& id, std::string const& provider, std::optional<ProgramSession> const&);

private:
    Database& m_database;
};

}
