/*
 * Drives HttpService through handle with hand-built requests and checks the statuses, details and
 * CORS headers each head check produces. Fixture starts the service on a warming router holding
 * only /health and /v1/capabilities, and its enter_ready swaps in a full router and raises the
 * ready flag; most tests call it first. make builds a Request from method, target and headers, and
 * detail reads an error body. The tests cover the check order, percent-encoded paths, preflights,
 * warming, a missing file token, the token fault and tokens_equal itself.
 */
#include "http/service.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

namespace {

struct Fixture {
    HttpService service;
    // The default settings add one extra origin, which the preflight test relies on; tests needing
    // other settings pass their own.
    explicit Fixture(AccessSettings settings
        = { .session_token = "session", .fs_token = "files", .extra_origins = { "http://localhost:5173" } })
        : service(std::move(settings))
    {
        auto warming = std::make_shared<Router>();
        // The handler reads service.ready() at call time, so the same route reports false while
        // warming and true after enter_ready.
        warming->add("GET", "/health", [this](Request const&, RouteParams const&) {
            return Reply::json({ { "ready", service.ready() } });
        });
        warming->add("GET", "/v1/capabilities", [](Request const&, RouteParams const&) {
            return Reply::json({ { "ok", true } });
        });
        service.serve_while_warming(warming);
    }
    void enter_ready()
    {
        // The full router has no /v1/capabilities, so after enter_ready that path only matters up
        // to the token check, which is all the test-fault case needs.
        auto routes = std::make_shared<Router>();
        routes->add("GET", "/health", [this](Request const&, RouteParams const&) {
            return Reply::json({ { "ready", service.ready() } });
        });
        routes->add("GET", "/v1/references",
            [](Request const&, RouteParams const&) { return Reply::json(nlohmann::json::array()); });
        routes->add("POST", "/v1/fs/read", [](Request const&, RouteParams const&) {
            return Reply::json({ { "content", "" } });
        });
        routes->add("POST", "/v1/translations/pdf", [](Request const&, RouteParams const&) {
            return Reply::json({ { "artifacts", nlohmann::json::array() } });
        });
        service.enter_ready(routes);
    }
};

Request make(std::string method, std::string target, std::map<std::string, std::string> headers = {})
{
    Request request;
    request.method = std::move(method);
    request.target = std::move(target);
    request.headers = std::move(headers);
    return request;
}

// Reads the detail field of the JSON body that error replies carry, as the cases below show.
std::string detail(Reply const& reply) { return nlohmann::json::parse(reply.body)["detail"]; }

}

TEST(HttpService, checks_origin_then_bearer_then_file_token)
{
    Fixture fixture;
    fixture.enter_ready();
    struct Case {
        std::string method, target;
        std::map<std::string, std::string> headers;
        int status;
        std::string detail;
    };
    Case const cases[] = {
        { "GET", "/health", {}, 200, "" },
        { "GET", "/health", { { "authorization", "Bearer wrong" } }, 200, "" },
        { "GET", "/v1/references", {}, 401, "invalid session token" },
        { "GET", "/v1/references", { { "authorization", "Bearer wrong" } }, 401, "invalid session token" },
        { "GET", "/v1/references", { { "authorization", "Bearer session2" } }, 401, "invalid session token" },
        { "GET", "/v1/references", { { "authorization", "Bearer sessio" } }, 401, "invalid session token" },
        { "GET", "/v1/references", { { "authorization", "session" } }, 401, "invalid session token" },
        { "GET", "/v1/references", { { "authorization", "bearer session" } }, 200, "" },
        { "GET", "/v1/references?token=session", {}, 401, "invalid session token" },
        { "POST", "/v1/fs/read", { { "authorization", "Bearer session" } }, 403, "invalid file-access token" },
        { "POST", "/v1/fs/read", { { "authorization", "Bearer session" }, { "x-wq-fs-token", "nope" } }, 403,
            "invalid file-access token" },
        { "POST", "/v1/fs/read", { { "x-wq-fs-token", "files" } }, 401, "invalid session token" },
        { "POST", "/v1/fs/read", { { "authorization", "Bearer session" }, { "x-wq-fs-token", "files" } }, 200, "" },
        { "GET", "/v1/references", { { "authorization", "Bearer session" }, { "origin", "http://evil.example" } }, 403,
            "origin not allowed" },
        { "POST", "/v1/fs/read",
            { { "authorization", "Bearer session" }, { "x-wq-fs-token", "files" },
                { "origin", "fenk-app://localhost" } },
            403, "origin not allowed" },
        { "GET", "/v1/unknown", { { "authorization", "Bearer session" } }, 404, "no such endpoint: GET /v1/unknown" },
    };
    for (auto const& c : cases) {
        auto const reply = fixture.service.handle(make(c.method, c.target, c.headers)).reply;
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
        if (!c.detail.empty()) {
            EXPECT_EQ(detail(reply), c.detail) << c.target;
        }
        // Every 401 must tell the client which scheme it needs.
        if (c.status == 401) {
            EXPECT_NE(reply.header("WWW-Authenticate"), nullptr);
        }
    }
}

