// Manuscript records through the real engine, as the renderer's store registers, updates and removes them.
#include "engine_calls.h"
#include "running_engine.h"
#include <gtest/gtest.h>

using namespace fenk::engine::testing;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Registers a manuscript through the renderer's POST route and returns the decoded reply. A status
// other than 200 is recorded as a non-fatal failure along with the reply text, so the caller's own
// checks still run and show what came back.
json create(RunningEngine& engine, json const& body)
{
    auto const reply = engine.renderer("POST", "/v1/manuscripts", body);
    EXPECT_EQ(reply->status, 200) << reply->body;
    return json_body(reply);
}

}

TEST(ManuscriptRoutes, registering_a_folder_again_answers_its_manuscript_unchanged)
{
    TemporaryFolder const data("manuscripts-reuse");
    TemporaryFolder const projects("manuscripts-projects");
    // The link names the same folder as "paper", which gives a third spelling of it that only
    // matches once the path is resolved.
    fs::create_directories(projects.path / "paper");
    fs::create_directory_symlink(projects.path / "paper", projects.path / "link");
    RunningEngine engine(data.path);
    auto const root = (projects.path / "paper").string();

    // This first registration sets the title, status and root that the later registrations of the
    // same folder must give back unchanged.
    auto const first = create(engine, { { "title", "paper" }, { "root", root }, { "status", "drafting" } });
    EXPECT_TRUE(first["manuscript_id"].get<std::string>().starts_with("m_"));
    EXPECT_EQ(first["title"], "paper");
    EXPECT_EQ(first["root"], root);
    EXPECT_EQ(first["status"], "drafting");
    // Members that were never sent come back as explicit nulls, not as absent keys, so every one
    // of these five keys must be present and null.
    for (auto const* key : { "venue_id", "venue_name", "deadline", "deadline_source", "deadline_source_url" })
        EXPECT_TRUE(first.contains(key) && first[key].is_null()) << key;
    // The status is moved to submitted here so that the re-registrations below can show they
    // answer the stored record, not the body they sent.
    auto const submitted = engine.renderer(
        "PATCH", "/v1/manuscripts/" + first["manuscript_id"].get<std::string>(), json { { "status", "submitted" } });
    ASSERT_EQ(submitted->status, 200);

    // The same folder, spelled three ways: the record comes back with its status and title kept.
    for (auto const& spelling : { root, root + "/", (projects.path / "link").string() }) {
        // The body asks for the title "renamed" and the status drafting; both are ignored, because
        // an existing record for the folder is answered as it stands.
        auto const again = create(engine, { { "title", "renamed" }, { "root", spelling }, { "status", "drafting" } });
        EXPECT_EQ(again["manuscript_id"], first["manuscript_id"]) << spelling;
        EXPECT_EQ(again["status"], "submitted");
        EXPECT_EQ(again["title"], "paper");
    }
    // A folder that does not exist yet is compared by its text without trailing separators.
    auto const planned = create(engine, { { "title", "planned" }, { "root", "/no/such/folder/" } });
    EXPECT_EQ(create(engine, { { "title", "planned" }, { "root", "/no/such/folder" } })["manuscript_id"],
        planned["manuscript_id"]);
    // Without a folder every registration is a new manuscript.
    auto const loose = create(engine, { { "title", "notes" }, { "root", nullptr } });
    auto const other = create(engine, { { "title", "notes" } });
    EXPECT_NE(loose["manuscript_id"], other["manuscript_id"]);

    // Four records exist: first, planned, loose and other. The three registrations that matched an
    // existing folder added none.
    auto const listed = json_body(engine.renderer("GET", "/v1/manuscripts"))["manuscripts"];
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0]["manuscript_id"], other["manuscript_id"]); // Newest first, even within one second.
    EXPECT_EQ(listed[1]["manuscript_id"], loose["manuscript_id"]);
    // Index 2 holds the planned record, between loose and first in the newest-first order.
    EXPECT_EQ(listed[3]["manuscript_id"], first["manuscript_id"]);
}

