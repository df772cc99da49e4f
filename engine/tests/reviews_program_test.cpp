// Reviews through the real engine, as the Reviews screen creates and updates them and attaches submissions.
#include "engine_calls.h"
#include "test_pdfs.h"
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace fenk::engine::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Reads the review's generated id as a string; the tests build every `/v1/reviews/<id>` path from
// it and check its `r_` prefix.
std::string id_of(json const& review) { return review["review_id"].get<std::string>(); }

}

// Creates two reviews and checks the members a reply carries by default and the newest-first order
// of the list. It then sends a table of malformed or misdirected requests, each with its expected
// status and detail text. Last, it checks that the list is unchanged, which shows that no refused
// request stored anything.
TEST(ReviewRoutes, creates_reviews_newest_first_and_refuses_bad_bodies)
{
    TemporaryFolder const data("reviews-create");
    RunningEngine engine(data.path);
    auto const first = call(engine, "POST", "/v1/reviews",
        json { { "title", "Submission 17" }, { "venue_id", nullptr }, { "venue_name", "ICML" }, { "status", "todo" },
            { "due_date", "2026-03-01" } });
    EXPECT_TRUE(id_of(first).starts_with("r_"));
    EXPECT_EQ(first["venue_name"], "ICML");
    EXPECT_EQ(first["due_date"], "2026-03-01");
    // `notes` was never sent, yet the reply must hold it as an explicit null; `contains` is
    // checked first so the null test is about a member that is really present.
    EXPECT_TRUE(first.contains("notes") && first["notes"].is_null());
    auto const second = call(engine, "POST", "/v1/reviews", json { { "title", "Submission 18" } });
    EXPECT_TRUE(second["status"].is_null());

    // Both made within one second: the later one still comes first.
    auto const listed = call(engine, "GET", "/v1/reviews")["reviews"];
    // ASSERT, not EXPECT, so that `listed[1]` below is never read on a shorter list.
    ASSERT_EQ(listed.size(), 2u);
    // Whole objects are compared, so the listing must repeat each creation reply member for
    // member.
    EXPECT_EQ(listed[0], second);
    EXPECT_EQ(listed[1], first);

    // One request: its method, path and optional body, then the HTTP status and detail message it
    // must get back.
    struct Case {
        std::string method, path;
        json body;
        int status;
        std::string detail;
    };
    // A whitespace-only title counts as missing, and a numeric `due_date` is refused. PATCH
    // refuses a null title although nullable members accept null. An unknown id gives 404 on
    // patch, list and attach alike. A `top_k` of 0 lies below the allowed 1 to 100.
    Case const cases[] = {
        { "POST", "/v1/reviews", json::object(), 400, "title is required" },
        { "POST", "/v1/reviews", { { "title", " \n" } }, 400, "title is required" },
        { "POST", "/v1/reviews", { { "title", "x" }, { "due_date", 20260301 } }, 400,
            "due_date must be a text or null" },
        { "PATCH", "/v1/reviews/" + id_of(first), { { "title", nullptr } }, 400, "title must be a text" },
        { "PATCH", "/v1/reviews/" + id_of(first), { { "notes", json::array() } }, 400, "notes must be a text or null" },
        { "PATCH", "/v1/reviews/r_0000000000000000", { { "status", "done" } }, 404, "review not found" },
        { "GET", "/v1/reviews/r_0000000000000000/papers", nullptr, 404, "review not found" },
        { "POST", "/v1/reviews/r_0000000000000000/papers", { { "file_path", "/a.pdf" } }, 404, "review not found" },
        { "POST", "/v1/reviews/" + id_of(first) + "/papers", { { "title", "x" } }, 400, "file_path is required" },
        { "POST", "/v1/reviews/" + id_of(first) + "/ask", { { "question", "x" }, { "top_k", 0 } }, 400,
            "top_k must be a whole number from 1 to 100" },
    };
    for (auto const& c : cases) {
        // `renderer` is called directly because every reply here is an error. A null body in the
        // table means no body at all, so the request goes out without a Content-Type header.
        auto const reply = engine.renderer(c.method, c.path, c.body.is_null() ? std::nullopt : std::optional(c.body));
        // Streaming the method, path and body into the failure message tells which table row
        // failed.
        EXPECT_EQ(reply->status, c.status) << c.method << " " << c.path << " " << c.body;
        EXPECT_EQ(detail(reply), c.detail) << c.method << " " << c.path << " " << c.body;
    }
    // Equal to the listing taken before the table, so none of the refused requests created or
    // changed a review.
    EXPECT_EQ(call(engine, "GET", "/v1/reviews")["reviews"], listed);
}