TEST(HttpService, classes_a_percent_encoded_path_with_the_route_it_reaches)
{
    Fixture fixture;
    fixture.enter_ready();
    std::map<std::string, std::string> const session_only { { "authorization", "Bearer session" } };
    std::map<std::string, std::string> const both_tokens { { "authorization", "Bearer session" },
        { "x-wq-fs-token", "files" } };
    auto with_origin = [](std::map<std::string, std::string> headers) {
        headers.emplace("origin", "fenk-app://localhost");
        return headers;
    };
    struct Case {
        std::string method, target;
        std::map<std::string, std::string> headers;
        int status;
    };
    // Each encoded target is a shell-only path written with percent escapes. With only the session
    // token they get 403 for the missing file token, with an origin 403 for the origin, and with
    // both tokens the 200 proves they reach the file handlers.
    Case const cases[] = {
        { "POST", "/v1/%66s/read", session_only, 403 },
        { "POST", "/v1/fs/%72ead", session_only, 403 },
        { "POST", "/%76%31/fs/read", session_only, 403 },
        { "POST", "/v1/translations/%70df", session_only, 403 },
        { "POST", "/v1/translations/pdf", session_only, 403 },
        { "POST", "/v1/%66s/read", with_origin(both_tokens), 403 },
        { "POST", "/v1/translations/%70df", with_origin(both_tokens), 403 },
        { "POST", "/v1/%66s/read", both_tokens, 200 },
        { "POST", "/v1/translations/%70df", both_tokens, 200 },
        // A preflight for a shell-only path is refused like the route; other translation paths are the renderer's.
        { "OPTIONS", "/v1/translations/pdf", { { "origin", "fenk-app://localhost" } }, 403 },
        { "OPTIONS", "/v1/translations/text", { { "origin", "fenk-app://localhost" } }, 204 },
    };
    for (auto const& c : cases) {
        auto const reply = fixture.service.handle(make(c.method, c.target, c.headers)).reply;
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
        // A refusal of any kind on these paths must not carry Access-Control-Allow-Origin.
        if (c.status == 403) {
            EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), nullptr) << c.target;
        }
    }
}

TEST(HttpService, answers_preflights_for_allowed_origins_only_and_marks_replies)
{
    Fixture fixture;
    fixture.enter_ready();
    auto preflight
        = fixture.service
              .handle(make("OPTIONS", "/v1/references",
                  { { "origin", "http://localhost:5173" }, { "access-control-request-private-network", "true" } }))
              .reply;
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(*preflight.header("Access-Control-Allow-Origin"), "http://localhost:5173");
    EXPECT_EQ(*preflight.header("Access-Control-Allow-Methods"), "GET, POST, PUT, PATCH, DELETE");
    EXPECT_EQ(*preflight.header("Access-Control-Allow-Headers"), "Authorization, Content-Type, Accept");
    EXPECT_EQ(*preflight.header("Access-Control-Allow-Private-Network"), "true");
    EXPECT_EQ(*preflight.header("Vary"), "Origin");

    auto const shell_only
        = fixture.service.handle(make("OPTIONS", "/v1/fs/read", { { "origin", "fenk-app://localhost" } })).reply;
    EXPECT_EQ(shell_only.status, 403);
    EXPECT_EQ(shell_only.header("Access-Control-Allow-Origin"), nullptr);

    // The literal origin "null" matches no allowed entry and is refused.
    auto const foreign = fixture.service.handle(make("OPTIONS", "/v1/references", { { "origin", "null" } })).reply;
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(foreign.header("Access-Control-Allow-Origin"), nullptr);

    // Errors to an allowed origin carry the header too, or the renderer could not read their detail.
    auto const refused
        = fixture.service.handle(make("GET", "/v1/references", { { "origin", "fenk-app://localhost" } })).reply;
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(*refused.header("Access-Control-Allow-Origin"), "fenk-app://localhost");

    // With no origin, OPTIONS answers from the router: the only method at /v1/references is GET,
    // and join appends OPTIONS to it.
    auto const no_origin = fixture.service.handle(make("OPTIONS", "/v1/references")).reply;
    EXPECT_EQ(no_origin.status, 204);
    EXPECT_EQ(*no_origin.header("Allow"), "GET, OPTIONS");
}

