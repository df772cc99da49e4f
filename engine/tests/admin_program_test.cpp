// Erasing the user's data through the real engine, as the settings' "Erase everything" asks for it.
#include "engine_calls.h"
#include "running_engine.h"
#include "turn_stream.h"
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

using namespace fenk::engine::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Fetches the library through the renderer's route and keeps only its "references" array, so
// callers can compare its size or emptiness before and after an erase.
json references(RunningEngine& engine) { return json_body(engine.renderer("GET", "/v1/references"))["references"]; }

// Every file under `folder` whose bytes hold `marker`, as paths relative to the folder.
std::vector<std::string> files_holding(fs::path const& folder, std::string const& marker)
{
    // Collects matches in directory iteration order, which is unspecified; the tests only ever
    // compare the result with an empty vector, so the order never matters.
    std::vector<std::string> found;
    // Without the follow_directory_symlink option, the recursive iterator does not descend into
    // directory symlinks, so only what really lies inside the data folder is searched.
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        // Binary mode and a whole-file read let the marker be found in any file the engine writes,
        // including non-text stores and logs, not only in plain text.
        std::ifstream in(entry.path(), std::ios::binary);
        std::string const bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        // Any byte-exact occurrence counts, so a file with the marker in several places is still
        // listed once.
        if (bytes.find(marker) != std::string::npos)
            found.push_back(fs::relative(entry.path(), folder).string());
    }
    return found;
}

}

// The marker is put into every kind of user data the engine keeps (reference, review note, chat
// turn, opened folder), and the data folder is then searched byte for byte after the erase.
TEST(AdminRoutes, reset_leaves_none_of_the_erased_text_readable_in_the_data_folder)
{
    TemporaryFolder const data("admin-reset-scrub");
    TemporaryFolder const outside("admin-reset-scrub-outside");
    // A string no engine file would hold by itself, so any file that contains it was written from
    // this test's inputs.
    std::string const marker = "Zqxwvmarker";
    // The opened folder needs a file in it so that the read at the end can show the authorisation
    // was forgotten (403) rather than the file missing.
    std::ofstream(outside.path / "main.tex") << "\\section{A}\n";
    // The scripted agent lets the chat turn below get an answer without any real provider.
    RunningEngine engine(data.path, { { "FENK_ENGINE_SCRIPTED_AGENT", "1" } });
    // The same canonical string is authorised and later searched for, so a match means the engine
    // stored this exact root.
    auto const root = fs::canonical(outside.path).string();
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", root } })->status, 200);
    ASSERT_EQ(engine
                  .renderer("POST", "/v1/references",
                      json { { "paper_id", "p-1" }, { "title", marker + " reference" },
                          { "abstract", "On the " + marker + " of quokkas" } })
                  ->status,
        200);
    // The review's notes are a separate store from the library, so they are checked too.
    auto const review = json_body(engine.renderer("POST", "/v1/reviews", json { { "title", "Submission 7" } }));
    ASSERT_EQ(engine
                  .renderer("PATCH", "/v1/reviews/" + review["review_id"].get<std::string>(),
                      json { { "notes", "My note: " + marker } })
                  ->status,
        200);
    // The prompt carries the marker, so both the question and the conversation record must be
    // scrubbed.
    auto const turn = engine.renderer("POST", "/v1/agent/sessions/chat-scrub/messages",
        json { { "provider", "codex" }, { "prompt", "Tell me about " + marker }, { "turnId", "t-1" } });
    ASSERT_EQ(turn->status, 200) << turn->body;
    auto const transcript = json_body(engine.renderer("GET", "/v1/agent/conversations/chat-scrub/transcript"));
    // A non-empty transcript proves the turn was saved, so the later search is not empty merely
    // because nothing was written.
    ASSERT_FALSE(transcript["messages"].empty()) << transcript;
    // These preconditions make the empty results after the erase meaningful: without them the
    // final checks would pass even if the engine never stored the marker or the root.
    ASSERT_FALSE(files_holding(data.path, marker).empty());
    ASSERT_FALSE(files_holding(data.path, root).empty());

    // Only the exact confirmation string is accepted (see the refusals in the next test); success
    // answers 204 with no body.
    ASSERT_EQ(engine.renderer("POST", "/v1/admin/reset", json { { "confirm", "DELETE" } })->status, 204);
    // Checked once while the engine is still running and again after it stops, so neither the live
    // files nor anything flushed at shutdown may still hold the erased text.
    EXPECT_EQ(files_holding(data.path, marker), std::vector<std::string>()) << "while the engine runs";
    // The folders the user opened were the manuscripts' links: they go too.
    EXPECT_EQ(files_holding(data.path, root), std::vector<std::string>());
    // 403 rather than 404 shows the folder is no longer authorised, while main.tex still exists
    // outside the data folder.
    EXPECT_EQ(engine.shell("/v1/fs/read", { { "root", root }, { "rel_path", "main.tex" } })->status, 403);

    // SIGTERM lets the engine stop on its own, so whatever it writes while shutting down is
    // included in the search at the end.
    engine.process.signal(SIGTERM);
    ASSERT_TRUE(engine.process.wait());
    EXPECT_EQ(files_holding(data.path, marker), std::vector<std::string>()) << "after the engine stopped";
}

