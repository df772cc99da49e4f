#include "db/database.h"
#include <atomic>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>
#include <unistd.h>

using namespace fenk::engine;
namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path = fs::temp_directory_path() / ("fenk-db-" + std::to_string(::getpid()));
    Folder()
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
};

constexpr char const* first[] = { "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL);" };
constexpr char const* both[] = { first[0], "ALTER TABLE notes ADD COLUMN title TEXT;" };
constexpr char const* broken[] = { first[0], "ALTER TABLE notes ADD COLUMN title TEXT;", "NOT SQL" };

std::int64_t count_notes(Database& database)
{
    auto select = database.prepare("SELECT COUNT(*) FROM notes");
    return select && select->step() ? select->integer(0) : -1;
}

void add_note(Database& database, std::string_view body)
{
    auto insert = database.prepare("INSERT INTO notes (body) VALUES (?1)");
    ASSERT_TRUE(insert);
    ASSERT_TRUE(insert->bind(1, body).execute());
}

// Waits for `done` up to 60 s: a deadline, not a timing assertion.
bool eventually(std::atomic<bool> const& done)
{
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !done && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done;
}
}

TEST(Database, applies_each_migration_once_and_keeps_data_between_opens)
{
    Folder const folder;
    auto const file = folder.path / "engine.sqlite3";
    {
        auto database = Database::open(file, first);
        ASSERT_TRUE(database) << database.error().text;
        auto lock = (*database)->lock();
        auto insert = (*database)->prepare("INSERT INTO notes (body) VALUES (?1)");
        insert->bind(1, std::string_view("it's; DROP TABLE notes; --"));
        ASSERT_TRUE(insert->execute());
        EXPECT_EQ((*database)->user_version(), 1);
    }
    auto database = Database::open(file, both);
    ASSERT_TRUE(database) << database.error().text;
    auto lock = (*database)->lock();
    EXPECT_EQ((*database)->user_version(), 2);
    auto select = (*database)->prepare("SELECT body, title FROM notes");
    ASSERT_TRUE(select->step());
    EXPECT_EQ(select->text(0), "it's; DROP TABLE notes; --");
    EXPECT_TRUE(select->is_null(1));
    auto mode = (*database)->prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode->step());
    EXPECT_EQ(mode->text(0), "wal");
}

TEST(Database, leaves_the_version_alone_when_a_migration_fails_and_refuses_a_newer_file)
{
    Folder const folder;
    auto const file = folder.path / "engine.sqlite3";
    auto failed = Database::open(file, broken);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().text.starts_with("cannot migrate the engine database to version 3: "))
        << failed.error().text;
    {
        auto reopened = Database::open(file, both);
        ASSERT_TRUE(reopened);
        auto lock = (*reopened)->lock();
        EXPECT_EQ((*reopened)->user_version(), 2);
    }
    auto older = Database::open(file, first);
    ASSERT_FALSE(older);
    EXPECT_EQ(older.error().text, "the engine database was written by a newer engine (version 2)");
}

TEST(Database, scrub_leaves_no_deleted_text_in_the_file_or_its_journal)
{
    Folder const folder;
    auto database = Database::open(folder.path / "engine.sqlite3", first);
    ASSERT_TRUE(database) << database.error().text;
    auto& db = **database;
    auto lock = db.lock();
    ASSERT_TRUE(db.execute("INSERT INTO notes (body) VALUES ('kept'), ('Zqxwv secret note')"));
    ASSERT_TRUE(db.execute("DELETE FROM notes WHERE body LIKE 'Zqxwv%'"));
    ASSERT_TRUE(db.scrub());
    for (auto const& entry : fs::directory_iterator(folder.path)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string const bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        EXPECT_EQ(bytes.find("Zqxwv"), std::string::npos) << entry.path();
        if (entry.path().filename() == "engine.sqlite3-wal") {
            EXPECT_EQ(bytes.size(), 0u);
        }
    }
    auto count = db.prepare("SELECT count(*) FROM notes");
    ASSERT_TRUE(count && count->step());
    EXPECT_EQ(count->integer(0), 1);
}

