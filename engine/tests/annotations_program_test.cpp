// Highlights and notes through the real engine: create, list, update, delete and search, with their errors.
#include "running_engine.h"
#include <gtest/gtest.h>

using namespace fenk::engine::testing;
using nlohmann::json;

namespace {

json const line_rect = { { "l", 72 }, { "t", 100.5 }, { "r", 300 }, { "b", 112.25 }, { "coord_origin", "TOPLEFT" } };

json highlight(int page, std::string const& quoted, std::string const& note = "")
{
    return { { "page_no", page }, { "rects", json::array({ line_rect }) }, { "quoted_text", quoted },
        { "note_text", note }, { "color", "#FDE047" } };
}

std::string add_paper(RunningEngine& engine, std::string const& title)
{
    auto const reply = engine.renderer("POST", "/v1/references", json { { "title", title } });
    EXPECT_EQ(reply->status, 200) << reply->body;
    return json_body(reply)["paper"]["paper_id"];
}

}

TEST(AnnotationRoutes, keep_highlights_per_paper_in_creation_order_and_update_and_delete_them)
{
    TemporaryFolder const data("annotations-round-trip");
    RunningEngine engine(data.path);
    auto const paper = add_paper(engine, "Quokkas at Scale");
    auto const other = add_paper(engine, "Walruses");
    auto const path = "/v1/papers/" + paper + "/user-annotations";

    auto const first = json_body(engine.renderer("POST", path, highlight(2, "island populations")));
    EXPECT_TRUE(first["annotation_id"].get<std::string>().starts_with("a_"));
    EXPECT_EQ(first["paper_id"], paper);
    EXPECT_EQ(first["page_no"], 2);
    EXPECT_EQ(first["rects"], json::array({ line_rect })); // Echoed as sent: 72 stays a whole number.
    EXPECT_EQ(first["note_text"], "");
    EXPECT_EQ(first["created_at"].get<std::string>().size(), 19u);
    auto const second = json_body(engine.renderer("POST", path, highlight(1, "Rottnest Île", "Check the counts")));
    engine.renderer("POST", "/v1/papers/" + other + "/user-annotations", highlight(1, "tusks"));

    auto listed = json_body(engine.renderer("GET", path))["annotations"];
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], first);
    EXPECT_EQ(listed[1]["quoted_text"], "Rottnest Île");

    // Only the members sent change.
    auto const id = first["annotation_id"].get<std::string>();
    auto const updated = engine.renderer("PATCH", "/v1/user-annotations/" + id, json { { "note_text", "Seen twice" } });
    ASSERT_EQ(updated->status, 200) << updated->body;
    EXPECT_EQ(json_body(updated)["note_text"], "Seen twice");
    EXPECT_EQ(json_body(updated)["color"], "#FDE047");

    // A member sent as null is cleared; the others stay.
    auto const cleared = engine.renderer(
        "PATCH", "/v1/user-annotations/" + id, json { { "note_text", nullptr }, { "color", nullptr } });
    ASSERT_EQ(cleared->status, 200) << cleared->body;
    EXPECT_EQ(json_body(cleared)["note_text"], "");
    EXPECT_EQ(json_body(cleared)["color"], "");
    EXPECT_EQ(json_body(cleared)["quoted_text"], "island populations");
    engine.renderer("PATCH", "/v1/user-annotations/" + id, json { { "note_text", "Seen twice" } });

    auto const search = json_body(engine.renderer(
        "POST", "/v1/user-annotations/search", json { { "query", "SEEN" }, { "paper_ids", { paper } } }));
    ASSERT_EQ(search["annotations"].size(), 1u);
    EXPECT_EQ(search["annotations"][0]["annotation_id"], id);
    auto const accented
        = json_body(engine.renderer("POST", "/v1/user-annotations/search", json { { "query", "ÎLE" } }));
    ASSERT_EQ(accented["annotations"].size(), 1u);
    EXPECT_EQ(accented["annotations"][0]["annotation_id"], second["annotation_id"]);

    auto const removed = engine.renderer("DELETE", "/v1/user-annotations/" + id);
    EXPECT_EQ(removed->status, 204);
    EXPECT_TRUE(removed->body.empty());
    EXPECT_EQ(engine.renderer("DELETE", "/v1/user-annotations/" + id)->status, 204); // Unknown: still 204.
    listed = json_body(engine.renderer("GET", path))["annotations"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["annotation_id"], second["annotation_id"]);

    // Removing the paper removes its annotations with it.
    EXPECT_EQ(engine.renderer("DELETE", "/v1/references/" + paper)->status, 204);
    auto const gone = json_body(engine.renderer("POST", "/v1/user-annotations/search", json { { "query", "" } }));
    ASSERT_EQ(gone["annotations"].size(), 1u);
    EXPECT_EQ(gone["annotations"][0]["quoted_text"], "tusks");
}

TEST(AnnotationRoutes, refuse_unknown_papers_and_annotations_and_bad_members)
{
    TemporaryFolder const data("annotations-errors");
    RunningEngine engine(data.path);
    auto const paper = add_paper(engine, "Quokkas");
    auto const path = "/v1/papers/" + paper + "/user-annotations";
    auto with = [](std::string const& key, json value) {
        auto body = highlight(1, "text");
        if (value.is_discarded())
            body.erase(key);
        else
            body[key] = std::move(value);
        return body;
    };
    json const absent = json::value_t::discarded;
    std::string const bad_rect
        = "rects[0] must have the numbers l, t, r and b and a coord_origin of \"TOPLEFT\" or \"BOTTOMLEFT\"";
    struct Case {
        std::string method, path;
        json body;
        int status;
        std::string detail;
    };
    Case const cases[] = {
        { "GET", "/v1/papers/p_missing/user-annotations", nullptr, 404, "reference not found" },
        { "POST", "/v1/papers/p_missing/user-annotations", highlight(1, "x"), 404, "reference not found" },
        { "PATCH", "/v1/user-annotations/a_0000000000000000", json { { "note_text", "x" } }, 404,
            "annotation not found" },
        { "PATCH", "/v1/user-annotations/a_0000000000000000", json { { "note_text", 3 } }, 400,
            "note_text must be a text or null" },
        { "POST", path, with("page_no", 0), 400, "page_no must be a whole number from 1" },
        { "POST", path, with("page_no", absent), 400, "page_no is required" },
        { "POST", path, with("rects", "[]"), 400, "rects must be a list of rectangles" },
        { "POST", path, with("rects", json::array({ { { "l", 1 }, { "t", 2 }, { "r", 3 } } })), 400, bad_rect },
        { "POST", path,
            with("rects", json::array({ { { "l", 1 }, { "t", 2 }, { "r", 3 }, { "b", 4 }, { "coord_origin", "X" } } })),
            400, bad_rect },
        { "POST", path, with("note_text", absent), 400, "note_text is required" },
        { "POST", path, with("color", 3), 400, "color must be a text" },
    };
    for (auto const& c : cases) {
        auto const reply = engine.renderer(c.method, c.path, c.body.is_null() ? std::nullopt : std::optional(c.body));
        EXPECT_EQ(reply->status, c.status) << c.method << " " << c.path << " " << c.body;
        EXPECT_EQ(json_body(reply).value("detail", ""), c.detail) << c.body;
    }
    EXPECT_EQ(json_body(engine.renderer("GET", path))["annotations"], json::array());
}