TEST(AdminRoutes, reset_erases_the_users_data_and_forgets_the_opened_folders)
{
    TemporaryFolder const data("admin-reset");
    TemporaryFolder const outside("admin-reset-outside");
    // Everything under `outside` belongs to the user, not the engine, and must survive the erase.
    fs::create_directories(outside.path / "project");
    std::ofstream(outside.path / "project" / "main.tex") << "\\section{A}\n";
    std::ofstream(outside.path / "keep.txt") << "not the engine's";
    // A translation output, and a link from the translations folder to a folder that is not the engine's.
    fs::create_directories(data.path / "translations" / "abc" / "ko");
    std::ofstream(data.path / "translations" / "abc" / "ko" / "page-0001.pdf") << "%PDF";
    // The symlink points out of the data folder; the erase has to remove the link itself without
    // following it, or keep.txt and main.tex would be deleted.
    fs::create_directory_symlink(outside.path, data.path / "translations" / "elsewhere");

    // No scripted agent is needed here, since no turn is run.
    RunningEngine engine(data.path);
    // Not canonicalised, unlike the other tests; the same string is used both to authorise the
    // folder and to read from it.
    auto const root = (outside.path / "project").string();
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", root } })->status, 200);
    ASSERT_EQ(
        engine.renderer("POST", "/v1/references", json { { "paper_id", "p-1" }, { "title", "Grounding" } })->status,
        200);
    auto const manuscript = json_body(engine.renderer("POST", "/v1/manuscripts", json { { "title", "draft" } }));
    auto const id = manuscript["manuscript_id"].get<std::string>();
    // Linking the reference to a manuscript gives it a manuscript_count of 1, which must not
    // survive the erase (checked at the end).
    ASSERT_EQ(
        engine.renderer("POST", "/v1/manuscripts/" + id + "/papers", json { { "paper_id", "p-1" } })->status, 204);

    // Four near misses: lowercase, a trailing space, a missing field and a non-string. Each must
    // be refused with the same 400 and detail, so only the exact string "DELETE" erases anything.
    for (auto const& body : { json { { "confirm", "delete" } }, json { { "confirm", "DELETE " } }, json::object(),
             json { { "confirm", 1 } } }) {
        auto const refused = engine.renderer("POST", "/v1/admin/reset", body);
        EXPECT_EQ(refused->status, 400) << body;
        EXPECT_EQ(detail(refused), "Type DELETE to confirm") << body;
    }
    // The refused requests erased nothing: the library still holds its one reference.
    EXPECT_EQ(references(engine).size(), 1u);

    auto const reset = engine.renderer("POST", "/v1/admin/reset", json { { "confirm", "DELETE" } });
    ASSERT_EQ(reset->status, 204) << reset->body;
    EXPECT_TRUE(references(engine).empty());
    EXPECT_TRUE(json_body(engine.renderer("GET", "/v1/manuscripts"))["manuscripts"].empty());
    // The whole translations folder goes, including the output written before the engine started
    // and the symlink inside it.
    EXPECT_FALSE(fs::exists(data.path / "translations"));
    EXPECT_TRUE(fs::exists(outside.path / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside.path / "project" / "main.tex"));
    // The folder is served again once the shell opens it again.
    auto const read = [&] { return engine.shell("/v1/fs/read", { { "root", root }, { "rel_path", "main.tex" } }); };
    EXPECT_EQ(read()->status, 403);
    // Authorising again is enough to restore access: the erase forgets the authorisation, not the
    // ability to grant it.
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", root } })->status, 200);
    EXPECT_EQ(read()->status, 200);

    // The same reference again starts with no links, and the library and its search index work as before.
    ASSERT_EQ(
        engine.renderer("POST", "/v1/references", json { { "paper_id", "p-1" }, { "title", "Grounding" } })->status,
        200);
    auto const again = references(engine);
    ASSERT_EQ(again.size(), 1u);
    // Zero shows the manuscript link from before the erase was removed along with the manuscript,
    // and not revived by the reused paper_id.
    EXPECT_EQ(again[0]["manuscript_count"], 0);
    EXPECT_TRUE(json_body(engine.renderer("GET", "/v1/papers/p-1/user-annotations"))["annotations"].empty());
    // A lowercase query finding the title "Grounding" shows the search index was rebuilt for the
    // new entry after being erased.
    auto const found = json_body(engine.renderer("POST", "/v1/references/search", json { { "query", "grounding" } }));
    ASSERT_EQ(found["candidates"].size(), 1u) << found;
    EXPECT_EQ(found["candidates"][0]["paper"]["paper_id"], "p-1");
}

