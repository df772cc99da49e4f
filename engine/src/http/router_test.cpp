/*
 * Tests the router only through `dispatch`. Each handler answers with its tag and its route
 * parameters as JSON, so a reply shows which route was chosen and what each parameter decoded to.
 * The cases cover literals winning over parameters, percent-decoding inside one segment, exact
 * segment counts, a parameter followed by a literal suffix, and 405 replies with Allow.
 */
#include "http/router.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

// Parameters are written after the tag, so a parameter named "tag" would replace it.
static Handler answering(std::string tag)
{
    return [tag](Request const&, RouteParams const& params) {
        nlohmann::json body { { "tag", tag } };
        for (auto const& [name, value] : params)
            body[name] = value;
        return Reply::json(body);
    };
}

static Router sample_router()
{
    Router router;
    // The GET and DELETE routes share one pattern, which gives the 405 test two methods for the
    // Allow header.
    router.add("GET", "/v1/references/{id}", answering("get-reference"));
    router.add("DELETE", "/v1/references/{id}", answering("delete-reference"));
    router.add("POST", "/v1/references/import", answering("import"));
    router.add("GET", "/v1/agent/conversations/{id}/transcript", answering("transcript"));
    return router;
}

static Request request(std::string method, std::string target)
{
    Request r;
    r.method = std::move(method);
    r.target = std::move(target);
    return r;
}

TEST(Router, routes_on_raw_segments_and_prefers_literals)
{
    auto const router = sample_router();
    struct Case {
        std::string method, target;
        int status;
        std::string tag, id;
    };
    // The escaped case shows decoding happens after the path is split: %2F becomes "/" inside the
    // id and adds no segment. A raw "/" does add one, so that case gets 404. An invalid escape
    // like "%zz" matches no route.
    Case const cases[] = {
        { "GET", "/v1/references/p_1", 200, "get-reference", "p_1" },
        { "DELETE", "/v1/references/p_1?x=1", 200, "delete-reference", "p_1" },
        { "POST", "/v1/references/import", 200, "import", "" },
        { "GET", "/v1/agent/conversations/chat-workspace%3A%2Fhome%2Fa%20b-1/transcript", 200, "transcript",
            "chat-workspace:/home/a b-1" },
        { "GET", "/v1/agent/conversations/a/b/transcript", 404, "", "" },
        { "GET", "/v1/references/p_1/", 404, "", "" },
        { "GET", "/v1/references/", 404, "", "" },
        { "GET", "/v1/nothing", 404, "", "" },
        { "GET", "/v1/references/%zz", 404, "", "" },
    };
    // Every reply has a JSON body, and every refusal has a string "detail" in it.
    for (auto const& c : cases) {
        auto const reply = router.dispatch(request(c.method, c.target));
        EXPECT_EQ(reply.status, c.status) << c.target;
        auto const body = nlohmann::json::parse(reply.body);
        if (c.status == 200) {
            EXPECT_EQ(body["tag"], c.tag) << c.target;
            if (!c.id.empty()) {
                EXPECT_EQ(body["id"], c.id) << c.target;
            }
        } else {
            EXPECT_TRUE(body["detail"].is_string());
        }
    }
}

TEST(Router, takes_a_parameter_before_a_literal_suffix_within_a_segment)
{
    Router router;
    router.add("GET", "/v1/files/{fileId}/page/{page}.png", answering("page"));
    auto const reply = router.dispatch(request("GET", "/v1/files/f_1/page/12.png"));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(nlohmann::json::parse(reply.body),
        (nlohmann::json { { "tag", "page" }, { "fileId", "f_1" }, { "page", "12" } }));
    // "12.png" gives page "12". An empty page (".png") or bytes after the suffix ("12.pngx") match
    // nothing.
    for (auto const* target : { "/v1/files/f_1/page/12", "/v1/files/f_1/page/.png", "/v1/files/f_1/page/12.pngx" })
        EXPECT_EQ(router.dispatch(request("GET", target)).status, 404) << target;
}

TEST(Router, answers_405_with_allow_for_a_known_path_under_another_method)
{
    auto const reply = sample_router().dispatch(request("PATCH", "/v1/references/p_1"));
    EXPECT_EQ(reply.status, 405);
    ASSERT_NE(reply.header("Allow"), nullptr);
    // Allow lists the path's methods in the order they were added, then OPTIONS.
    EXPECT_EQ(*reply.header("Allow"), "GET, DELETE, OPTIONS");
    EXPECT_EQ(nlohmann::json::parse(reply.body)["detail"], "method not allowed: PATCH /v1/references/p_1");
}

TEST(Router, names_the_unknown_endpoint_in_its_404)
{
    auto const reply = sample_router().dispatch(request("GET", "/v1/nothing"));
    EXPECT_EQ(nlohmann::json::parse(reply.body)["detail"], "no such endpoint: GET /v1/nothing");
}
