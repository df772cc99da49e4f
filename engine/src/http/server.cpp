#include "http/server.h"
#include "base/worker_pool.h"
#include "http/stream_writer.h"
#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace fenk::engine {

using Clock = std::chrono::steady_clock;

// Every connection has a thread while it is open, whether its peer is an assistant stream, a slow sender or idle
// between kept-alive requests; the pool grows so that none of them keeps "/health" or the shell waiting.
static constexpr WorkerPoolSize handler_threads { .base = 32, .limit = 1024, .idle_limit = std::chrono::seconds(30) };

// The library's own backlog of 5 makes a burst of new connections wait for the client's SYN retry (1 s).
static constexpr int listen_backlog = SOMAXCONN;

class HandlerThreads final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> job) override { m_pool.post(std::move(job)); }
    void shutdown() override { } // Deleting the queue finishes what is queued and joins.

private:
    WorkerPool m_pool { handler_threads };
};

static int milliseconds_until(Clock::time_point deadline, std::chrono::milliseconds at_most)
{
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), at_most).count());
}

static bool poll_for(int fd, short events, int milliseconds)
{
    pollfd watched { fd, events, 0 };
    int ready;
    while ((ready = ::poll(&watched, 1, milliseconds)) < 0 && errno == EINTR) { }
    return ready > 0;
}

