#include "db/database.h"
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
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
        if (entry.path().filename() == "engine.sqlite3-wal")
            EXPECT_EQ(bytes.size(), 0u);
    }
    auto count = db.prepare("SELECT count(*) FROM notes");
    ASSERT_TRUE(count && count->step());
    EXPECT_EQ(count->integer(0), 1);
}
