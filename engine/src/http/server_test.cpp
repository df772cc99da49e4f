// The server on a loopback socket: peers that send slowly are cut off and never keep others waiting; bodies are
// read only for a caller the head admits, and only as many bytes at once as the server allows.
#include "http/server.h"
#include <arpa/inet.h>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>

using namespace fenk::engine;
using namespace std::chrono_literals;

namespace {

// What a test waits for comes within this on any machine, however busy; the server's own deadlines in a test that
// must tell "at once" from "at the deadline" are set further still.
constexpr auto far_wait = 60s;
constexpr auto farther = 180s;

struct RunningServer {
    HttpService service { AccessSettings { .session_token = "session", .fs_token = "files", .extra_origins = {} } };
    std::promise<void> gate;
    std::atomic<int> at_gate = 0; // Requests that have reached the gate.
    std::unique_ptr<HttpServer> server;
    std::future<void> ran; // Ready once `run` has returned.
    std::thread serving;

    explicit RunningServer(ServerLimits limits = {})
    {
        auto routes = std::make_shared<Router>();
        routes->add("GET", "/health", [](Request const&, RouteParams const&) {
            return Reply::json({ { "ready", true } });
        });
        routes->add("POST", "/v1/echo", [](Request const& request, RouteParams const&) {
            return Reply::json({ { "bytes", request.body.size() } });
        });
        // A reply far larger than a socket's buffers.
        routes->add("GET", "/v1/pages/{n}", [](Request const&, RouteParams const& params) {
            return Reply::json({ { "n", params.at("n") }, { "text", std::string(64u << 10, 'p') } });
        });
        // A request that is handled until the test opens the gate.
        routes->add("GET", "/v1/gate", [this, opened = gate.get_future().share()](Request const&, RouteParams const&) {
            ++at_gate;
            opened.wait_for(farther);
            return Reply::json({ { "passed", true } });
        });
        // A route with a secret of its own, as the agent's tools have.
        routes->add(
            "POST", "/mcp",
            [](Request const& request, RouteParams const&) {
                return Reply::json({ { "bytes", request.body.size() } });
            },
            [](Request const& request) -> std::optional<Reply> {
                if (request.header("authorization") == "Bearer tool")
                    return std::nullopt;
                return Reply::error(401, "this tool secret belongs to no running turn");
            });
        service.enter_ready(routes);
        auto listening = HttpServer::listen(
            "127.0.0.1", 0, service, [](std::string const&) {}, limits);
        EXPECT_TRUE(listening) << listening.error().text;
        server = std::move(listening.value());
        std::packaged_task<void()> run([this] { server->run(); });
        ran = run.get_future();
        serving = std::thread(std::move(run));
    }
    ~RunningServer()
    {
        server->stop();
        serving.join();
    }
    int connect() const
    {
        int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(server->port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }
    // A connection whose peer takes in little at a time, as a client that reads nothing shows.
    int connect_small_receiver() const
    {
        int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int const size = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(server->port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }
    bool health_answers() const
    {
        httplib::Client client("127.0.0.1", server->port());
        client.set_connection_timeout(far_wait);
        client.set_read_timeout(far_wait);
        auto const reply = client.Get("/health");
        return reply && reply->status == 200;
    }
};

bool send_text(int fd, std::string_view text)
{
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

struct RawReply {
    int status = 0;
    std::string head;
    std::string body;
};

// The reply to a request sent by hand, or status 0 when none came whole within `timeout`.
RawReply read_reply(int fd, std::chrono::milliseconds timeout = far_wait)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    std::string bytes;
    RawReply reply;
    while (std::chrono::steady_clock::now() < deadline) {
        auto const end = bytes.find("\r\n\r\n");
        if (end != std::string::npos) {
            auto const length_at = bytes.find("Content-Length: ");
            std::size_t const length = length_at < end ? std::stoul(bytes.substr(length_at + 16)) : std::string::npos;
            if (length != std::string::npos && bytes.size() >= end + 4 + length) {
                reply.status = std::stoi(bytes.substr(9, 3));
                reply.head = bytes.substr(0, end);
                reply.body = bytes.substr(end + 4, length);
                return reply;
            }
        }
        pollfd watched { fd, POLLIN, 0 };
        if (::poll(&watched, 1, 50) <= 0)
            continue;
        char buffer[4096];
        auto const count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return reply;
}

std::string post_head(std::string_view path, std::string_view extra_headers)
{
    return "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        + std::string(extra_headers) + "\r\n";
}

constexpr char bearer[] = "Authorization: Bearer session\r\n";

bool readable(int fd, std::chrono::milliseconds wait)
{
    pollfd watched { fd, POLLIN, 0 };
    return ::poll(&watched, 1, static_cast<int>(wait.count())) > 0;
}

// Replies read one after the other from one connection, keeping what came of the next one.
struct ReplyReader {
    int fd;
    std::string bytes;

    RawReply next()
    {
        RawReply reply;
        for (auto const deadline = std::chrono::steady_clock::now() + far_wait;
             std::chrono::steady_clock::now() < deadline;) {
            auto const end = bytes.find("\r\n\r\n");
            if (end != std::string::npos) {
                auto const length_at = bytes.find("Content-Length: ");
                auto const length = length_at < end ? std::stoul(bytes.substr(length_at + 16)) : 0;
                if (bytes.size() >= end + 4 + length) {
                    reply.status = std::stoi(bytes.substr(9, 3));
                    reply.head = bytes.substr(0, end);
                    reply.body = bytes.substr(end + 4, length);
                    bytes.erase(0, end + 4 + length);
                    return reply;
                }
            }
            if (!readable(fd, 50ms))
                continue;
            char buffer[65536];
            auto const count = ::recv(fd, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        return reply;
    }
};

std::string page_request(int n)
{
    return "GET /v1/pages/" + std::to_string(n) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + bearer + "\r\n";
}

// True when the server has given up on an unfinished request: it answered it (400) or closed the connection.
bool cut_off(int fd)
{
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) >= 0 || errno != EAGAIN;
}

}

TEST(HttpServer, health_answers_while_many_peers_send_their_heads_slowly)
{
    // The peers may take far longer than "/health" is given: it is answered while they are still sending.
    RunningServer running(ServerLimits { .request_arrival = farther, .keep_alive_idle = farther });
    std::vector<int> slow;
    for (int i = 0; i < 64; ++i) {
        slow.push_back(running.connect());
        send_text(slow.back(), "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(running.health_answers()) << "round " << round;
        for (int fd : slow)
            EXPECT_TRUE(send_text(fd, "X-Slow: 1\r\n") && !cut_off(fd)) << "round " << round;
        std::this_thread::sleep_for(100ms);
    }
    for (int fd : slow)
        ::close(fd);
}

TEST(HttpServer, health_answers_at_once_however_many_connections_are_held_open_without_a_whole_head)
{
    // Each held connection takes a descriptor here and one in the server: as many as the system allows, up to 3000.
    rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    auto const count = std::min<rlim_t>(3000, (limit.rlim_cur - 600) / 2);
    RunningServer running(ServerLimits { .request_arrival = farther, .keep_alive_idle = farther });
    std::vector<int> held;
    for (rlim_t i = 0; i < count; ++i) {
        held.push_back(running.connect());
        if (i % 2 == 0) // Half a head; the others send nothing at all.
            send_text(held.back(), "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    EXPECT_GE(held.size(), 1500u) << "the system allows too few descriptors for this test";
    EXPECT_TRUE(running.health_answers());
    EXPECT_TRUE(running.health_answers());
    // Answered while they were all still held, not once their deadlines had passed.
    EXPECT_EQ(std::ranges::count_if(held, cut_off), 0);
    for (int fd : held)
        ::close(fd);
}

TEST(HttpServer, cuts_off_a_request_that_does_not_arrive_in_time)
{
    RunningServer running(ServerLimits { .request_arrival = 300ms, .keep_alive_idle = farther });
    int const fd = running.connect();
    send_text(fd, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    // Each line comes well within any read time-out, but the whole head never does.
    auto const deadline = std::chrono::steady_clock::now() + far_wait;
    while (!cut_off(fd) && std::chrono::steady_clock::now() < deadline) {
        send_text(fd, "X-Slow: 1\r\n");
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(cut_off(fd));
    ::close(fd);

    // A request that arrives at once on the next connection is answered, and so is the next on the same one.
    httplib::Client client("127.0.0.1", running.server->port());
    client.set_keep_alive(true);
    client.set_read_timeout(far_wait);
    for (int i = 0; i < 3; ++i) {
        auto const reply = client.Get("/health");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
    }
}

TEST(HttpServer, settles_a_request_on_its_head_without_reading_the_body)
{
    RunningServer running;
    std::string const huge = "Content-Length: " + std::to_string(60u << 20) + "\r\n";
    std::string const over = "Content-Length: " + std::to_string(request_body_limit + 1) + "\r\n";
    struct Case {
        std::string head;
        int status;
        std::string detail;
    };
    Case const cases[] = {
        { post_head("/v1/echo", huge), 401, "invalid session token" },
        { post_head("/v1/echo", huge + "Authorization: Bearer guess\r\n"), 401, "invalid session token" },
        { post_head("/v1/echo", huge + bearer + "Origin: https://elsewhere.example\r\n"), 403, "origin not allowed" },
        { post_head("/v1/fs/read", huge + bearer), 403, "invalid file-access token" },
        { post_head("/v1/nothing", huge + bearer), 404, "no such endpoint: POST /v1/nothing" },
        { post_head("/v1/echo", over + bearer), 413, "request body is too large" },
        { post_head("/v1/echo", over + bearer + "Expect: 100-continue\r\n"), 413, "request body is too large" },
        { post_head("/mcp", huge), 401, "this tool secret belongs to no running turn" },
        { post_head("/mcp", huge + bearer), 401, "this tool secret belongs to no running turn" },
        { post_head("/mcp", std::string("Transfer-Encoding: chunked\r\n") + "Authorization: Bearer guess\r\n"), 401,
            "this tool secret belongs to no running turn" },
        { post_head("/mcp", over + "Authorization: Bearer tool\r\n"), 413, "request body is too large" },
    };
    for (auto const& c : cases) {
        int const fd = running.connect();
        ASSERT_TRUE(send_text(fd, c.head));
        // Not a byte of the body is sent: the answer comes from the head alone, and the connection closes after it.
        auto const reply = read_reply(fd);
        EXPECT_EQ(reply.status, c.status) << c.head;
        EXPECT_EQ(nlohmann::json::parse(reply.body, nullptr, false), nlohmann::json({ { "detail", c.detail } }))
            << c.head;
        EXPECT_NE(reply.head.find("Connection: close"), std::string::npos) << reply.head;
        ::close(fd);
    }
    EXPECT_TRUE(running.health_answers());
}

namespace {

// Of requests sent at once, the one answered first (they wait for their bodies, which are not sent): its index and
// reply, or -1 when none is answered.
std::pair<int, RawReply> first_answered(std::vector<int> const& fds)
{
    std::vector<pollfd> watched;
    for (int fd : fds)
        watched.push_back({ fd, POLLIN, 0 });
    if (::poll(watched.data(), watched.size(), static_cast<int>(std::chrono::milliseconds(far_wait).count())) <= 0)
        return { -1, {} };
    for (std::size_t i = 0; i < watched.size(); ++i)
        if (watched[i].revents != 0)
            return { static_cast<int>(i), read_reply(fds[i]) };
    return { -1, {} };
}

}

TEST(HttpServer, closes_a_tools_request_refused_on_its_head_at_once_when_its_body_has_not_come)
{
    RunningServer running(ServerLimits { .request_arrival = farther, .keep_alive_idle = farther });
    for (auto const* secret : { "", "Authorization: Bearer guess\r\n" }) {
        int const fd = running.connect();
        ASSERT_TRUE(send_text(fd, post_head("/mcp", std::string("Content-Length: 1000000\r\n") + secret) + "{"));
        auto const refused = read_reply(fd);
        EXPECT_EQ(refused.status, 401);
        EXPECT_NE(refused.head.find("Connection: close"), std::string::npos) << refused.head;
        // Nothing of the body is waited for: what the peer still sends meets a closed connection, long before the
        // request's deadline.
        bool closed = false;
        for (auto const deadline = std::chrono::steady_clock::now() + far_wait;
             !closed && std::chrono::steady_clock::now() < deadline;) {
            closed = !send_text(fd, " ");
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_TRUE(closed) << secret;
        ::close(fd);
    }
    EXPECT_TRUE(running.health_answers());
}

TEST(HttpServer, refuses_a_body_beyond_what_it_reads_at_once_and_takes_it_once_there_is_room)
{
    RunningServer running(ServerLimits {
        .request_arrival = farther, .body_limit = 1u << 20, .bodies_in_flight = 1u << 20, .body_grace = farther });
    std::string const length = "Content-Length: " + std::to_string(700u << 10) + "\r\n";
    std::string const body(700u << 10, ' ');

    // Two bodies that do not fit at once: whichever comes second is refused before it is read.
    std::vector<int> const both { running.connect(), running.connect() };
    for (int fd : both)
        ASSERT_TRUE(send_text(fd, post_head("/v1/echo", length + bearer) + "{}"));
    auto const [refused_at, refused] = first_answered(both);
    ASSERT_GE(refused_at, 0);
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(nlohmann::json::parse(refused.body, nullptr, false)["detail"],
        "too many large requests at once: try again shortly");
    ::close(both[refused_at]);

    int const taken_fd = both[1 - refused_at];
    ASSERT_TRUE(send_text(taken_fd, body.substr(2)));
    auto const taken = read_reply(taken_fd);
    EXPECT_EQ(taken.status, 200);
    EXPECT_EQ(taken.body, R"({"bytes":716800})");
    ::close(taken_fd);

    httplib::Client client("127.0.0.1", running.server->port());
    client.set_read_timeout(far_wait);
    auto const again = client.Post("/v1/echo", { { "Authorization", "Bearer session" } }, body, "application/json");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
}

TEST(HttpServer, refuses_a_chunked_body_once_it_grows_over_the_limit)
{
    RunningServer running(ServerLimits { .body_limit = 1u << 20 });
    int const fd = running.connect();
    ASSERT_TRUE(send_text(fd, post_head("/v1/echo", std::string(bearer) + "Transfer-Encoding: chunked\r\n")));
    std::string const chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
    for (int i = 0; i < 17; ++i)
        send_text(fd, chunk);
    auto const reply = read_reply(fd);
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(reply.body, R"({"detail":"request body is too large"})");
    ::close(fd);
}

TEST(HttpServer, refuses_a_body_that_trickles_in_and_reads_only_so_many_bodies_at_once)
{
    std::string const head = post_head("/v1/echo", std::string("Content-Length: 100000\r\n") + bearer);
    {
        // Three bodies begun at once where two are read: whichever comes last is refused before it is read.
        RunningServer running(ServerLimits {
            .request_arrival = farther, .keep_alive_idle = farther, .body_grace = farther, .body_readers = 2 });
        std::vector<int> const three { running.connect(), running.connect(), running.connect() };
        for (int fd : three)
            ASSERT_TRUE(send_text(fd, head + "{"));
        auto const [refused_at, busy] = first_answered(three);
        ASSERT_GE(refused_at, 0);
        EXPECT_EQ(busy.status, 503);
        EXPECT_EQ(busy.body, R"({"detail":"too many requests at once: try again shortly"})");
        EXPECT_TRUE(running.health_answers());
        for (int fd : three)
            ::close(fd);
    }

    // A byte every 50 ms is far below the least rate: refused once the grace has passed, long before the request's
    // own deadline.
    RunningServer running(ServerLimits {
        .request_arrival = farther, .keep_alive_idle = farther, .body_min_rate = 1024, .body_grace = 500ms });
    int const slow = running.connect();
    ASSERT_TRUE(send_text(slow, head + "{"));
    for (auto const deadline = std::chrono::steady_clock::now() + far_wait;
         !readable(slow, 50ms) && std::chrono::steady_clock::now() < deadline;)
        send_text(slow, " ");
    auto const refused = read_reply(slow);
    EXPECT_EQ(refused.status, 408);
    EXPECT_EQ(refused.body, R"({"detail":"request body arrived too slowly"})");
    ::close(slow);

    // A body that arrives at once is read as before.
    httplib::Client client("127.0.0.1", running.server->port());
    client.set_read_timeout(far_wait);
    auto const whole = client.Post(
        "/v1/echo", { { "Authorization", "Bearer session" } }, std::string(100000, ' '), "application/json");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
}

TEST(HttpServer, a_client_that_pipelines_requests_and_never_reads_the_replies_holds_no_thread)
{
    // Four threads, and a send time-out longer than any wait here: a thread is free again because a reply that
    // cannot go out waits without one, not because the time-out ended it.
    RunningServer running(ServerLimits {
        .request_arrival = farther, .keep_alive_idle = farther, .send_timeout = farther, .handler_threads = 4 });
    std::vector<int> never_reading;
    for (int i = 0; i < 8; ++i) {
        never_reading.push_back(running.connect_small_receiver());
        std::string requests;
        for (int n = 0; n < 100; ++n)
            requests += page_request(n);
        ASSERT_TRUE(send_text(never_reading.back(), requests));
    }
    EXPECT_TRUE(running.health_answers());
    EXPECT_TRUE(running.health_answers());
    for (int fd : never_reading)
        ::close(fd);
}

TEST(HttpServer, requests_pipelined_on_a_connection_wait_behind_other_connections_requests)
{
    // One thread for requests, so that what waits for it shows.
    RunningServer running(ServerLimits { .handler_threads = 1 });
    int const fd = running.connect();
    std::string requests = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (int n = 0; n < 3; ++n)
        requests += std::string("GET /v1/gate HTTP/1.1\r\nHost: 127.0.0.1\r\n") + bearer + "\r\n";
    ASSERT_TRUE(send_text(fd, requests));
    ReplyReader reader { fd };
    EXPECT_EQ(reader.next().status, 200);
    // The requests behind it are held at the gate, and another client is answered meanwhile.
    auto answered = std::async(std::launch::async, [&] { return running.health_answers(); });
    EXPECT_EQ(answered.wait_for(far_wait), std::future_status::ready);
    running.gate.set_value();
    for (int n = 0; n < 3; ++n) {
        auto const reply = reader.next();
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, R"({"passed":true})");
    }
    EXPECT_TRUE(answered.get());
    ::close(fd);
}

TEST(HttpServer, a_connection_that_pipelines_from_its_first_request_leaves_the_request_threads_to_others)
{
    // One thread for requests: were the first request held at the gate there, no other client would be answered.
    RunningServer running(ServerLimits { .handler_threads = 1 });
    int const fd = running.connect();
    std::string const gate = std::string("GET /v1/gate HTTP/1.1\r\nHost: 127.0.0.1\r\n") + bearer + "\r\n";
    ASSERT_TRUE(send_text(fd, gate + gate));
    for (auto const until = std::chrono::steady_clock::now() + far_wait;
         running.at_gate == 0 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(running.at_gate, 1);
    auto answered = std::async(std::launch::async, [&] { return running.health_answers(); });
    EXPECT_EQ(answered.wait_for(far_wait), std::future_status::ready);
    running.gate.set_value();
    ReplyReader reader { fd };
    for (int n = 0; n < 2; ++n)
        EXPECT_EQ(reader.next().body, R"({"passed":true})");
    EXPECT_TRUE(answered.get());
    ::close(fd);
}

TEST(HttpServer, pipelined_replies_that_wait_for_a_slow_reader_reach_it_whole_and_in_order)
{
    RunningServer running(ServerLimits { .send_timeout = farther, .handler_threads = 4 });
    int const fd = running.connect_small_receiver();
    std::string requests;
    for (int n = 0; n < 200; ++n)
        requests += page_request(n);
    ASSERT_TRUE(send_text(fd, requests));
    // Nothing read for a while: the replies wait for the reader, and the requests behind them for their turn.
    EXPECT_TRUE(running.health_answers());
    ReplyReader reader { fd };
    for (int n = 0; n < 200; ++n) {
        auto const reply = reader.next();
        ASSERT_EQ(reply.status, 200) << "reply " << n;
        auto const page = nlohmann::json::parse(reply.body, nullptr, false);
        ASSERT_EQ(page.value("n", ""), std::to_string(n));
        ASSERT_EQ(page.value("text", "").size(), 64u << 10);
    }
    // The connection goes on with the next request.
    ASSERT_TRUE(send_text(fd, page_request(200)));
    EXPECT_EQ(reader.next().status, 200);
    ::close(fd);

    // A reader that never reads is cut off once its reply has made no way for the send time-out.
    RunningServer strict(ServerLimits { .send_timeout = 300ms });
    int const stuck = strict.connect_small_receiver();
    ASSERT_TRUE(send_text(stuck, page_request(1) + page_request(2)));
    // What it sends meanwhile stays unread, so the end comes as a reset, which the reader sees without reading.
    bool ended = false;
    for (auto const deadline = std::chrono::steady_clock::now() + far_wait;
         !ended && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(50ms);
        ended = !send_text(stuck, " ");
    }
    EXPECT_TRUE(ended);
    ::close(stuck);
}

TEST(HttpServer, serves_new_connections_while_a_thread_accepting_them_is_held)
{
    // The first connection accepted holds its accepting thread until the test lets it go.
    std::promise<void> held, release;
    std::atomic<bool> first = true;
    auto released = release.get_future().share();
    RunningServer running(ServerLimits { .accepted = [&held, &first, released] {
        if (first.exchange(false)) {
            held.set_value();
            released.wait_for(farther);
        }
    } });
    int const fd = running.connect();
    ASSERT_TRUE(send_text(fd, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    bool const was_held = held.get_future().wait_for(far_wait) == std::future_status::ready;
    bool const answered = was_held && running.health_answers();
    release.set_value();
    EXPECT_TRUE(was_held);
    EXPECT_TRUE(answered);
    // The held connection is served once its thread goes on.
    EXPECT_EQ(read_reply(fd).status, 200);
    ::close(fd);
}

TEST(HttpServer, running_ends_at_once_when_stopped_before_it_runs_or_while_it_waits_for_connections)
{
    {
        // As when the engine's warm-up fails before the server has started running.
        HttpService service { AccessSettings { .session_token = "session", .fs_token = "files", .extra_origins = {} } };
        auto listening = HttpServer::listen("127.0.0.1", 0, service, [](std::string const&) {});
        ASSERT_TRUE(listening);
        auto& server = **listening;
        server.stop();
        auto ran = std::async(std::launch::async, [&server] { server.run(); });
        EXPECT_EQ(ran.wait_for(far_wait), std::future_status::ready);
        server.stop(); // A server that missed the first ends now, so that the test does.
    }
    {
        // Every accepting thread waits in `accept` by now.
        RunningServer running;
        EXPECT_TRUE(running.health_answers());
        running.server->stop();
        EXPECT_EQ(running.ran.wait_for(far_wait), std::future_status::ready);
    }
}