static void address_of(sockaddr_storage const& address, std::string& ip, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        auto const& v4 = reinterpret_cast<sockaddr_in const&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        auto const& v6 = reinterpret_cast<sockaddr_in6 const&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// One accepted connection as the library reads and writes it. Reading a request has a deadline that runs from its
// first byte, so a peer sending one byte now and then cannot hold the connection open for ever.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int fd, std::chrono::milliseconds io_timeout)
        : m_fd(fd)
        , m_io_timeout(io_timeout)
    {
    }

    // Waits for the first byte of the next request, `idle` at most, looking at `stopping` now and then.
    template <typename Stopping> bool wait_for_request(std::chrono::milliseconds idle, Stopping const& stopping)
    {
        if (m_begin < m_end)
            return true;
        auto const until = Clock::now() + idle;
        while (!stopping()) {
            int const slice = milliseconds_until(until, std::chrono::milliseconds(100));
            if (poll_for(m_fd, POLLIN, slice))
                return true;
            if (slice == 0)
                return false;
        }
        return false;
    }
    void start_request(std::chrono::milliseconds limit) { m_deadline = Clock::now() + limit; }
    void request_arrived() { m_deadline = Clock::time_point::max(); }

    bool is_readable() const override
    {
        return m_begin < m_end || poll_for(m_fd, POLLIN, milliseconds_until(m_deadline, m_io_timeout));
    }
    bool is_writable() const override { return poll_for(m_fd, POLLOUT, static_cast<int>(m_io_timeout.count())); }

    ssize_t read(char* out, size_t size) override
    {
        if (m_begin == m_end) {
            if (Clock::now() >= m_deadline || !is_readable())
                return -1;
            ssize_t count;
            while ((count = ::recv(m_fd, m_buffer.data(), m_buffer.size(), 0)) < 0 && errno == EINTR) { }
            if (count <= 0)
                return count;
            m_begin = 0;
            m_end = static_cast<std::size_t>(count);
        }
        auto const taken = std::min(size, m_end - m_begin);
        std::copy_n(m_buffer.data() + m_begin, taken, out);
        m_begin += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(char const* data, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t count;
        while ((count = ::send(m_fd, data, size, MSG_NOSIGNAL)) < 0 && errno == EINTR) { }
        return count;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            address_of(address, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            address_of(address, ip, port);
    }
    socket_t socket() const override { return m_fd; }

private:
    int m_fd;
    std::chrono::milliseconds m_io_timeout;
    Clock::time_point m_deadline = Clock::time_point::max();
    std::array<char, 4096> m_buffer {};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

// The connection being served on this thread, so the handler can say that its request has arrived whole.
static thread_local ConnectionStream* t_connection = nullptr;

// The library's server with our own connection loop: bounded request arrival, TCP_NODELAY (a reply leaves as a
// head and a body; without it the body waits for the peer's delayed acknowledgement, ~40 ms), a deep backlog.
class BoundedServer final : public httplib::Server {
public:
    explicit BoundedServer(ServerLimits limits)
        : m_limits(limits)
    {
        new_task_queue = [] { return new HandlerThreads; };
        set_tcp_nodelay(true);
    }

    bool deepen_backlog() { return ::listen(svr_sock_, listen_backlog) == 0; }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        int const on = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::fcntl(sock, F_SETFD, FD_CLOEXEC); // The library accepts without it.
        ConnectionStream stream(sock, std::chrono::seconds(read_timeout_sec_));
        t_connection = &stream;
        bool served = false;
        auto const stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
        for (auto left = keep_alive_max_count_; left > 0 && !stopping(); --left) {
            if (!stream.wait_for_request(m_limits.keep_alive_idle, stopping))
                break;
            stream.start_request(m_limits.request_arrival);
            bool closed = false;
            served = process_request(stream, left == 1, closed, nullptr);
            if (!served || closed)
                break;
        }
        t_connection = nullptr;
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return served;
    }

    ServerLimits m_limits;
};

static void request_arrived()
{
    if (t_connection)
        t_connection->request_arrived();
}

static Request to_request(httplib::Request const& in)
{
    Request request;
    request.method = in.method;
    request.target = in.target;
    for (auto const& [name, value] : in.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        request.headers.emplace(std::move(lower), value); // The first of repeated headers counts.
    }
    request.body = in.body;
    return request;
}

// `socket` is the connection's, for a streamed body to notice a client that left; -1 where there is none.
static void write_reply(Reply const& reply, httplib::Response& out, int socket = -1)
{
    out.status = reply.status;
    for (auto const& [name, value] : reply.headers)
        out.set_header(name, value);
    if (reply.stream) {
        // Runs on this connection's thread once the head is out; the whole body is one provider call.
        out.set_chunked_content_provider(
            reply.content_type, [body = reply.stream, socket](std::size_t, httplib::DataSink& sink) {
                ChunkStreamWriter writer(sink.write, socket);
                body(writer);
                sink.done();
                return true;
            });
        return;
    }
    if (!reply.content_type.empty())
        out.set_content(reply.body, reply.content_type.c_str());
}

static std::string fallback_detail(int status)
{
    switch (status) {
    case 413:
        return "request body is too large";
    case 414:
        return "request target is too long";
    case 400:
        return "malformed request";
    default:
        return "request failed";
    }
}

HttpServer::HttpServer(std::unique_ptr<BoundedServer> server, int port)
    : m_server(std::move(server))
    , m_port(port)
{
}

HttpServer::~HttpServer() = default;

Result<std::unique_ptr<HttpServer>> HttpServer::listen(
    std::string const& host, int port, HttpService const& service, LogLine log, ServerLimits limits)
{
    auto server = std::make_unique<BoundedServer>(limits);
    server->set_payload_max_length(request_body_limit);
    server->set_keep_alive_max_count(1000);

    auto handler = [&service, log](httplib::Request const& in, httplib::Response& out) {
        request_arrived(); // What the handler does now may take as long as it needs.
        auto const started = std::chrono::steady_clock::now();
        auto request = to_request(in);
        auto const handled = service.handle(request);
        write_reply(handled.reply, out, t_connection ? t_connection->socket() : -1);
        auto const elapsed
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        // Method, route pattern, status and time only: never ids, bodies or tokens.
        log("[http] " + request.method + " " + handled.route + " " + std::to_string(handled.reply.status) + " "
            + std::to_string(elapsed.count()) + " ms");
    };
    // Every path goes to the service, which routes on the raw target itself.
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Patch(".*", handler);
    server->Delete(".*", handler);
    server->Options(".*", handler);

    // Failures the library answers itself (too large, malformed) still get a {"detail"} body.
    server->set_error_handler(
        httplib::Server::HandlerWithResponse([&service](httplib::Request const& in, httplib::Response& out) {
            if (!out.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            auto reply = Reply::error(out.status, fallback_detail(out.status));
            service.allow_origin(to_request(in), reply);
            write_reply(reply, out);
            return httplib::Server::HandlerResponse::Handled;
        }));
    server->set_exception_handler(
        [&service](httplib::Request const& in, httplib::Response& out, std::exception_ptr error) {
            std::string cause = "unknown failure";
            try {
                if (error)
                    std::rethrow_exception(error);
            } catch (std::exception const& exception) {
                cause = exception.what();
            } catch (...) {
            }
            auto reply = Reply::failure(Error { cause }, FailedAs::EngineError);
            service.allow_origin(to_request(in), reply);
            write_reply(reply, out);
        });

    int bound = port;
    if (port == 0)
        bound = server->bind_to_any_port(host);
    else if (!server->bind_to_port(host, port))
        bound = -1;
    if (bound <= 0 || !server->deepen_backlog())
        return Error { "cannot listen on " + host + ":" + std::to_string(port) };
    return std::unique_ptr<HttpServer>(new HttpServer(std::move(server), bound));
}

void HttpServer::run() { m_server->listen_after_bind(); }

void HttpServer::stop() { m_server->stop(); }

}
