// The one indexing job a project root has at a time, in a real SQLite file.
#include "db/migrations.h"
#include "project_index/store.h"
#include "references/store.h"
#include <gtest/gtest.h>
#include <unistd.h>

using namespace fenk::engine;
namespace fs = std::filesystem;

TEST(ProjectIndexStore, gives_a_root_one_unfinished_job_at_a_time)
{
    fs::path const folder = fs::temp_directory_path() / ("fenk-project-index-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto database = std::move(Database::open(folder / "engine.sqlite3", engine_migrations()).value());
    ProjectIndexStore index(*database);
    ReferenceStore jobs(*database);

    auto const first = index.queue("/home/ana/paper", false).value();
    EXPECT_TRUE(first.is_new);
    // Asked again while it waits or runs: the same job; a forced request makes the waiting one forced.
    auto const again = index.queue("/home/ana/paper", true).value();
    EXPECT_EQ(again.job_id, first.job_id);
    EXPECT_FALSE(again.is_new);
    EXPECT_TRUE(jobs.job(first.job_id).value()->force);
    auto const other = index.queue("/home/ana/thesis", false).value();
    EXPECT_NE(other.job_id, first.job_id);
    ASSERT_TRUE(jobs.update_job(first.job_id, "running", std::string("Indexing file 1 of 2")));
    EXPECT_EQ(index.queue("/home/ana/paper", false).value().job_id, first.job_id);

    ASSERT_TRUE(jobs.update_job(first.job_id, "completed", std::string("Indexed 2 files")));
    auto const next = index.queue("/home/ana/paper", false).value();
    EXPECT_TRUE(next.is_new);
    EXPECT_NE(next.job_id, first.job_id);
    EXPECT_FALSE(jobs.job(next.job_id).value()->force);
    EXPECT_EQ(jobs.unfinished_jobs().value(), (std::vector<std::string> { other.job_id, next.job_id }));
    fs::remove_all(folder);
}
