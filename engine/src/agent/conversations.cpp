/*
 * Keeps assistant conversations, their messages and each answer's events in the database, one
 * event per row at a numbered position. A turn runs in order: begin_turn stamps the conversation
 * and writes the user's message plus an empty streaming answer. save_answer then appends only the
 * events beyond those already stored, and writes the text once the state leaves streaming.
 * mark_interrupted_answers closes answers still left streaming. transcript reads it all back,
 * merging adjacent text chunks. Writes hold the database lock and run multi-statement changes in
 * one transaction, while list and transcript hold the read guard.
 */
#include "agent/conversations.h"
#include "base/text.h"
#include <chrono>

namespace fenk::engine {

using nlohmann::json;

// Wall-clock milliseconds since the epoch, the unit of every updated_at this file writes.
static std::int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string first_characters(std::string_view text, std::size_t count)
{
    // The loop stops after `count` calls to next_code_point or at the end of the text, whichever
    // comes first, and the result is the prefix up to `at`; a count of 0 gives an empty string.
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < text.size(); ++taken)
        next_code_point(text, at);
    return std::string(text.substr(0, at));
}

// Strips a block only when it opens the prompt; a missing open tag or a missing close tag leaves
// the prompt as it is. One following blank line or newline goes too, so
// "<workspace_context>\nRules.\n</workspace_context>\n\nFix the intro." becomes "Fix the intro.".
static std::string_view after_block(std::string_view prompt, std::string_view open, std::string_view close)
{
    if (!prompt.starts_with(open))
        return prompt;
    auto const end = prompt.find(close);
    if (end == std::string_view::npos)
        return prompt;
    auto rest = prompt.substr(end + close.size());
    if (rest.starts_with("\n\n"))
        rest.remove_prefix(2);
    else if (rest.starts_with("\n"))
        rest.remove_prefix(1);
    return rest;
}

std::string question_of(std::string_view prompt)
{
    // History is stripped before workspace context, so a prompt holding both in that order loses
    // both; with workspace context first, only that block is removed and the history stays.
    prompt = after_block(prompt, "<conversation_history>", "</conversation_history>");
    prompt = after_block(prompt, "<workspace_context>", "</workspace_context>");
    // A Continue after a stop tells the program what it had said: not the user's words.
    if (auto const stopped = prompt.find("\n\n<stopped_answer>\n"); stopped != std::string_view::npos)
        prompt = prompt.substr(0, stopped);
    // A grounded prompt keeps the question on its own line: 11 is the length of "\nQuestion: ",
    // and the line runs to the next newline. Without such a line the whole remaining prompt is
    // returned.
    if (prompt.starts_with("You are answering a researcher's question using ONLY")) {
        auto const start = prompt.find("\nQuestion: ");
        if (start != std::string_view::npos) {
            auto line = prompt.substr(start + 11);
            return std::string(line.substr(0, line.find('\n')));
        }
    }
    return std::string(prompt);
}

bool is_ephemeral_conversation(std::string_view conversation_id) { return conversation_id.starts_with("title-"); }

// The title key is left out, not set to null, when no title is stored.
json conversation_json(ConversationRecord const& record)
{
    json value { { "id", record.id }, { "updatedAt", record.updated_at }, { "titleCustom", record.title_custom } };
    if (record.title)
        value["title"] = *record.title;
    return value;
}

// INSERT OR IGNORE leaves an existing conversation's time and title untouched; a new row has no
// messages yet, so list does not show it.
Result<void> ConversationStore::open(std::string const& id)
{
    auto lock = m_database.lock();
    auto insert
        = m_database.prepare("INSERT OR IGNORE INTO agent_conversations (conversation_id, updated_at) VALUES (?1, ?2)");
    if (!insert)
        return insert.error();
    return insert->bind(1, id).bind(2, now_ms()).execute();
}

// mark_interrupted_answers appends this event, serialised, as the last event of every answer it
// closes.
json interrupted_answer_event()
{
    return { { "kind", "error" },
        { "message", "stream interrupted: the engine stopped before the answer was complete" } };
}

// These names are what the state column holds and what SQL elsewhere compares against as literals
// ('streaming', 'interrupted'), so they must stay in step. A value outside the enum falls back to
// "complete".
static std::string_view state_name(AnswerState state)
{
    switch (state) {
    case AnswerState::Streaming:
        return "streaming";
    case AnswerState::Complete:
        return "complete";
    case AnswerState::Interrupted:
        return "interrupted";
    }
    return "complete";
}

