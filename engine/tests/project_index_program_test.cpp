// A project's text files indexed through the real engine: one job per root, unchanged files skipped unless forced,
// an unopened root refused, a job an engine left queued run by the next one and one it left running failed, and a
// project past the tree's cap walked whole.
#include "db/database.h"
#include "db/migrations.h"
#include "running_engine.h"
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace fenk::engine;
using namespace fenk::engine::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The folder is resolved with canonical so the root matches the engine's resolved form. The
// project holds two .tex files, a .png and a file under .git; the first indexing reports two files
// indexed and finds the chapter's words under chapters/a.tex.
struct Project {
    TemporaryFolder folder { "project-index" };
    fs::path root = fs::canonical(folder.path);

    Project()
    {
        write("main.tex", "\\documentclass{article}\n\\begin{document}\nQuokkas smile.\n\\input{chapters/a}\n");
        write("chapters/a.tex", "Wallabies hop at dawn.\n");
        write("figure.png", "\x89PNG not text");
        write(".git/HEAD", "ref: refs/heads/main\n");
    }
    // Creates any missing parent folders, then writes the whole file over what was there.
    void write(std::string const& path, std::string const& text) const
    {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    }
};

// Queues an indexing job for the project's root through the renderer and returns the queued job.
// With force true, unchanged files are read again.
json index(RunningEngine& engine, Project const& project, bool force = false)
{
    auto const reply = engine.renderer(
        "POST", "/v1/index/project", json { { "project_root", project.root.string() }, { "force", force } });
    EXPECT_EQ(reply->status, 200) << reply->body;
    return json_body(reply);
}

// Polls the job every 25 ms until it is completed, failed or cancelled. If the wait runs out, it
// records a failure and returns an empty object.
json finished(RunningEngine& engine, json const& job, std::chrono::seconds wait = 60s)
{
    for (auto const deadline = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < deadline;) {
        auto const polled = json_body(engine.renderer("GET", "/v1/jobs/" + job["id"].get<std::string>()));
        // A reply without a status reads as empty text and is polled again.
        auto const status = polled.value("status", "");
        if (status == "completed" || status == "failed" || status == "cancelled")
            return polled;
        std::this_thread::sleep_for(25ms); // Polled as the workspace polls.
    }
    ADD_FAILURE() << "job " << job << " never finished";
    return {};
}

// The project files whose indexed text holds the word, read from the engine's database as it stands.
std::vector<std::string> indexed_with(fs::path const& data, std::string const& word)
{
    // Opens the engine's database file directly and queries the full-text table project_text. Its
    // rowid is joined to project_files.seq to give relative paths in sorted order.
    auto database = std::move(Database::open(data / "engine.sqlite3", engine_migrations()).value());
    auto lock = database->lock();
    auto select = database->prepare("SELECT f.rel_path FROM project_text JOIN project_files f ON f.seq = "
                                    "project_text.rowid WHERE project_text MATCH ?1 ORDER BY f.rel_path");
    select->bind(1, word);
    return read_rows(*select, [](Statement const& row) { return row.text(0); }).value();
}

}

TEST(ProjectIndexRoutes, indexes_the_text_files_and_reads_again_only_what_changed_unless_forced)
{
    TemporaryFolder const data("project-index-data");
    Project const project;
    RunningEngine engine(data.path);
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", project.root.string() } })->status, 200);

    auto const queued = index(engine, project);
    EXPECT_EQ(queued["kind"], "project");
    EXPECT_EQ(queued["project_root"], project.root.string());
    auto const first = finished(engine, queued);
    EXPECT_EQ(first["status"], "completed");
    // Two files are indexed, main.tex and chapters/a.tex; the .png and the .git file are not
    // counted.
    EXPECT_EQ(first["detail"], "Indexed 2 files");
    EXPECT_FALSE(first["finished_at"].is_null());
    EXPECT_EQ(indexed_with(data.path, "wallabies"), std::vector<std::string> { "chapters/a.tex" });

    // Nothing changed since the last run, so a second run reads no file.
    EXPECT_EQ(finished(engine, index(engine, project))["detail"], "Up to date");
    project.write("chapters/a.tex", "Kangaroos box at noon, a longer line than before.\n");
    fs::remove(project.root / "main.tex");
    // Only the rewritten chapter is read; main.tex is gone and is not counted.
    EXPECT_EQ(finished(engine, index(engine, project))["detail"], "Indexed 1 file");
    EXPECT_EQ(indexed_with(data.path, "wallabies"), std::vector<std::string> {});
    EXPECT_EQ(indexed_with(data.path, "kangaroos"), std::vector<std::string> { "chapters/a.tex" });
    EXPECT_EQ(indexed_with(data.path, "quokkas"), std::vector<std::string> {}); // Deleted: forgotten.
    // Forced, the one remaining file is read again even though it is unchanged.
    EXPECT_EQ(finished(engine, index(engine, project, true))["detail"], "Indexed 1 file");
}

TEST(ProjectIndexRoutes, refuses_a_root_that_was_never_opened_and_a_body_without_one)
{
    TemporaryFolder const data("project-index-refused");
    Project const project;
    RunningEngine engine(data.path);
    struct Case {
        json body;
        int status;
        std::string detail;
    };
    // A relative path is refused as not open, with 403 rather than 400. A force value that is not
    // a boolean is refused with 400.
    Case const cases[] = {
        { { { "project_root", project.root.string() } }, 403, "project root is not open" },
        { { { "project_root", "relative/path" } }, 403, "project root is not open" },
        { json::object(), 400, "project_root is required" },
        { { { "project_root", project.root.string() }, { "force", "yes" } }, 400, "force must be true or false" },
    };
    for (auto const& c : cases) {
        auto const reply = engine.renderer("POST", "/v1/index/project", c.body);
        EXPECT_EQ(reply->status, c.status) << c.body;
        EXPECT_EQ(json_body(reply)["detail"], c.detail) << c.body;
    }
}