TEST(HttpService, serves_only_health_and_capabilities_while_warming)
{
    Fixture fixture;
    auto const bearer = std::map<std::string, std::string> { { "authorization", "Bearer session" } };
    EXPECT_EQ(fixture.service.handle(make("GET", "/health")).reply.body, R"({"ready":false})");
    // /v1/capabilities is served while warming but still needs the bearer token.
    EXPECT_EQ(fixture.service.handle(make("GET", "/v1/capabilities", bearer)).reply.status, 200);
    EXPECT_EQ(fixture.service.handle(make("GET", "/v1/capabilities")).reply.status, 401);
    // /v1/references is not in the warming router and ready() is false, so respond answers 503
    // instead of the router's reply.
    auto const early = fixture.service.handle(make("GET", "/v1/references", bearer)).reply;
    EXPECT_EQ(early.status, 503);
    EXPECT_EQ(detail(early), "the engine is still starting");
    // An OPTIONS without an origin finds no methods for the path and also gets 503.
    auto const early_options = fixture.service.handle(make("OPTIONS", "/v1/references")).reply;
    EXPECT_EQ(early_options.status, 503);

    fixture.enter_ready();
    // After enter_ready, the new router's /health handler reads the flag as true.
    EXPECT_EQ(fixture.service.handle(make("GET", "/health")).reply.body, R"({"ready":true})");
    EXPECT_EQ(fixture.service.handle(make("GET", "/v1/references", bearer)).reply.status, 200);
}

TEST(HttpService, refuses_file_routes_when_no_file_token_was_configured)
{
    // fs_token stays empty, so the file route must refuse an empty and a non-empty header alike.
    Fixture fixture(AccessSettings { .session_token = "session" });
    fixture.enter_ready();
    for (std::string const given : { "", "anything" }) {
        auto const reply = fixture.service
                               .handle(make("POST", "/v1/fs/read",
                                   { { "authorization", "Bearer session" }, { "x-wq-fs-token", given } }))
                               .reply;
        EXPECT_EQ(reply.status, 403);
    }
}

TEST(HttpService, rejects_every_token_under_the_test_fault)
{
    Fixture fixture(AccessSettings { .session_token = "session", .fs_token = "files", .reject_every_token = true });
    fixture.enter_ready();
    // The right session token is refused because reject_every_token short-circuits bearer_valid,
    // while /health skips the bearer check and still answers 200.
    EXPECT_EQ(
        fixture.service.handle(make("GET", "/v1/capabilities", { { "authorization", "Bearer session" } })).reply.status,
        401);
    EXPECT_EQ(fixture.service.handle(make("GET", "/health")).reply.status, 200);
}

TEST(TokensEqual, needs_the_whole_token)
{
    EXPECT_TRUE(tokens_equal("abc", "abc"));
    EXPECT_FALSE(tokens_equal("ab", "abc"));
    EXPECT_FALSE(tokens_equal("abcd", "abc"));
    EXPECT_FALSE(tokens_equal("abd", "abc"));
    // Two empty strings do not match, because an empty expected token never does.
    EXPECT_FALSE(tokens_equal("", ""));
}