// Unlike open, this always moves updated_at to now, creating the conversation row if it is
// missing; callers already hold the lock.
static Result<void> stamp(Database& database, std::string const& id)
{
    auto upsert = database.prepare("INSERT INTO agent_conversations (conversation_id, updated_at) VALUES (?1, ?2) "
                                   "ON CONFLICT (conversation_id) DO UPDATE SET updated_at = excluded.updated_at");
    if (!upsert)
        return upsert.error();
    return upsert->bind(1, id).bind(2, now_ms()).execute();
}

// Both message rows and the stamp share one transaction, and any failure returns before the
// commit.
Result<std::int64_t> ConversationStore::begin_turn(std::string const& id, std::string const& user_text)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    if (auto stamped = stamp(m_database, id); !stamped)
        return stamped.error();
    auto insert = m_database.prepare("INSERT INTO agent_messages (conversation_id, role, text, events, state) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5) RETURNING seq");
    if (!insert)
        return insert.error();
    insert->bind(1, id).bind(2, "user").bind(3, user_text).bind_null(4).bind(5, state_name(AnswerState::Complete));
    if (auto done = insert->execute(); !done)
        return done.error();
    // Only parameters 2 to 5 are rebound after the reset, so the assistant row reuses the
    // conversation id bound for the user row.
    insert->reset();
    insert->bind(2, "assistant").bind(3, "").bind(4, "[]").bind(5, state_name(AnswerState::Streaming));
    // The RETURNING seq of the assistant row is the id that save_answer later takes as `answer`.
    auto answer = read_first(*insert, [](Statement const& row) { return row.integer(0); });
    if (!answer)
        return answer.error();
    if (!*answer)
        return Error { "cannot keep the turn: no row was written" };
    if (auto done = insert->execute(); !done)
        return done.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    // The answer's seq, not the user message's, is what the caller gets.
    return **answer;
}

// The number of events an answer holds.
static Result<std::int64_t> stored_events(Database& database, std::int64_t answer)
{
    // Max position plus one is the next free position rather than a row count, so positions 0..2
    // give 3, and none give 0.
    auto count = database.prepare("SELECT coalesce(max(position) + 1, 0) FROM agent_answer_events WHERE answer = ?1");
    if (!count)
        return count.error();
    count->bind(1, answer);
    auto stored = read_first(*count, [](Statement const& row) { return row.integer(0); });
    if (!stored)
        return stored.error();
    return stored->value_or(0);
}

Result<void> ConversationStore::save_answer(
    std::string const& id, std::int64_t answer, std::string const& text, json const& events, AnswerState state)
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    // The answer must still exist, belong to this conversation and be an assistant row. Otherwise
    // nothing is written and success is returned, so a save racing a delete does not bring the
    // answer back.
    auto kept = m_database.prepare(
        "SELECT 1 FROM agent_messages WHERE seq = ?1 AND conversation_id = ?2 AND role = 'assistant'");
    if (!kept)
        return kept.error();
    kept->bind(1, answer).bind(2, id);
    auto found = has_row(*kept);
    if (!found)
        return found.error();
    if (!*found)
        return {};
    auto stored = stored_events(m_database, answer);
    if (!stored)
        return stored.error();
    auto append = m_database.prepare("INSERT INTO agent_answer_events (answer, position, event) VALUES (?1, ?2, ?3)");
    if (!append)
        return append.error();
    // Writing starts at the first unstored position. A first save of one event writes position 0,
    // and a second save of four writes positions 1 to 3. A list no longer than what is stored
    // writes nothing.
    for (auto position = static_cast<std::size_t>(*stored); position < events.size(); ++position) {
        append->reset();
        append->bind(1, answer).bind(2, static_cast<std::int64_t>(position));
        // Compact JSON, with invalid UTF-8 replaced instead of throwing mid-transaction.
        append->bind(3, events[position].dump(-1, ' ', false, json::error_handler_t::replace));
        if (auto done = append->execute(); !done)
            return done;
    }
    // Streaming saves touch only events; the final text, state and conversation time are written
    // once the answer is complete or interrupted.
    if (state != AnswerState::Streaming) {
        auto update = m_database.prepare("UPDATE agent_messages SET text = ?2, state = ?3 WHERE seq = ?1");
        if (!update)
            return update.error();
        if (auto done = update->bind(1, answer).bind(2, text).bind(3, state_name(state)).execute(); !done)
            return done;
        if (auto stamped = stamp(m_database, id); !stamped)
            return stamped;
    }
    return transaction->commit();
}