TEST(ManuscriptRoutes, refuses_bad_bodies_with_the_member_at_fault)
{
    TemporaryFolder const data("manuscripts-bad");
    RunningEngine engine(data.path);
    // A real id, so that the PATCH cases reach the member checks rather than the 404 path.
    auto const id = create(engine, { { "title", "paper" } })["manuscript_id"].get<std::string>();

    struct Case {
        std::string method, path;
        json body;
        int status;
        std::string detail;
    };
    // Each detail names the member at fault. A title of only blanks counts as missing. A PATCH may
    // not clear the title with null, unlike the other members. Texts are bounded at 64 KiB, which
    // is 65536 bytes: 70000 and 65537 are both refused with 413. The suggest route's
    // manuscript_text has its own 4 MiB bound, and one byte past it is refused.
    Case const cases[] = {
        { "POST", "/v1/manuscripts", json::object(), 400, "title is required" },
        { "POST", "/v1/manuscripts", { { "title", "  " } }, 400, "title is required" },
        { "POST", "/v1/manuscripts", { { "title", 7 } }, 400, "title must be a text" },
        { "POST", "/v1/manuscripts", { { "title", "x" }, { "root", false } }, 400, "root must be a text or null" },
        { "PATCH", "/v1/manuscripts/" + id, { { "title", nullptr } }, 400, "title must be a text" },
        { "PATCH", "/v1/manuscripts/" + id, { { "title", " \t" } }, 400, "title is required" },
        { "PATCH", "/v1/manuscripts/" + id, { { "deadline", 20250101 } }, 400, "deadline must be a text or null" },
        { "PATCH", "/v1/manuscripts/m_0000000000000000", { { "status", "x" } }, 404, "manuscript not found" },
        { "PATCH", "/v1/manuscripts/" + id, json::array(), 400, "request body is not a JSON object" },
        // The system would cut the folder at the NUL: "/a\0/b" would name "/a".
        { "POST", "/v1/manuscripts", { { "title", "x" }, { "root", std::string("/tmp\0/b", 7) } }, 400,
            "root must not contain U+0000" },
        { "PATCH", "/v1/manuscripts/" + id, { { "root", std::string("/tmp\0/b", 7) } }, 400,
            "root must not contain U+0000" },
        // Every stored text has a bound, so that the Plan's list stays small whatever was sent.
        { "PATCH", "/v1/manuscripts/" + id, { { "venue_name", std::string(1u << 20, 'v') } }, 413,
            "venue_name is longer than 64 KiB" },
        { "PATCH", "/v1/manuscripts/" + id, { { "deadline", std::string((64u << 10) + 1, '1') } }, 413,
            "deadline is longer than 64 KiB" },
        { "POST", "/v1/manuscripts", { { "title", std::string(70000, 't') } }, 413, "title is longer than 64 KiB" },
        { "POST", "/v1/citations/suggest", { { "manuscript_text", std::string((4u << 20) + 1, 'w') } }, 413,
            "manuscript_text is longer than 4 MiB" },
    };
    // Each case is sent on its own and must answer both the status and the exact detail text.
    for (auto const& c : cases) {
        auto const reply = engine.renderer(c.method, c.path, c.body);
        EXPECT_EQ(reply->status, c.status) << c.body;
        EXPECT_EQ(detail(reply), c.detail) << c.body;
    }
    // The one record still has the title "paper" after every refused PATCH, so none of them wrote
    // anything.
    EXPECT_EQ(json_body(engine.renderer("GET", "/v1/manuscripts"))["manuscripts"][0]["title"], "paper");
}