// Applies a chain of PATCH bodies to one review. For each step it predicts the reply as the
// previous reply with only the listed members replaced. This proves that members left out of a
// body are kept and members sent as null are cleared.
TEST(ReviewRoutes, patch_changes_only_the_members_sent_and_clears_those_sent_as_null)
{
    TemporaryFolder const data("reviews-patch");
    RunningEngine engine(data.path);
    auto review = call(engine, "POST", "/v1/reviews",
        json {
            { "title", "Submission 3" }, { "venue_name", "CHI" }, { "status", "todo" }, { "due_date", "2026-01-10" } });
    auto const path = "/v1/reviews/" + id_of(review);

    // Each step: the body sent, then the members it must have changed; every other member stays as it was.
    struct Step {
        json body;
        json changed;
    };
    // Step 4 sends `venue_id` as null but does not list it as changed, so the review must keep
    // whatever it already held there. Step 5 shows an empty string is stored as `""`, not turned
    // into null. The last step sends nothing and may change only `updated_at`.
    Step const steps[] = {
        { { { "status", "doing" } }, { { "status", "doing" } } },
        { { { "notes", "Strong related work; weak evaluation." } },
            { { "notes", "Strong related work; weak evaluation." } } },
        { { { "due_date", nullptr } }, { { "due_date", nullptr } } },
        { { { "due_date", "2026-02-01" }, { "venue_name", nullptr }, { "venue_id", nullptr } },
            { { "due_date", "2026-02-01" }, { "venue_name", nullptr } } },
        { { { "notes", "" }, { "title", "Submission 3 (revised)" } },
            { { "notes", "" }, { "title", "Submission 3 (revised)" } } },
        { json::object(), json::object() },
    };
    for (auto const& step : steps) {
        auto const updated = call(engine, "PATCH", path, step.body);
        auto expected = review;
        // `json::update` overwrites just the keys present in `changed` and leaves every other
        // member of the copy alone.
        expected.update(step.changed);
        // `updated_at` depends on the clock, so it is taken from the reply; every other member
        // must match exactly.
        expected["updated_at"] = updated["updated_at"];
        EXPECT_EQ(updated, expected) << step.body;
        // Each expectation builds on the previous reply, so effects accumulate. For example, step
        // 3 makes `due_date` null and step 4 then sets it to 2026-02-01.
        review = updated;
    }
    // The list shows the final state, proving the changes were stored and not only echoed. Index 0
    // is the only review in this data folder.
    EXPECT_EQ(call(engine, "GET", "/v1/reviews")["reviews"][0], review);
}