Result<std::int64_t> ConversationStore::mark_interrupted_answers()
{
    auto lock = m_database.lock();
    auto transaction = Database::Transaction::begin(m_database);
    if (!transaction)
        return transaction.error();
    // One statement appends the interrupted event to every streaming answer at that answer's own
    // next position. It must run before the update below, which stops these rows matching state =
    // 'streaming'.
    auto append = m_database.prepare(
        "INSERT INTO agent_answer_events (answer, position, event) SELECT seq, (SELECT coalesce(max(position) + 1, 0) "
        "FROM agent_answer_events WHERE answer = seq), ?1 FROM agent_messages WHERE state = 'streaming'");
    if (!append)
        return append.error();
    if (auto done = append->bind(1, interrupted_answer_event().dump()).execute(); !done)
        return done.error();
    // A NULL events column becomes '[]' so that transcript, which uses the column only as a
    // has-events flag, still reads the events table for these answers. The count of returned seqs
    // is the result.
    auto update = m_database.prepare("UPDATE agent_messages SET state = 'interrupted', events = coalesce(events, "
                                     "'[]') WHERE state = 'streaming' RETURNING seq");
    if (!update)
        return update.error();
    auto marked = read_rows(*update, [](Statement const& row) { return row.integer(0); });
    if (!marked)
        return marked.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return static_cast<std::int64_t>(marked->size());
}

Result<std::vector<ConversationRecord>> ConversationStore::list()
{
    auto reading = m_database.read();
    // The EXISTS filter hides conversations with no messages, such as those only opened. Ties in
    // updated_at are ordered by id so the order stays stable.
    auto select = m_database.prepare(
        "SELECT conversation_id, title, title_custom, updated_at FROM agent_conversations c "
        "WHERE EXISTS (SELECT 1 FROM agent_messages m WHERE m.conversation_id = c.conversation_id) "
        "ORDER BY updated_at DESC, conversation_id");
    if (!select)
        return select.error();
    return read_rows(*select, [](Statement const& row) {
        // Columns are read by index: 2 is title_custom, where any nonzero value means custom, and
        // 3 is updated_at.
        return ConversationRecord {
            .id = row.text(0),
            .title = row.optional_text(1),
            .updated_at = row.integer(3),
            .title_custom = row.integer(2) != 0,
        };
    });
}

static Result<bool> exists(Database& database, std::string const& id)
{
    auto select = database.prepare("SELECT 1 FROM agent_conversations WHERE conversation_id = ?1");
    if (!select)
        return select.error();
    select->bind(1, id);
    return has_row(*select);
}

// An answer's events as saved, consecutive chunks of text merged into one.
static Result<json> answer_events(Database& database, std::int64_t answer)
{
    auto select = database.prepare("SELECT event FROM agent_answer_events WHERE answer = ?1 ORDER BY position");
    if (!select)
        return select.error();
    select->bind(1, answer);
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object and so is skipped below.
    auto saved = read_rows(*select, [](Statement const& row) { return json::parse(row.text(0), nullptr, false); });
    if (!saved)
        return saved.error();
    json events = json::array();
    for (auto& event : *saved) {
        if (!event.is_object())
            continue;
        // A text chunk is merged only into a directly preceding stream-message event. "Part one, "
        // then "part two." become one event, while a tool event in between starts a new run.
        bool const chunk = event.value("kind", "") == "stream-message" && event["text"].is_string();
        if (chunk && !events.empty() && events.back().value("kind", "") == "stream-message")
            events.back()["text"] = events.back()["text"].get<std::string>() + event["text"].get<std::string>();
        else
            events.push_back(std::move(event));
    }
    return events;
}

// The text an answer streamed: its runs of text, joined with a blank line.
static std::string streamed_text(json const& events)
{
    std::string text;
    for (auto const& event : events) {
        if (event.value("kind", "") != "stream-message" || !event["text"].is_string())
            continue;
        auto const& run = event["text"].get_ref<std::string const&>();
        // Empty runs are skipped so they add no stray blank lines; runs "Part one, part two." and
        // "After." give "Part one, part two.\n\nAfter.".
        if (!run.empty())
            text += (text.empty() ? "" : "\n\n") + run;
    }
    return text;
}