TEST(ManuscriptRoutes, updates_only_the_members_sent_and_clears_those_sent_as_null)
{
    TemporaryFolder const data("manuscripts-patch");
    TemporaryFolder const projects("manuscripts-patch-projects");
    fs::create_directories(projects.path / "a");
    fs::create_directories(projects.path / "b");
    RunningEngine engine(data.path);
    // Two manuscripts with folders of their own, so that later "b" is already taken when "a" tries
    // to move there.
    auto const id = create(engine,
        { { "title", "a" }, { "root", (projects.path / "a").string() }, { "status", "drafting" } })["manuscript_id"]
                        .get<std::string>();
    auto const other = create(engine, { { "title", "b" }, { "root", (projects.path / "b").string() } })["manuscript_id"]
                           .get<std::string>();
    // Sends a PATCH for the first manuscript and expects 200. Members left out of the body must
    // keep their stored values.
    auto patch = [&](json const& body) {
        auto const reply = engine.renderer("PATCH", "/v1/manuscripts/" + id, body);
        EXPECT_EQ(reply->status, 200) << reply->body;
        return json_body(reply);
    };

    // linkVenue with a deadline, then clearVenue: the deadline stays.
    auto linked = patch({ { "venue_id", "v1" }, { "venue_name", "Journal of Tests" }, { "deadline", "2025-03-01" },
        { "deadline_source", "venue" }, { "deadline_source_url", nullptr } });
    EXPECT_EQ(linked["venue_name"], "Journal of Tests");
    EXPECT_EQ(linked["deadline_source"], "venue");
    EXPECT_EQ(linked["status"], "drafting");
    // Clearing the venue nulls only the two venue members; the deadline and its source, sent
    // earlier, are kept.
    auto const cleared = patch({ { "venue_id", nullptr }, { "venue_name", nullptr } });
    EXPECT_TRUE(cleared["venue_id"].is_null());
    EXPECT_TRUE(cleared["venue_name"].is_null());
    EXPECT_EQ(cleared["deadline"], "2025-03-01");
    EXPECT_EQ(cleared["deadline_source"], "venue");

    // A manual deadline replaces the venue's deadline. The URL is sent as null, which leaves it
    // empty.
    auto const manual
        = patch({ { "deadline", "2025-04-02" }, { "deadline_source", "manual" }, { "deadline_source_url", nullptr } });
    EXPECT_EQ(manual["deadline"], "2025-04-02");
    EXPECT_EQ(manual["deadline_source"], "manual");
    // With all three deadline members nulled, the title, root and status set at registration still
    // come back as they were.
    auto const undated
        = patch({ { "deadline", nullptr }, { "deadline_source", nullptr }, { "deadline_source_url", nullptr } });
    EXPECT_TRUE(undated["deadline"].is_null());
    EXPECT_EQ(undated["title"], "a");
    EXPECT_EQ(undated["root"], (projects.path / "a").string());
    // An empty body is a valid PATCH that changes nothing.
    EXPECT_EQ(patch(json::object())["status"], "drafting");

    // Two manuscripts never share a folder; moving to a folder of its own is fine.
    auto const taken
        = engine.renderer("PATCH", "/v1/manuscripts/" + id, json { { "root", (projects.path / "b/").string() } });
    // The trailing separator in "b/" does not hide the clash: the path still matches the other
    // manuscript's folder, so the move is refused with 409.
    EXPECT_EQ(taken->status, 409);
    EXPECT_EQ(detail(taken), "another manuscript already uses this folder");
    // Folder "c" was never created on disk; a root that does not exist yet is still accepted.
    EXPECT_EQ(patch({ { "root", (projects.path / "c").string() } })["root"], (projects.path / "c").string());
    // A null root detaches the manuscript from any folder.
    EXPECT_TRUE(patch({ { "root", nullptr } })["root"].is_null());

    // Removing is idempotent and leaves the folder alone.
    EXPECT_EQ(engine.renderer("DELETE", "/v1/manuscripts/" + other)->status, 204);
    EXPECT_EQ(engine.renderer("DELETE", "/v1/manuscripts/" + other)->status, 204);
    // The manuscript's folder stays on disk after the record is removed.
    EXPECT_TRUE(fs::is_directory(projects.path / "b"));
    auto const listed = json_body(engine.renderer("GET", "/v1/manuscripts"))["manuscripts"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["manuscript_id"], id);
    // PATCH on a removed id is answered 404, as for any unknown id.
    EXPECT_EQ(engine.renderer("PATCH", "/v1/manuscripts/" + other, json { { "status", "x" } })->status, 404);
}