// Indexes a library paper and a review submission whose texts both mention quokka migration. It
// then checks which papers' passages evidence search returns, depending on `paper_ids` and
// `include_paper_ids`.
TEST(ReviewRoutes, evidence_reads_a_submission_beside_the_library_only_when_it_is_named)
{
    TemporaryFolder const data("reviews-evidence");
    TemporaryFolder const files("reviews-evidence-files");
    // One store folder receives the indexed copies of both the library PDF and the submission.
    auto const store = files.path / "library" / "pdfs";
    RunningEngine engine(data.path);
    auto const imported = call(engine, "POST", "/v1/references/import",
        json { { "content", "@article{kept, title = {Quokka Ecology}, author = {Ann Other}, year = 2020}" },
            { "format", "bibtex" } });
    // The BibTeX import creates the library paper that the ecology PDF is then stored and indexed
    // under.
    std::string const library = imported["imported"][0]["paper_id"];
    auto const ecology = make_pdf(files.path, "ecology", "Quokka migration follows the seasons on the mainland.");
    store_and_index(engine, library, ecology, store);
    auto const review = call(engine, "POST", "/v1/reviews", json { { "title", "Submission 42" } });
    auto const inbox = make_pdf(files.path / "inbox", "Submission 42", "Confidential results about quokka migration.");
    auto const attached
        = call(engine, "POST", "/v1/reviews/" + id_of(review) + "/papers", json { { "file_path", inbox.string() } });
    std::string const submission = attached["paper_id"];
    store_and_index(engine, submission, inbox, store);

    struct Case {
        json body;
        std::set<std::string> papers;
    };
    // Without `include_paper_ids`, or with it empty, only the library paper answers. Including the
    // submission adds it to the library result. An empty `paper_ids` narrows the library part to
    // nothing, leaving only the included submission. Naming the library paper plus including the
    // submission gives both.
    Case const cases[] = {
        { { { "claim", "quokka migration" } }, { library } },
        { { { "claim", "quokka migration" }, { "include_paper_ids", json::array() } }, { library } },
        { { { "claim", "quokka migration" }, { "include_paper_ids", { submission } } }, { library, submission } },
        { { { "claim", "quokka migration" }, { "paper_ids", json::array() }, { "include_paper_ids", { submission } } },
            { submission } },
        { { { "claim", "quokka migration" }, { "paper_ids", { library } }, { "include_paper_ids", { submission } } },
            { library, submission } },
    };
    for (auto const& c : cases) {
        // A set is used because several passages can come from one paper and their order is not
        // under test.
        std::set<std::string> papers;
        auto const reply = call(engine, "POST", "/v1/evidence/find", c.body);
        for (auto const& passage : reply["passages"])
            papers.insert(passage["paper_id"].get<std::string>());
        EXPECT_EQ(papers, c.papers) << c.body;
    }
    // `include_paper_ids` sent as a single string instead of a list must be refused.
    auto const refused
        = engine.renderer("POST", "/v1/evidence/find", json { { "claim", "quokka" }, { "include_paper_ids", "x" } });
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(detail(refused), "include_paper_ids must be a list of texts");
}

