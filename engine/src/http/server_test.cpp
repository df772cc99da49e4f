// The server on a loopback socket: peers that send slowly are cut off and never keep others waiting.
#include "http/server.h"
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

using namespace fenk::engine;
using namespace std::chrono_literals;

namespace {

struct RunningServer {
    HttpService service { AccessSettings { .session_token = "session", .fs_token = "files", .extra_origins = {} } };
    std::unique_ptr<HttpServer> server;
    std::thread serving;

    explicit RunningServer(ServerLimits limits = {})
    {
        auto routes = std::make_shared<Router>();
        routes->add("GET", "/health", [](Request const&, RouteParams const&) {
            return Reply::json({ { "ready", true } });
        });
        service.serve_while_warming(routes);
        auto listening = HttpServer::listen(
            "127.0.0.1", 0, service, [](std::string const&) {}, limits);
        EXPECT_TRUE(listening) << listening.error().text;
        server = std::move(listening.value());
        serving = std::thread([this] { server->run(); });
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
    bool health_answers() const
    {
        httplib::Client client("127.0.0.1", server->port());
        client.set_connection_timeout(2s);
        client.set_read_timeout(2s);
        auto const reply = client.Get("/health");
        return reply && reply->status == 200;
    }
};

bool send_text(int fd, std::string_view text)
{
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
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
    RunningServer running;
    std::vector<int> slow;
    for (int i = 0; i < 64; ++i) {
        slow.push_back(running.connect());
        send_text(slow.back(), "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    for (int second = 0; second < 3; ++second) {
        EXPECT_TRUE(running.health_answers()) << "after " << second << " s";
        for (int fd : slow)
            send_text(fd, "X-Slow: 1\r\n");
        std::this_thread::sleep_for(1s);
    }
    for (int fd : slow)
        ::close(fd);
}

TEST(HttpServer, cuts_off_a_request_that_does_not_arrive_in_time)
{
    RunningServer running(ServerLimits { .request_arrival = 300ms, .keep_alive_idle = 5s });
    int const fd = running.connect();
    send_text(fd, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    // Each line comes well within any read time-out, but the whole head never does.
    int lines = 0;
    for (; lines < 40 && !cut_off(fd); ++lines) {
        send_text(fd, "X-Slow: 1\r\n");
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_LT(lines, 40);
    ::close(fd);

    // A request that arrives at once on the next connection is answered, and so is the next on the same one.
    httplib::Client client("127.0.0.1", running.server->port());
    client.set_keep_alive(true);
    for (int i = 0; i < 3; ++i) {
        auto const reply = client.Get("/health");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
    }
}