TEST(Database, reads_run_beside_a_writer_and_see_what_it_committed_or_inside_it_its_own_writes)
{
    Folder const folder;
    auto opened = Database::open(folder.path / "engine.sqlite3", first);
    ASSERT_TRUE(opened) << opened.error().text;
    auto& database = **opened;
    {
        auto lock = database.lock();
        add_note(database, "committed");
    }
    std::promise<void> written, read;
    std::thread writer([&] {
        auto lock = database.lock();
        auto transaction = Database::Transaction::begin(database);
        add_note(database, "not yet");
        {
            auto reading = database.read();
            EXPECT_EQ(count_notes(database), 2); // Its own write, on the writer.
        }
        written.set_value();
        read.get_future().wait();
        EXPECT_TRUE(transaction->commit());
    });
    written.get_future().wait();
    {
        // The writer holds its lock for as long as this takes: a read does not wait for it.
        auto reading = database.read();
        EXPECT_EQ(count_notes(database), 1);
        EXPECT_FALSE(database.execute("DELETE FROM notes")); // Readers cannot write.
    }
    read.set_value();
    writer.join();
    auto reading = database.read();
    EXPECT_EQ(count_notes(database), 2);
}

TEST(Database, an_exclusive_lock_waits_for_reads_closes_every_reader_and_holds_new_reads_until_it_ends)
{
    Folder const folder;
    auto opened = Database::open(folder.path / "engine.sqlite3", first, { .readers = 4, .long_reads = 2 });
    ASSERT_TRUE(opened) << opened.error().text;
    auto& database = **opened;
    {
        auto lock = database.lock();
        for (int i = 0; i < 100; ++i)
            add_note(database, "a private note");
    }
    std::promise<void> reading_started, finish_reading;
    std::thread reader([&] {
        auto reading = database.read();
        EXPECT_EQ(count_notes(database), 100);
        reading_started.set_value();
        finish_reading.get_future().wait();
    });
    reading_started.get_future().wait();

    std::atomic<bool> exclusive_held = false, later_read_done = false;
    std::promise<void> release_exclusive;
    std::thread eraser([&] {
        auto exclusive = database.lock_exclusive();
        exclusive_held = true;
        EXPECT_TRUE(database.execute("DELETE FROM notes"));
        // With no reader left on an old snapshot, the log is copied back whole and emptied.
        auto checkpoint = database.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
        ASSERT_TRUE(checkpoint && checkpoint->step());
        EXPECT_EQ(checkpoint->integer(0), 0) << "busy";
        EXPECT_EQ(checkpoint->integer(1), 0) << "frames left in the log";
        release_exclusive.get_future().wait();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(exclusive_held); // The read still runs.
    finish_reading.set_value();
    reader.join();
    ASSERT_TRUE(eventually(exclusive_held));

    std::thread later([&] {
        auto reading = database.read();
        EXPECT_EQ(count_notes(database), 0);
        later_read_done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(later_read_done); // Held until the exclusive lock ends.
    release_exclusive.set_value();
    eraser.join();
    EXPECT_TRUE(eventually(later_read_done));
    later.join();
}

TEST(Database, long_reads_take_turns_while_short_reads_go_past_them)
{
    Folder const folder;
    auto opened = Database::open(folder.path / "engine.sqlite3", first, { .readers = 4, .long_reads = 1 });
    ASSERT_TRUE(opened) << opened.error().text;
    auto& database = **opened;
    std::promise<void> first_started, finish_first;
    std::thread first_long([&] {
        auto reading = database.read(Database::ReadLength::Long);
        first_started.set_value();
        finish_first.get_future().wait();
    });
    first_started.get_future().wait();
    std::atomic<bool> second_done = false;
    std::thread second_long([&] {
        auto reading = database.read(Database::ReadLength::Long);
        EXPECT_EQ(count_notes(database), 0);
        second_done = true;
    });
    {
        auto reading = database.read(); // Short: it does not wait for the long read.
        EXPECT_EQ(count_notes(database), 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(second_done);
    finish_first.set_value();
    first_long.join();
    EXPECT_TRUE(eventually(second_done));
    second_long.join();
}

TEST(Database, a_long_write_in_batches_keeps_its_log_bounded_while_reads_overlap)
{
    Folder const folder;
    auto const file = folder.path / "engine.sqlite3";
    auto opened = Database::open(file, first, { .readers = 4, .long_reads = 2 });
    ASSERT_TRUE(opened) << opened.error().text;
    auto& database = **opened;
    // Two readers taking turns, so that some read is always open: the log is never emptied on its own.
    std::atomic<bool> writing = true;
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 2; ++reader)
        readers.emplace_back([&, reader] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * reader));
            while (writing) {
                auto reading = database.read();
                EXPECT_GE(count_notes(database), 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    std::uintmax_t constexpr bound = 4u << 20;
    std::uintmax_t largest = 0;
    std::string const body(64u << 10, 'n');
    for (int batch = 0; batch < 200; ++batch) {
        auto lock = database.lock();
        {
            auto transaction = Database::Transaction::begin(database);
            ASSERT_TRUE(transaction);
            for (int note = 0; note < 4; ++note)
                add_note(database, body);
            ASSERT_TRUE(database.execute("DELETE FROM notes WHERE id % 3 = 0"));
            ASSERT_TRUE(transaction->commit());
        }
        database.keep_log_within(bound);
        largest = std::max(largest, fs::file_size(file.string() + "-wal"));
    }
    writing = false;
    for (auto& reader : readers)
        reader.join();
    // One batch past the bound at most: 200 batches wrote some 50 MiB.
    EXPECT_LT(largest, bound + (2u << 20));
}

TEST(Database, a_statement_left_stepping_between_batches_does_not_keep_the_log_from_being_emptied)
{
    Folder const folder;
    auto const file = folder.path / "engine.sqlite3";
    auto opened = Database::open(file, first);
    ASSERT_TRUE(opened) << opened.error().text;
    auto& database = **opened;
    std::uintmax_t constexpr bound = 4u << 20;
    std::uintmax_t largest = 0;
    std::string const body(64u << 10, 'n');
    for (int batch = 0; batch < 200; ++batch) {
        auto lock = database.lock();
        // The batch's work read from one row, and the statement left as it was once that row came.
        auto counted = database.prepare("SELECT count(*) FROM notes");
        ASSERT_TRUE(counted && counted->step());
        {
            auto transaction = Database::Transaction::begin(database);
            ASSERT_TRUE(transaction);
            for (int note = 0; note < 4; ++note)
                add_note(database, body);
            ASSERT_TRUE(database.execute("DELETE FROM notes WHERE id % 3 = 0"));
            ASSERT_TRUE(transaction->commit());
        }
        database.keep_log_within(bound);
        largest = std::max(largest, fs::file_size(file.string() + "-wal"));
    }
    EXPECT_LT(largest, bound + (2u << 20));
}

TEST(Database, opening_empties_the_log_a_killed_writer_left)
{
    Folder const folder;
    auto const file = folder.path / "engine.sqlite3";
    auto const left = folder.path / "left" / "engine.sqlite3";
    auto const log = [](fs::path const& database) { return fs::path(database.string() + "-wal"); };
    {
        auto opened = Database::open(file, first);
        ASSERT_TRUE(opened) << opened.error().text;
        auto& database = **opened;
        auto lock = database.lock();
        database.begin_bulk_writes();
        std::string const body(64u << 10, 'n');
        for (int note = 0; note < 200; ++note)
            add_note(database, body);
        // As a kill leaves them: the file, and the log nothing has copied into it yet.
        fs::create_directories(left.parent_path());
        fs::copy_file(file, left);
        fs::copy_file(log(file), log(left));
        database.end_bulk_writes();
    }
    ASSERT_GT(fs::file_size(log(left)), 8u << 20);
    auto reopened = Database::open(left, first);
    ASSERT_TRUE(reopened) << reopened.error().text;
    EXPECT_EQ(fs::file_size(log(left)), 0u);
    EXPECT_EQ(count_notes(**reopened), 200);
}