TEST(ReviewRoutes, attached_papers_stay_out_of_the_library_yet_open_and_answer_by_id)
{
    TemporaryFolder const data("reviews-papers");
    TemporaryFolder const files("reviews-papers-files");
    // Built in an inbox folder outside the store; its file name later becomes the attached paper's
    // title.
    auto const submission = make_pdf(
        files.path / "inbox", "Submission 42", "Confidential results about quokka migration patterns across islands.");
    auto const store = files.path / "library" / "pdfs";
    RunningEngine engine(data.path);

    // The only library paper; the list, export and search counts below are checked against this
    // single entry.
    auto const library = call(engine, "POST", "/v1/references/import",
        json { { "content", "@article{kept, title = {Quokka Ecology}, author = {Ann Other}, year = 2020}" },
            { "format", "bibtex" } })["imported"][0]["paper_id"];
    auto const review = call(engine, "POST", "/v1/reviews", json { { "title", "Submission 42" } });
    auto const papers_path = "/v1/reviews/" + id_of(review) + "/papers";

    // Without a title the file's name gives one; the file itself is not read (the path may not exist).
    auto const named = call(engine, "POST", papers_path, json { { "file_path", submission.string() } });
    // The title is the file name without its extension: `Submission 42.pdf` gives `Submission 42`.
    EXPECT_EQ(named["title"], "Submission 42");
    // The path does not exist and has an upper-case extension, yet the attachment is accepted,
    // since the file is not read.
    auto const elsewhere = call(engine, "POST", papers_path,
        json { { "file_path", "/nowhere/appendix.PDF" }, { "title", "Supplementary material" } });
    // The reply holds exactly these two members; `paper_id` is copied from the reply because its
    // value is generated.
    EXPECT_EQ(elsewhere, (json { { "paper_id", elsewhere["paper_id"] }, { "title", "Supplementary material" } }));
    // The later attachment comes first in the review's list.
    EXPECT_EQ(call(engine, "GET", papers_path)["papers"], json({ elsewhere, named }));

    // Reachable by id, so the renderer can index and open it.
    auto const paper_id = named["paper_id"].get<std::string>();
    // Before the copy is stored, the paper has no files.
    EXPECT_TRUE(call(engine, "GET", "/v1/references/" + paper_id)["files"].empty());
    store_and_index(engine, paper_id, submission, store);
    auto const detail = call(engine, "GET", "/v1/references/" + paper_id);
    EXPECT_EQ(detail["files"][0]["path"], (store / paper_id / "paper.pdf").string());
    // The reader opened on it says whose it is: the review's, not the library's.
    EXPECT_EQ(detail["paper"]["in_library"], false);
    EXPECT_EQ(call(engine, "GET", "/v1/references/" + library.get<std::string>())["paper"]["in_library"], true);

    // …but never in the library's list, export, searches or evidence.
    auto const listed = call(engine, "GET", "/v1/references")["references"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["paper_id"], library);
    EXPECT_EQ(listed[0]["in_library"], true);
    // A plain export counts only the library paper. Asking for both attached ids by name exports
    // zero, so they cannot slip in that way.
    EXPECT_EQ(call(engine, "POST", "/v1/references/export", json { { "format", "bibtex" } })["count"], 1);
    EXPECT_EQ(call(engine, "POST", "/v1/references/export",
                  json { { "format", "bibtex" }, { "paper_ids", { paper_id, elsewhere["paper_id"] } } })["count"],
        0);
    // Empty, even though the submission is indexed and matches, because the library paper itself
    // has no indexed PDF in this test.
    EXPECT_TRUE(
        call(engine, "POST", "/v1/evidence/find", json { { "claim", "quokka migration" } })["passages"].empty());
    auto const found = call(engine, "POST", "/v1/references/search", json { { "query", "quokka" } })["candidates"];
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["paper"]["paper_id"], library);
    // Nor a manuscript's reference, which would carry it into references.bib.
    auto const manuscript = call(engine, "POST", "/v1/manuscripts", json { { "title", "Draft" } })["manuscript_id"];
    // Called through `renderer` because the expected reply is an error: the attached paper is
    // unknown to manuscript linking.
    auto const linked = engine.renderer(
        "POST", "/v1/manuscripts/" + manuscript.get<std::string>() + "/papers", json { { "paper_id", paper_id } });
    EXPECT_EQ(linked->status, 404) << linked->body;

    // The review's own question reads its papers only.
    auto const asked
        = call(engine, "POST", "/v1/reviews/" + id_of(review) + "/ask", json { { "question", "quokka migration" } });
    EXPECT_EQ(asked["question"], "quokka migration");
    // One passage, from the stored submission; `elsewhere` was never indexed. The short body fits
    // on page 1.
    ASSERT_EQ(asked["passages"].size(), 1u);
    EXPECT_EQ(asked["passages"][0]["paper_id"], paper_id);
    EXPECT_EQ(asked["passages"][0]["page_no"], 1);

    // The same PDF imported into the library is a library paper of its own, not the hidden one.
    auto const imported
        = call(engine, "POST", "/v1/references/import-pdf", json { { "file_path", submission.string() } });
    // The hidden copy does not count as already present, so the import makes a new library paper.
    EXPECT_FALSE(imported["already_in_library"].get<bool>());
    EXPECT_NE(imported["paper"]["paper_id"], paper_id);

    // Detaching or removing the review removes the papers that existed only for it; both are idempotent.
    auto const detach_path = papers_path + "/" + elsewhere["paper_id"].get<std::string>();
    // The second DELETE of the same attachment still answers 204.
    EXPECT_EQ(engine.renderer("DELETE", detach_path)->status, 204);
    EXPECT_EQ(engine.renderer("DELETE", detach_path)->status, 204);
    // A detached paper is gone entirely, not just unlinked.
    EXPECT_EQ(engine.renderer("GET", "/v1/references/" + elsewhere["paper_id"].get<std::string>())->status, 404);
    EXPECT_EQ(engine.renderer("DELETE", "/v1/reviews/" + id_of(review))->status, 204);
    EXPECT_EQ(engine.renderer("DELETE", "/v1/reviews/" + id_of(review))->status, 204);
    EXPECT_EQ(engine.renderer("GET", "/v1/references/" + paper_id)->status, 404);
    EXPECT_TRUE(call(engine, "GET", "/v1/reviews")["reviews"].empty());
    // Two references remain: the BibTeX entry and the PDF imported above; the review's papers are
    // gone.
    EXPECT_EQ(call(engine, "GET", "/v1/references")["references"].size(), 2u);
}