namespace {

// The reference's `manuscript_count` as the library list shows it.
std::int64_t manuscript_count(RunningEngine& engine, std::string const& paper_id)
{
    // Reads the whole library list and scans it for the paper. If the paper is absent, it records
    // a failure and returns -1, a value no real count can take.
    auto const listed = json_body(engine.renderer("GET", "/v1/references"));
    for (auto const& paper : listed["references"])
        if (paper["paper_id"] == paper_id)
            return paper["manuscript_count"].get<std::int64_t>();
    ADD_FAILURE() << paper_id << " is not listed";
    return -1;
}

}

TEST(ManuscriptRoutes, links_library_references_once_and_the_library_counts_them)
{
    TemporaryFolder const data("manuscripts-links");
    RunningEngine engine(data.path);
    // The reference must exist before any link to it, because linking an unknown paper_id is
    // refused with 404 further down.
    ASSERT_EQ(
        engine.renderer("POST", "/v1/references", json { { "paper_id", "p-1" }, { "title", "Grounding" } })->status,
        200);
    auto const first = create(engine, { { "title", "first" } })["manuscript_id"].get<std::string>();
    auto const second = create(engine, { { "title", "second" } })["manuscript_id"].get<std::string>();
    // Links a paper to a manuscript through the manuscript's papers route and returns the raw
    // reply, so callers can check its status.
    auto const link = [&](std::string const& id, std::string const& paper_id) {
        return engine.renderer("POST", "/v1/manuscripts/" + id + "/papers", json { { "paper_id", paper_id } });
    };

    // Linking the same paper to the same manuscript twice gives 204 both times, but the count
    // rises only once.
    EXPECT_EQ(link(first, "p-1")->status, 204);
    EXPECT_EQ(link(first, "p-1")->status, 204);
    EXPECT_EQ(manuscript_count(engine, "p-1"), 1);
    EXPECT_EQ(link(second, "p-1")->status, 204);
    EXPECT_EQ(manuscript_count(engine, "p-1"), 2);

    // Unlinking is idempotent too: the second DELETE finds no link and still answers 204, and the
    // count drops by one only.
    EXPECT_EQ(engine.renderer("DELETE", "/v1/manuscripts/" + first + "/papers/p-1")->status, 204);
    EXPECT_EQ(engine.renderer("DELETE", "/v1/manuscripts/" + first + "/papers/p-1")->status, 204);
    EXPECT_EQ(manuscript_count(engine, "p-1"), 1);
    // Removing the manuscript takes its links with it.
    EXPECT_EQ(engine.renderer("DELETE", "/v1/manuscripts/" + second)->status, 204);
    EXPECT_EQ(manuscript_count(engine, "p-1"), 0);

    struct Case {
        std::string manuscript_id;
        json body;
        int status;
        std::string detail;
    };
    // "first" still exists here, since only "second" was removed. A missing manuscript, a missing
    // reference and a body without paper_id are each refused with their own status and detail.
    Case const refusals[] = {
        { "m_missing", { { "paper_id", "p-1" } }, 404, "manuscript not found" },
        { first, { { "paper_id", "p-missing" } }, 404, "reference not found" },
        { first, json::object(), 400, "paper_id is required" },
    };
    for (auto const& c : refusals) {
        auto const reply = engine.renderer("POST", "/v1/manuscripts/" + c.manuscript_id + "/papers", c.body);
        EXPECT_EQ(reply->status, c.status) << c.body;
        EXPECT_EQ(detail(reply), c.detail) << c.body;
    }
    // The count is still 0, so none of the refused requests created a link.
    EXPECT_EQ(manuscript_count(engine, "p-1"), 0);
}