TEST(ProjectIndexRoutes, runs_a_job_an_earlier_engine_left_queued_and_fails_one_it_left_running)
{
    TemporaryFolder const data("project-index-restart");
    Project const project;
    std::string job_id;
    {
        RunningEngine first(data.path);
        ASSERT_EQ(first.shell("/v1/fs/authorize", { { "root", project.root.string() } })->status, 200);
        // The first engine finishes one job and is killed, so the data folder holds that one job
        // as completed.
        job_id = finished(first, index(first, project))["id"];
        first.process.signal(SIGKILL);
        first.process.wait();
    }
    // Rewrites the job rows to the given status, with an in-progress detail, no finish time and
    // force set. The UPDATE has no WHERE clause; this data folder holds only the one job.
    auto const leave = [&](std::string const& status) {
        auto database = std::move(Database::open(data.path / "engine.sqlite3", engine_migrations()).value());
        auto lock = database->lock();
        auto interrupt = database->prepare("UPDATE jobs SET status = ?1, detail = 'Indexing file 1 of 2', "
                                           "finished_at = NULL, force = 1");
        interrupt->bind(1, status);
        ASSERT_TRUE(interrupt->execute());
    };
    // Queued when the engine was killed: run at the next start.
    leave("queued");
    {
        RunningEngine second(data.path);
        // finished reads only "id", so a bare object with the stored id is enough to poll the old
        // job.
        auto const resumed = finished(second, json { { "id", job_id } });
        EXPECT_EQ(resumed["status"], "completed");
        EXPECT_EQ(resumed["detail"], "Indexed 2 files"); // Forced, as the job asked.
        // main.tex was read again by the resumed job, as force asked, even though it had not
        // changed.
        EXPECT_EQ(indexed_with(data.path, "quokkas"), std::vector<std::string> { "main.tex" });
        second.process.signal(SIGKILL);
        second.process.wait();
    }
    // Running when it was killed: it may be what ended the engine, so it is not run again.
    leave("running");
    // main.tex is rewritten so that any run of the job would index "numbats"; finding none shows
    // the job was not run.
    project.write("main.tex", "Numbats dig.\n");
    RunningEngine third(data.path);
    auto const failed = finished(third, json { { "id", job_id } });
    EXPECT_EQ(failed["status"], "failed");
    EXPECT_EQ(failed["detail"], "The engine stopped while this job ran");
    EXPECT_TRUE(indexed_with(data.path, "numbats").empty());
}

TEST(ProjectIndexRoutes, search_and_indexing_walk_a_project_past_the_trees_cap)
{
    TemporaryFolder const data("project-index-large");
    TemporaryFolder const folder("project-index-large-project");
    auto const root = fs::canonical(folder.path);
    fs::create_directories(root / "chapters");
    // Names are zero-padded to five digits, so 7 gives c00007.tex and 11999 gives c11999.tex. Only
    // the last file holds "Echidnas".
    for (int i = 0; i < 12000; ++i) {
        auto name = std::to_string(i);
        std::ofstream(root / "chapters" / ("c" + std::string(5 - name.size(), '0') + name + ".tex"))
            << (i == 11999 ? "Echidnas close the book.\n" : "A chapter.\n");
    }
    std::ofstream(root / "main.tex") << "Bilbies open it.\n";
    RunningEngine engine(data.path);
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", root.string() } })->status, 200);

    // The tree keeps its cap: folders first, so main.tex is past it.
    auto const tree = json_body(engine.shell("/v1/fs/tree", { { "root", root.string() } }))["nodes"];
    // The top level holds only the chapters folder, because main.tex comes after the folders and
    // falls past the cap.
    ASSERT_EQ(tree.size(), 1u) << tree.dump().substr(0, 200);
    // The chapters folder and 9999 of its files make up the tree; the remaining chapters and
    // main.tex are left out.
    EXPECT_EQ(tree[0]["children"].size(), 9999u);

    // Search walks the whole project regardless of the tree's cap: it finds main.tex and the last
    // chapter, and it does not report truncation.
    for (auto const& [word, path] : { std::pair { "bilbies", "main.tex" }, { "echidnas", "chapters/c11999.tex" } }) {
        auto const found = json_body(engine.shell("/v1/fs/search",
            { { "root", root.string() }, { "query", word }, { "case_sensitive", false }, { "whole_word", false },
                { "use_regex", false } }));
        ASSERT_TRUE(found.contains("files")) << found.dump().substr(0, 300);
        ASSERT_EQ(found["files"].size(), 1u) << word << ": " << found.dump().substr(0, 300);
        EXPECT_EQ(found["files"][0]["path"], path);
        EXPECT_EQ(found["truncated"], false);
    }

    // Twelve thousand files take a while on a busy machine.
    auto const job = finished(engine,
        json_body(engine.renderer("POST", "/v1/index/project", json { { "project_root", root.string() } })), 300s);
    EXPECT_EQ(job["status"], "completed");
    // 12001 is the 12000 chapter files plus main.tex.
    EXPECT_EQ(job["detail"], "Indexed 12001 files");
    EXPECT_EQ(indexed_with(data.path, "bilbies"), std::vector<std::string> { "main.tex" });
    EXPECT_EQ(indexed_with(data.path, "echidnas"), std::vector<std::string> { "chapters/c11999.tex" });
}