TEST(AdminRoutes, reset_stops_a_streaming_turn_an_import_and_indexing_first_and_leaves_nothing_of_them)
{
    TemporaryFolder const data("admin-reset-running");
    TemporaryFolder const project("admin-reset-running-project");
    std::string const marker = "Qvzmarkerrunning";
    // Enough files that indexing them takes a while.
    for (int index = 0; index < 8000; ++index)
        std::ofstream(project.path / ("part" + std::to_string(index) + ".tex"))
            << "\\section{" << marker << " part " << index << "}\n";
    std::string large;
    // 200000 BibTeX entries in one body keep the import running while the erase arrives, and each
    // entry carries the marker.
    for (int index = 0; index < 200000; ++index)
        large += "@article{entry" + std::to_string(index) + ", title = {" + marker + " finding " + std::to_string(index)
            + "}, author = {Author, Ann}, year = 2001}\n";
    RunningEngine engine(data.path, { { "FENK_ENGINE_SCRIPTED_AGENT", "1" } });
    auto const root = fs::canonical(project.path).string();
    ASSERT_EQ(engine.shell("/v1/fs/authorize", { { "root", root } })->status, 200);

    // Written only by the importing thread and read after join(), which orders the write before
    // the read.
    int import_status = 0;
    std::jthread importing([&] {
        // A separate client on its own thread, because the import request blocks until the engine
        // ends it.
        httplib::Client client("127.0.0.1", engine.port);
        // 120 s lets a slow, stopped import still deliver its status instead of the client timing
        // out and reporting -1.
        client.set_read_timeout(120, 0);
        // The same bearer token and app origin the renderer sends, so the import passes the
        // engine's checks for renderer requests.
        auto const reply = client.Post("/v1/references/import",
            { { "Authorization", std::string("Bearer ") + test_session_token }, { "Origin", "fenk-app://localhost" } },
            json { { "content", large }, { "format", "bibtex" } }.dump(), "application/json");
        import_status = reply ? reply->status : -1;
    });
    // The erase comes once the import has written some of its entries, the indexing is under way and an answer
    // streams.
    auto const until = [](auto const& done) {
        for (auto const deadline = std::chrono::steady_clock::now() + 60s;
             !done() && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(10ms);
        return done();
    };
    // Waits until at least one imported entry is searchable, i.e. the import has already committed
    // part of its entries when the erase comes.
    ASSERT_TRUE(until([&] {
        return !json_body(engine.renderer("POST", "/v1/references/search",
            json { { "query", marker + " finding" }, { "top_k", 1 } }))["candidates"]
                    .empty();
    }));
    // force makes the engine index the project again, even if it was indexed before.
    auto const job = json_body(
        engine.renderer("POST", "/v1/index/project", json { { "project_root", root }, { "force", true } }));
    ASSERT_TRUE(until([&] {
        auto const polled = json_body(engine.renderer("GET", "/v1/jobs/" + job["id"].get<std::string>()));
        // A detail starting with "Indexing file" means the job is inside its per-file loop rather
        // than queued or finished.
        return polled["detail"].is_string() && polled["detail"].get<std::string>().starts_with("Indexing file");
    }));
    TurnStream turn(engine.port, "chat-before",
        json { { "provider", "codex" }, { "prompt", "[[script:slow]] Tell me about " + marker }, { "turnId", "t-1" } });
    ASSERT_TRUE(turn.wait_for("stream-message").is_object()) << turn.raw();

    // The erase answers 204 while all three activities are still running, so it must stop them
    // itself.
    ASSERT_EQ(engine.renderer("POST", "/v1/admin/reset", json { { "confirm", "DELETE" } })->status, 204);
    // A conversation begun right after the erase keeps its own answer: the stopped turn's saves never reach its rows.
    TurnStream after(engine.port, "chat-after",
        json { { "provider", "codex" }, { "prompt", "What is a quokka?" }, { "turnId", "t-2" } });
    // The new conversation runs to its own done event after the erase.
    ASSERT_TRUE(after.wait_for("done").is_object()) << after.raw();
    // The interrupted turn ends with an error event naming the erase, not with done.
    EXPECT_EQ(turn.wait_for("error")["message"], "stream interrupted: everything was erased");
    importing.join();
    // 409 tells the stopped import apart from one that finished (200) or lost its connection (-1).
    EXPECT_EQ(import_status, 409) << "the import was stopped, not finished";
    std::this_thread::sleep_for(1s); // Longer than a running turn waits between two saves of its answer.
    auto const transcript = json_body(engine.renderer("GET", "/v1/agent/conversations/chat-after/transcript"));
    // Exactly the new question and answer: a late save from the stopped turn landing in these rows
    // would add to or change them.
    ASSERT_EQ(transcript["messages"].size(), 2u) << transcript;
    EXPECT_EQ(transcript["messages"][0]["text"], "What is a quokka?");
    EXPECT_EQ(transcript["messages"][1]["text"].get<std::string>().find(marker), std::string::npos) << transcript;
    // chat-before is gone: the erase removed it and the stopped turn did not re-create it.
    auto const listed = json_body(engine.renderer("GET", "/v1/agent/conversations"))["conversations"];
    ASSERT_EQ(listed.size(), 1u) << listed;
    EXPECT_EQ(listed[0]["id"], "chat-after");

    // The indexing job itself is forgotten, not just finished.
    EXPECT_EQ(engine.renderer("GET", "/v1/jobs/" + job["id"].get<std::string>())->status, 404);
    EXPECT_TRUE(references(engine).empty());
    // With all three activities stopped, nothing they had already written or wrote later still
    // holds the marker.
    EXPECT_EQ(files_holding(data.path, marker), std::vector<std::string>()) << "nothing of them is readable";
}

TEST(AdminRoutes, an_erase_cut_short_by_a_kill_is_finished_at_the_next_start)
{
    TemporaryFolder const data("admin-reset-unfinished");
    std::string const marker = "Wqzmarkerunfinished";
    {
        // The first engine is scoped so its port and process are released before the restart.
        RunningEngine engine(data.path);
        ASSERT_EQ(engine
                      .renderer("POST", "/v1/references",
                          json { { "paper_id", "p-1" }, { "title", marker + " reference" } })
                      ->status,
            200);
        // SIGKILL gives the engine no chance to run any shutdown step, so the data folder stays as
        // the running engine left it.
        engine.process.signal(SIGKILL);
        ASSERT_TRUE(engine.process.wait());
    }
    // What an erase leaves from its first deletion to its last.
    std::ofstream(data.path / "erase-unfinished");
    // The reference is still on disk, so the restart has something left to erase.
    ASSERT_FALSE(files_holding(data.path, marker).empty());

    // On start the engine sees the flag, finishes the erase, and removes the flag (checked below).
    RunningEngine restarted(data.path);
    EXPECT_TRUE(references(restarted).empty());
    EXPECT_FALSE(fs::exists(data.path / "erase-unfinished"));
    EXPECT_EQ(files_holding(data.path, marker), std::vector<std::string>());
}
