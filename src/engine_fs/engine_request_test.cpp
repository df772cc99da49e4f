/*
 * Tests the engine request pieces against a real HTTP server on loopback. ScriptedEngine registers
 * one route per case, keeps what /ok received and serves on its own thread until it is destroyed.
 * The tests check the tokens and body sent, the error text for each status, body and time-out, an
 * unreachable port, a token holding a line break, the polling of wait_for_endpoint and both page
 * filters.
 */
#include "engine_fs/engine_request.h"
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

using namespace fenk;
using namespace std::chrono_literals;

namespace {

// A loopback engine stand-in whose routes answer the cases below.
class ScriptedEngine {
public:
    ScriptedEngine()
    {
        // The handler runs on the server's thread, so it writes the recorded fields under the
        // mutex.
        m_server.Post("/ok", [this](httplib::Request const& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            authorization = request.get_header_value("Authorization");
            fs_token = request.get_header_value("X-WQ-Fs-Token");
            content_type = request.get_header_value("Content-Type");
            body = request.body;
            response.set_content(R"({"nodes":[]})", "application/json");
        });
        // Each route answers a fixed status; with empty content the body stays empty, as /empty
        // and /no-content need.
        auto answer = [this](std::string const& path, int status, std::string content) {
            m_server.Post(path, [status, content](httplib::Request const&, httplib::Response& response) {
                response.status = status;
                if (!content.empty())
                    response.set_content(content, "application/json");
            });
        };
        answer("/not-found", 404, R"({"detail":"file not found"})");
        // detail is an array here, not a string, so the caller must fall back to the status text.
        answer("/invalid", 422, R"({"detail":[{"loc":["body","root"]}]})");
        answer("/broken", 500, "<html><body>Internal Server Error</body></html>");
        answer("/empty", 200, "");
        answer("/no-content", 204, "");
        answer("/not-json", 200, "{\"nodes\":");
        // 299 and 300 sit on either side of the success range.
        answer("/edge-299", 299, R"({"fine":true})");
        answer("/edge-300", 300, R"({"fine":true})");
        m_server.Post("/slow", [](httplib::Request const&, httplib::Response& response) {
            // 600 ms is well past the 100 ms time-out the test gives this route.
            std::this_thread::sleep_for(600ms);
            response.set_content("{}", "application/json");
        });
        m_server.set_keep_alive_max_count(1); // A kept connection would hold stop() for its 5 s read time-out.
        // Picks a free port on loopback; endpoint() builds its URL from it.
        port = m_server.bind_to_any_port("127.0.0.1");
        // The server loop runs on its own thread so the test can send requests from the main one.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // A stop() before the accept loop runs would be lost.
        while (!m_server.is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~ScriptedEngine()
    {
        // Stop before join, or join would wait on a server that never ends.
        m_server.stop();
        m_thread.join();
    }
    EngineEndpoint endpoint() const
    {
        // Fields in order: base URL, session token, file token.
        return { "http://127.0.0.1:" + std::to_string(port), "session-token", "fs-token" };
    }

    int port = 0;
    // Written by the /ok handler: the last Authorization, file token and Content-Type headers and
    // body it received.
    std::string authorization, fs_token, content_type, body;

private:
    std::mutex m_mutex;
    httplib::Server m_server;
    std::thread m_thread;
};

}

// The file token must arrive in its own header, beside the session token as a bearer.
TEST(PostToEngine, sends_both_tokens_and_the_json_body)
{
    ScriptedEngine engine;
    auto reply = post_to_engine(engine.endpoint(), "/ok", { { "root", "/home/ada/paper" } }, 5s);
    ASSERT_TRUE(reply) << reply.error().text;
    EXPECT_EQ(*reply, (nlohmann::json { { "nodes", nlohmann::json::array() } }));
    EXPECT_EQ(engine.authorization, "Bearer session-token");
    EXPECT_EQ(engine.fs_token, "fs-token");
    EXPECT_EQ(engine.content_type, "application/json");
    EXPECT_EQ(nlohmann::json::parse(engine.body), (nlohmann::json { { "root", "/home/ada/paper" } }));
}

// Every case runs against one server; an empty expected text means the reply must be a success.
TEST(PostToEngine, turns_each_failure_into_one_text)
{
    ScriptedEngine engine;
    struct Case {
        char const* path;
        std::chrono::milliseconds timeout;
        char const* expected; // empty: success
    };
    Case const cases[] = {
        { "/not-found", 5s, "file not found" },
        { "/invalid", 5s, "engine returned 422" },
        { "/broken", 5s, "engine returned 500" },
        { "/missing-route", 5s, "engine returned 404" },
        { "/empty", 5s, "engine returned a malformed response" },
        { "/no-content", 5s, "engine returned a malformed response" },
        { "/not-json", 5s, "engine returned a malformed response" },
        { "/edge-299", 5s, "" },
        { "/edge-300", 5s, "engine returned 300" },
        { "/slow", 100ms, "engine request timed out" },
    };
    // /missing-route has no handler, so the server's own 404 without a JSON detail gives "engine
    // returned 404".
    for (auto const& c : cases) {
        auto const reply = post_to_engine(engine.endpoint(), c.path, nlohmann::json::object(), c.timeout);
        EXPECT_EQ(reply ? std::string() : reply.error().text, c.expected) << c.path;
    }
}

// A session token holding CR LF is never sent: the server records no Authorization, and the caller
// sees "cannot reach the engine".
TEST(PostToEngine, cannot_reach_a_closed_port_or_send_a_broken_token)
{
    int closed_port = 0;
    {
        ScriptedEngine engine;
        closed_port = engine.port;
        auto smuggled = engine.endpoint();
        smuggled.session_token = "t\r\nX-Evil: 1";
        EXPECT_EQ(
            post_to_engine(smuggled, "/ok", nlohmann::json::object(), 5s).error().text, "cannot reach the engine");
        EXPECT_EQ(engine.authorization, "");
    }
    // The block above has stopped the server, so nothing listens on its port any more.
    EngineEndpoint const gone { "http://127.0.0.1:" + std::to_string(closed_port), "t", "f" };
    EXPECT_EQ(post_to_engine(gone, "/ok", nlohmann::json::object(), 5s).error().text, "cannot reach the engine");
}

// Three cases: an endpoint on the third ask, none within 30 ms (at least 2 asks at 5 ms apart),
// and an endpoint without a file token, which ends after 1 ask.
TEST(WaitForEndpoint, asks_until_a_connection_comes_or_the_wait_ends)
{
    int asked = 0;
    auto later = wait_for_endpoint(
        [&]() -> std::optional<EngineEndpoint> {
            if (++asked < 3)
                return std::nullopt;
            return EngineEndpoint { "http://127.0.0.1:1", "t", "f" };
        },
        10s, 1ms);
    ASSERT_TRUE(later);
    EXPECT_EQ(asked, 3);

    asked = 0;
    auto never = wait_for_endpoint(
        [&] {
            ++asked;
            return std::optional<EngineEndpoint>();
        },
        30ms, 5ms);
    EXPECT_EQ(never.error().text, "engine is not running");
    EXPECT_GE(asked, 2);

    asked = 0;
    auto no_files = wait_for_endpoint(
        [&] {
            ++asked;
            return std::optional(EngineEndpoint { "http://x", "t", std::nullopt });
        },
        10s, 1ms);
    EXPECT_EQ(no_files.error().text, "engine filesystem access is not configured");
    EXPECT_EQ(asked, 1);
}

TEST(TranslationPages, keep_only_usable_page_numbers)
{
    // 0 and 4294967296 are outside 1..2^32-1; duplicates and order survive.
    EXPECT_EQ(requested_pages({ 0, 1, 3, 3, 4294967296u, 4294967295u }),
        (std::vector<std::uint32_t> { 1, 3, 3, 4294967295u }));
    EXPECT_TRUE(requested_pages({}).empty());

    auto const artifacts = nlohmann::json::parse(R"([
        {"kind":"page_pdf","page_no":1}, {"kind":"page_pdf","page_no":10}, {"kind":"page_pdf","page_no":0},
        {"kind":"page_pdf","page_no":11}, {"kind":"page_pdf","page_no":-1}, {"kind":"page_pdf","page_no":2.5},
        {"kind":"page_pdf","page_no":"3"}, {"kind":"Page_pdf","page_no":4}, {"kind":"page_pdf "}, {"page_no":5},
        "page_pdf", {"kind":"page_pdf","page_no":7}
    ])")
                               .get<std::vector<nlohmann::json>>();
    // Only 1, 10 and 7 pass. 0 and 11 fall outside 1..10, -1 is signed and 2.5 is not an integer.
    // "3" is a string and "Page_pdf" differs in case. Other entries lack a page_no or kind, or are
    // not objects.
    EXPECT_EQ(completed_page_numbers(artifacts, 10), (std::vector<std::uint64_t> { 1, 10, 7 }));
    // Limit 0 keeps nothing.
    EXPECT_TRUE(completed_page_numbers(artifacts, 0).empty());
}
