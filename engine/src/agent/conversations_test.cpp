/*
 * Exercises ConversationStore on a database file in a per-process temporary folder. A file built
 * with the first 19 migrations is seeded as an older engine left it, then reopened with every
 * migration, and its transcript is checked. A new answer is then saved twice while streaming,
 * closed by mark_interrupted_answers, and its transcript and stored event count are checked. A
 * second test checks that question_of strips the prompt wrappers.
 */
#include "agent/conversations.h"
#include "db/migrations.h"
#include <gtest/gtest.h>
#include <unistd.h>

using namespace fenk::engine;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct Folder {
    // The process id keeps concurrently running test processes from sharing a folder; the
    // constructor wipes anything left by an earlier run.
    fs::path path = fs::temp_directory_path() / ("fenk-conversations-" + std::to_string(::getpid()));
    Folder()
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
};

}

TEST(ConversationStore, appends_each_event_once_and_reads_answers_saved_as_whole_lists_before)
{
    Folder const folder;
    auto const file = folder.path / "engine.sqlite3";
    auto const migrations = engine_migrations();
    {
        // As an engine that kept an answer's events as one list left it.
        auto older = Database::open(file, migrations.first(19));
        ASSERT_TRUE(older) << older.error().text;
        auto& database = **older;
        auto lock = database.lock();
        ASSERT_TRUE(database.execute(
            "INSERT INTO agent_conversations (conversation_id, updated_at) VALUES ('old', 1);"
            "INSERT INTO agent_messages (conversation_id, role, text, events, state) VALUES ('old', 'user', 'Q', NULL, "
            "'complete'), ('old', 'assistant', 'Hello there', '[{\"kind\":\"stream-message\",\"text\":\"Hello "
            "there\"},{\"kind\":\"done\",\"usage\":{}}]', 'complete'), ('old', 'assistant', 'Cut', 'not a list', "
            "'interrupted')"));
    }
    // Reopening the same file with every migration upgrades the seeded rows before the store reads
    // them.
    auto opened = Database::open(file, migrations);
    ASSERT_TRUE(opened) << opened.error().text;
    ConversationStore store(**opened);
    auto const old = store.transcript("old");
    ASSERT_TRUE(old) << old.error().text;
    // The user message has no events key, and the answer whose events column held "not a list"
    // comes back with empty events and the interrupted flag.
    EXPECT_EQ(*old, json::parse(R"([{"role":"user","text":"Q"},{"role":"assistant","text":"Hello there","events":[
            {"kind":"stream-message","text":"Hello there"},{"kind":"done","usage":{}}]},
            {"role":"assistant","text":"Cut","events":[],"interrupted":true}])"));

    // Saved as it streams: each save hands every event so far, and only the new ones are written.
    auto answer = store.begin_turn("new", "Question");
    ASSERT_TRUE(answer) << answer.error().text;
    json events = json::array({ json { { "kind", "stream-message" }, { "text", "Part one, " } } });
    ASSERT_TRUE(store.save_answer("new", *answer, "", events, AnswerState::Streaming));
    events.push_back({ { "kind", "stream-message" }, { "text", "part two." } });
    events.push_back({ { "kind", "tool-use-start" }, { "tool", "search_papers" } });
    events.push_back({ { "kind", "stream-message" }, { "text", "After." } });
    // The second save hands all four events, and only positions 1 to 3 are new.
    ASSERT_TRUE(store.save_answer("new", *answer, "", events, AnswerState::Streaming));
    // Killed here: the answer is marked interrupted and its text is that of its chunks.
    auto const marked = store.mark_interrupted_answers();
    ASSERT_TRUE(marked) << marked.error().text;
    // Only the new answer was streaming; the seeded answers are complete or interrupted, so
    // exactly one is marked.
    EXPECT_EQ(*marked, 1);
    auto const cut = store.transcript("new");
    ASSERT_TRUE(cut) << cut.error().text;
    ASSERT_EQ(cut->size(), 2u);
    EXPECT_EQ((*cut)[1]["text"], "Part one, part two.\n\nAfter.");
    EXPECT_EQ((*cut)[1]["interrupted"], true);
    EXPECT_EQ((*cut)[1]["events"], json::parse(R"([{"kind":"stream-message","text":"Part one, part two."},
            {"kind":"tool-use-start","tool":"search_papers"},{"kind":"stream-message","text":"After."},
            {"kind":"error","message":"stream interrupted: the engine stopped before the answer was complete"}])"));
    auto stored = (*opened)->prepare("SELECT count(*) FROM agent_answer_events");
    ASSERT_TRUE(stored && stored->step());
    // Seven rows: the old answer's two events, plus the new answer's four saved events and the
    // interrupted event; the "not a list" answer adds none.
    EXPECT_EQ(stored->integer(0), 2 + 5) << "the old answer's two events and the new one's five, each once";
}

TEST(ConversationStore, keeps_the_users_own_words_of_a_prompt_as_its_question)
{
    // Each case strips a leading block and its blank line; the third keeps only the text before
    // the stopped answer.
    EXPECT_EQ(question_of("<workspace_context>\nRules.\n</workspace_context>\n\nFix the intro."), "Fix the intro.");
    EXPECT_EQ(question_of("<conversation_history>\nUser: Hi\n</conversation_history>\n\nAnd now?"), "And now?");
    // Continue after a stop carries what the program had said; the question is still "Continue.".
    EXPECT_EQ(question_of("Continue.\n\n<stopped_answer>\nGo on from here:\nWombats dig\n</stopped_answer>"),
        "Continue.");
}