Result<json> ConversationStore::transcript(std::string const& id)
{
    auto reading = m_database.read();
    // The existence check makes an unknown id a NotFound error instead of an empty list.
    auto found = exists(m_database, id);
    if (!found)
        return found.error();
    if (!*found)
        return Error { "conversation not found", ErrorKind::NotFound };
    // An answer that has just begun has nothing to show yet.
    auto select = m_database.prepare(
        "SELECT seq, role, text, events IS NOT NULL, state FROM agent_messages m WHERE conversation_id = ?1 AND NOT "
        "(state = 'streaming' AND NOT EXISTS (SELECT 1 FROM agent_answer_events e WHERE e.answer = m.seq)) ORDER BY "
        "seq");
    if (!select)
        return select.error();
    select->bind(1, id);
    struct Row {
        std::int64_t seq;
        std::string role;
        std::string text;
        bool has_events;
        std::string state;
    };
    auto rows = read_rows(*select, [](Statement const& row) {
        return Row { row.integer(0), row.text(1), row.text(2), row.integer(3) != 0, row.text(4) };
    });
    if (!rows)
        return rows.error();
    json messages = json::array();
    for (auto const& row : *rows) {
        json message { { "role", row.role }, { "text", row.text } };
        // User messages store events as NULL, so they have no events key; an answer's events come
        // from the events table, not from this column.
        if (row.has_events) {
            auto events = answer_events(m_database, row.seq);
            if (!events)
                return events.error();
            // Saved while it streamed, an answer's text is only in its events.
            if (row.text.empty() && row.state != state_name(AnswerState::Complete))
                message["text"] = streamed_text(*events);
            message["events"] = std::move(*events);
        }
        // Only interrupted answers carry the flag; complete and streaming ones omit it.
        if (row.state == state_name(AnswerState::Interrupted))
            message["interrupted"] = true;
        messages.push_back(std::move(message));
    }
    return messages;
}

Result<void> ConversationStore::set_title(std::string const& id, std::string const& title, bool custom)
{
    // Whitespace is trimmed first, then the title is capped at 200 code points, so a title of only
    // spaces is rejected.
    auto trimmed = first_characters(trim_white_space(title), 200);
    if (trimmed.empty())
        return Error { "title is required", ErrorKind::InvalidInput };
    auto lock = m_database.lock();
    auto found = exists(m_database, id);
    if (!found)
        return found.error();
    if (!*found)
        return Error { "conversation not found", ErrorKind::NotFound };
    // A custom title is always written, but an automatic one only replaces a title that is not
    // custom. When the condition fails, no row changes and success is still returned.
    auto update
        = m_database.prepare("UPDATE agent_conversations SET title = ?2, title_custom = ?3 WHERE conversation_id = ?1 "
                             "AND (?3 = 1 OR title_custom = 0)");
    if (!update)
        return update.error();
    return update->bind(1, id).bind(2, trimmed).bind(3, std::int64_t(custom ? 1 : 0)).execute();
}

Result<void> ConversationStore::remove(std::string const& id)
{
    auto lock = m_database.lock();
    // An id with no row deletes nothing and is not reported as an error.
    auto remove = m_database.prepare("DELETE FROM agent_conversations WHERE conversation_id = ?1");
    if (!remove)
        return remove.error();
    return remove->bind(1, id).execute();
}

Result<std::optional<ConversationStore::ProgramSession>> ConversationStore::program_session(
    std::string const& id, std::string const& provider)
{
    auto lock = m_database.lock();
    auto select = m_database.prepare(
        "SELECT session_id, folder FROM agent_sessions WHERE conversation_id = ?1 AND provider = ?2");
    if (!select)
        return select.error();
    select->bind(1, id).bind(2, provider);
    // No row for this conversation and provider gives an empty optional, not an error.
    return read_first(*select, [](Statement const& row) { return ProgramSession { row.text(0), row.text(1) }; });
}

Result<void> ConversationStore::set_program_session(
    std::string const& id, std::string const& provider, std::optional<ProgramSession> const& session)
{
    auto lock = m_database.lock();
    // An empty session deletes the stored one for this conversation and provider.
    if (!session) {
        auto remove = m_database.prepare("DELETE FROM agent_sessions WHERE conversation_id = ?1 AND provider = ?2");
        if (!remove)
            return remove.error();
        return remove->bind(1, id).bind(2, provider).execute();
    }
    // Only for a conversation that is kept: a deleted one stays deleted.
    auto upsert = m_database.prepare("INSERT INTO agent_sessions (conversation_id, provider, session_id, folder) "
                                     "SELECT ?1, ?2, ?3, ?4 WHERE EXISTS (SELECT 1 FROM agent_conversations WHERE "
                                     "conversation_id = ?1) ON CONFLICT (conversation_id, provider) DO UPDATE SET "
                                     "session_id = excluded.session_id, folder = excluded.folder");
    if (!upsert)
        return upsert.error();
    // If the conversation is absent, the SELECT yields no row, nothing is inserted and success is
    // returned.
    return upsert->bind(1, id).bind(2, provider).bind(3, session->session_id).bind(4, session->folder).execute();
}

}
