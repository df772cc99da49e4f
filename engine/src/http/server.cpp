#include "http/server.h"
#include "base/worker_pool.h"
#include "http/head_reader.h"
#include "http/stream_writer.h"
#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <httplib.h>
#include <linux/sockios.h>
#include <malloc.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace fenk::engine {

using Clock = std::chrono::steady_clock;

// A connection has a thread only while a request of it is handled: it waits for its next request's head in the
// `HeadReader`. The pool grows so that long replies (an assistant's stream) never keep "/health" waiting, but only
// once its queue stands still: a burst of requests from a thousand connections is served by the base threads, as
// hundreds of runnable threads would make every thread of the engine wait for its turn on a core.
static WorkerPoolSize handler_threads(std::size_t limit)
{
    return { .base = std::min<std::size_t>(32, limit),
        .limit = limit,
        .idle_limit = std::chrono::seconds(30),
        .grow_after = std::chrono::milliseconds(2) };
}

// Requests that came before their connection's previous reply was out are served by threads of their own: two, unless
// a request there blocks, and running only on the cores the engine's other threads leave. A peer that pipelines a
// thousand requests, or a thousand such peers, delay no one else's requests.
static WorkerPoolSize pipelined_threads(std::size_t limit)
{
    return { .base = std::min<std::size_t>(2, limit),
        .limit = limit,
        .idle_limit = std::chrono::seconds(30),
        .grow_after = std::chrono::milliseconds(50),
        .nice = 10 };
}

// The library's own backlog of 5 makes a burst of new connections wait for the client's SYN retry (1 s).
static constexpr int listen_backlog = SOMAXCONN;

// Whether a request without a body has more bytes behind it already: its peer sent the next request before this
// one's reply, as only a client that pipelines does.
static bool next_request_behind(std::string_view bytes)
{
    auto const end = head_length(bytes);
    if (end == std::string_view::npos || end == bytes.size())
        return false;
    auto const head = bytes.substr(0, end);
    auto const announces = [&](std::string_view name) {
        auto const equal = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
        return std::search(head.begin(), head.end(), name.begin(), name.end(), equal) != head.end();
    };
    return !announces("\ncontent-length:") && !announces("\ntransfer-encoding:");
}

// After a request whose body was at least this large, the freed memory goes back to the system.
static constexpr std::size_t trim_after_body = 1u << 20;

// How long a connection whose request's body stays unread waits for more of it after the reply, once the peer
// pauses; closing with unread bytes would reset the connection before the peer has read the reply.
static constexpr std::chrono::milliseconds unread_body_pause { 1000 };

// A head still open past this is no request this engine serves; a thread then refuses it.
static constexpr std::size_t longest_head = 64u << 10;

// How long a thread that has answered a request waits for the same connection's next one.
static constexpr std::chrono::milliseconds next_request_wait { 50 };

// Descriptors kept free of waiting connections, for the engine's own files, children and new connections.
static constexpr rlim_t kept_descriptors = 256;

// Threads accepting connections on the listening socket at once: a burst of a thousand connects is taken in by all of
// them, so a new connection does not wait in the backlog behind the whole burst on one thread.
static constexpr std::size_t acceptors = 4;

static int milliseconds_until(Clock::time_point deadline, std::chrono::milliseconds at_most)
{
    // Rounded up: a wait that ends should find the deadline passed.
    auto const left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), at_most).count());
}

static bool poll_for(int fd, short events, int milliseconds)
{
    pollfd watched { fd, events, 0 };
    int ready;
    while ((ready = ::poll(&watched, 1, milliseconds)) < 0 && errno == EINTR) { }
    return ready > 0;
}

// Whether the socket still holds bytes the peer has not taken in.
static bool unsent_in_socket(int fd)
{
    int unsent = 0;
    return ::ioctl(fd, SIOCOUTQNSD, &unsent) == 0 && unsent > 0;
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

// The bytes of request bodies the server holds at once, over every connection.
class BodyBudget {
public:
    explicit BodyBudget(std::size_t bytes)
        : m_left(bytes)
    {
    }
    bool take(std::size_t bytes)
    {
        std::lock_guard lock(m_mutex);
        if (bytes > m_left)
            return false;
        m_left -= bytes;
        return true;
    }
    void give_back(std::size_t bytes)
    {
        std::lock_guard lock(m_mutex);
        m_left += bytes;
    }

private:
    std::mutex m_mutex;
    std::size_t m_left;
};

// What one request holds of the budget, given back when the request has been handled.
class BodyReservation {
public:
    explicit BodyReservation(BodyBudget& budget)
        : m_budget(budget)
    {
    }
    BodyReservation(BodyReservation const&) = delete;
    BodyReservation& operator=(BodyReservation const&) = delete;
    ~BodyReservation() { m_budget.give_back(m_held); }

    // Holds `bytes` in all; false when the budget has no room for them.
    bool hold(std::size_t bytes)
    {
        if (bytes <= m_held)
            return true;
        if (!m_budget.take(bytes - m_held))
            return false;
        m_held = bytes;
        return true;
    }
    std::size_t held() const { return m_held; }

private:
    BodyBudget& m_budget;
    std::size_t m_held = 0;
};

// One connection as the library reads and writes it, while one request of it is handled. It reads what the head
// reader already received first. Reading the body has a deadline, so a peer sending one byte now and then cannot
// hold a thread for ever.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(Connection& connection, std::chrono::milliseconds io_timeout, std::chrono::milliseconds send_timeout)
        : m_fd(connection.fd.get())
        , m_connection(connection)
        , m_buffer(connection.read_ahead)
        , m_io_timeout(io_timeout)
        , m_send_timeout(send_timeout)
    {
    }
    // What this request did not take stays for the next.
    ~ConnectionStream() { m_buffer.erase(0, m_begin); }

    void start_request(std::chrono::milliseconds limit) { m_deadline = Clock::now() + limit; }
    // From now on what is read must keep to `bytes_per_second` on average once `grace` has passed.
    void start_body(std::size_t bytes_per_second, std::chrono::milliseconds grace)
    {
        m_body_start = Clock::now() + grace;
        m_body_rate = std::max<std::size_t>(bytes_per_second, 1);
        m_body_read = 0;
    }
    void request_arrived()
    {
        m_deadline = Clock::time_point::max();
        m_body_rate = 0;
    }
    // Whether reading stopped because the request did not arrive in time.
    bool too_slow() const { return m_too_slow; }
    // The request's body stays unread: nothing after it on this connection can be told apart from it.
    void close_after_reply() { m_close_after_reply = true; }
    bool closing() const { return m_close_after_reply; }
    // As `close_after_reply`, but none of the body is waited for: what the peer sends after the reply meets a reset.
    void close_at_once_after_reply()
    {
        m_close_after_reply = true;
        m_close_at_once = true;
    }
    bool closing_at_once() const { return m_close_at_once; }
    // The bytes received and not yet read: those the head reader took in after the head, and those still waiting on
    // the socket.
    std::size_t received_unread() const
    {
        int waiting = 0;
        if (::ioctl(m_fd, FIONREAD, &waiting) != 0)
            waiting = 0;
        return m_buffer.size() - m_begin + static_cast<std::size_t>(std::max(waiting, 0));
    }
    // The reply is written by a stream on this thread, piece by piece as it comes.
    void stream_reply() { m_streaming = true; }
    // Kept until the reply's last byte is out.
    void hold_until_sent(std::shared_ptr<void const> held) { m_connection.held_for_reply = std::move(held); }
    void trim_after_reply() { m_trim_after_reply = true; }
    bool take_trim() { return std::exchange(m_trim_after_reply, false); }

    bool is_readable() const override
    {
        return m_begin < m_buffer.size() || poll_for(m_fd, POLLIN, milliseconds_until(deadline(), m_io_timeout));
    }
    bool is_writable() const override
    {
        return !m_streaming || poll_for(m_fd, POLLOUT, static_cast<int>(m_send_timeout.count()));
    }

    ssize_t read(char* out, size_t size) override
    {
        if (m_begin == m_buffer.size()) {
            m_buffer.clear();
            m_begin = 0;
            if (Clock::now() >= deadline() || !is_readable()) {
                m_too_slow = Clock::now() >= deadline();
                return -1;
            }
            std::array<char, 16384> received;
            ssize_t count;
            while ((count = ::recv(m_fd, received.data(), received.size(), 0)) < 0 && errno == EINTR) { }
            if (count <= 0)
                return count;
            m_buffer.append(received.data(), static_cast<std::size_t>(count));
        }
        auto const taken = std::min(size, m_buffer.size() - m_begin);
        std::copy_n(m_buffer.data() + m_begin, taken, out);
        m_begin += taken;
        m_body_read += taken;
        return static_cast<ssize_t>(taken);
    }

    // A whole reply goes out as far as the peer takes it in now; the rest waits in the connection, sent by the head
    // reader without this thread once the request is done. A stream's pieces each go out within the send time-out.
    ssize_t write(char const* data, size_t size) override
    {
        auto& unsent = m_connection.unsent;
        std::size_t sent = 0;
        while (sent < size && (m_streaming || unsent.empty())) {
            auto const count = ::send(m_fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!m_streaming)
                    break;
                if (!poll_for(m_fd, POLLOUT, static_cast<int>(m_send_timeout.count())))
                    return -1;
                continue;
            }
            if (count <= 0)
                return -1;
            sent += static_cast<std::size_t>(count);
        }
        unsent.append(data + sent, size - sent);
        return static_cast<ssize_t>(size);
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
    // The request's own deadline, or sooner when its body falls behind the least rate.
    Clock::time_point deadline() const
    {
        if (m_body_rate == 0)
            return m_deadline;
        auto const earned = std::chrono::milliseconds(m_body_read * 1000 / m_body_rate);
        return std::min(m_deadline, m_body_start + earned);
    }

    int m_fd;
    Connection& m_connection;
    std::string& m_buffer;
    std::size_t m_begin = 0;
    std::chrono::milliseconds m_io_timeout;
    std::chrono::milliseconds m_send_timeout;
    Clock::time_point m_deadline = Clock::time_point::max();
    bool m_close_after_reply = false;
    bool m_close_at_once = false;
    bool m_trim_after_reply = false;
    bool m_streaming = false;
    Clock::time_point m_body_start;
    std::size_t m_body_rate = 0; // Zero: no least rate.
    std::size_t m_body_read = 0;
    bool m_too_slow = false;
};

// The connection being served on this thread, so the handler can say that its request has arrived whole.
static thread_local ConnectionStream* t_connection = nullptr;

// Waiting connections held at most: the descriptors the engine may open, less those kept for its own use.
static std::size_t waiting_connections()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 16384;
    return static_cast<std::size_t>(std::max<rlim_t>(limit.rlim_cur, 2 * kept_descriptors) - kept_descriptors);
}

// The library's server with our own connection handling: heads read by the head reader, a thread per request
// rather than per connection, bounded body arrival, TCP_NODELAY (a reply leaves as a head and a body; without it the
// body waits for the peer's delayed acknowledgement, ~40 ms), a deep backlog taken in by several threads.
class BoundedServer final : public httplib::Server {
public:
    explicit BoundedServer(ServerLimits limits)
        : m_limits(limits)
        , m_budget(limits.bodies_in_flight)
    {
        set_tcp_nodelay(true);
    }
    ~BoundedServer() override
    {
        finish();
        close_listening();
    }

    Result<void> start_reading()
    {
        // A quarter of the connections held may be draining.
        auto const waiting = waiting_connections();
        HeadLimits const limits {
            .idle = m_limits.keep_alive_idle,
            .arrival = m_limits.request_arrival,
            .longest_head = longest_head,
            .waiting = waiting - waiting / 4,
            .send_timeout = m_limits.send_timeout,
        };
        auto heads = HeadReader::start(
            limits, [this](std::unique_ptr<Connection> connection) { hand_to_thread(std::move(connection)); });
        if (!heads)
            return heads.error();
        auto drain_limits = limits;
        drain_limits.waiting = waiting / 4;
        // It only drains, and so hands nothing on.
        auto drains = HeadReader::start(drain_limits, [](std::unique_ptr<Connection>) {});
        if (!drains)
            return drains.error();
        m_heads = std::move(*heads);
        m_drains = std::move(*drains);
        return {};
    }
    // After accepting ended: no connection waits any more, and every request being handled has ended.
    void finish()
    {
        for (auto* reader : { &m_heads, &m_drains })
            if (*reader)
                (*reader)->stop();
        // Request threads hand pipelined connections on to the pipelined threads, never the other way: those end last.
        m_threads.reset();
        m_pipelined.reset();
    }

    bool deepen_backlog()
    {
        m_listening = svr_sock_;
        return ::listen(m_listening, listen_backlog) == 0;
    }

    // Accepts on `acceptors` threads, this one among them, until `stop`. Each hands its connections on at once, so
    // none of them ever waits but in `accept`.
    void accept_connections()
    {
        std::vector<std::thread> others;
        for (std::size_t i = 1; i < acceptors; ++i)
            others.emplace_back([this] { accept_on_this_thread(); });
        accept_on_this_thread();
        for (auto& thread : others)
            thread.join();
        // Only now that no thread can be in `accept` on it: a descriptor closed under a waiting call could meanwhile
        // be another file's.
        close_listening();
    }

    // Safe from any thread, before, while or after the server accepts.
    void stop()
    {
        std::lock_guard lock(m_listening_mutex);
        // Connections being served close after their reply, and every `accept` waiting on the socket returns.
        if (svr_sock_.exchange(INVALID_SOCKET) != INVALID_SOCKET)
            ::shutdown(m_listening, SHUT_RDWR);
    }

    ServerLimits const& limits() const { return m_limits; }
    BodyBudget& budget() { return m_budget; }
    std::atomic<std::size_t>& body_readers() { return m_body_readers; }

private:
    void accept_on_this_thread()
    {
        while (true) {
            int const sock = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (sock >= 0) {
                if (m_limits.accepted)
                    m_limits.accepted();
                process_and_close_socket(sock);
            } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The connection waits in the backlog until a descriptor or memory is free again.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else if (errno == EINVAL || errno == EBADF || errno == ENOTSOCK || errno == EFAULT) {
                stop(); // Shut down by `stop`, or the socket can accept no more: every acceptor ends.
                return;
            } // Else a connection that failed before it was accepted, or a signal.
        }
    }

    void close_listening()
    {
        std::lock_guard lock(m_listening_mutex);
        svr_sock_ = INVALID_SOCKET;
        if (m_listening != INVALID_SOCKET)
            ::close(std::exchange(m_listening, INVALID_SOCKET));
    }

    bool process_and_close_socket(socket_t sock) override
    {
        int const on = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The socket takes more only once what it holds has gone out to the peer: a peer that reads nothing takes
        // no more than its own receive buffer, and so a writer learns at once that it has to wait.
        ::setsockopt(sock, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &on, sizeof on);
        auto connection = std::make_unique<Connection>(sock);
        // A client on loopback has usually sent its request by the time it is accepted: then no hand-over to the
        // head reader. Only what is there already is read, so the accepting thread never waits.
        if (head_arrives(*connection, std::chrono::milliseconds(0)))
            hand_to_thread(std::move(connection));
        else
            m_heads->adopt(std::move(connection));
        return true;
    }

    void hand_to_thread(std::unique_ptr<Connection> connection)
    {
        // A connection that sent its next request with this one pipelines from this one on. A burst of such
        // connections handed to the request threads woke one for each, which took the accepting thread's core, and
        // new connections waited in the backlog behind the burst.
        if (!connection->pipelined)
            connection->pipelined = next_request_behind(connection->read_ahead);
        auto& threads = connection->pipelined ? m_pipelined : m_threads;
        auto held = std::make_shared<std::unique_ptr<Connection>>(std::move(connection));
        threads->post([this, held] { serve(std::move(*held)); });
    }

    // Requests whose heads have arrived, one after the other; then the connection waits for its next one in the head
    // reader again.
    void serve(std::unique_ptr<Connection> connection)
    {
        int const fd = connection->fd.get();
        while (true) {
            bool served = false;
            bool closed = false;
            bool closing = false;
            bool at_once = false;
            bool const last = ++connection->requests >= keep_alive_max_count_;
            {
                ConnectionStream stream(*connection, std::chrono::seconds(read_timeout_sec_), m_limits.send_timeout);
                t_connection = &stream;
                stream.start_request(m_limits.request_arrival);
                served = process_request(stream, last, closed, nullptr);
                t_connection = nullptr;
                // The request and its reply are gone by now: what they took can go back to the system.
                if (stream.take_trim())
                    ::malloc_trim(0);
                closing = stream.closing();
                at_once = stream.closing_at_once();
            }
            bool const ending = !served || closed || last || svr_sock_ == INVALID_SOCKET;
            if (!connection->unsent.empty() || unsent_in_socket(fd)) {
                // The peer has not taken the whole reply in: the head reader sends the rest without this thread, and
                // the requests behind it wait there for their turn.
                connection->pipelined = head_complete(connection->read_ahead);
                auto const after = closing ? (at_once ? AfterReply::Close : AfterReply::Drain)
                    : ending               ? AfterReply::Close
                                           : AfterReply::NextRequest;
                return m_heads->send_rest(std::move(connection), after, unread_body_pause);
            }
            connection->held_for_reply.reset();
            if (closing) {
                // The end of the reply goes out, then what the peer still sends is dropped until it stops or
                // pauses: closing with unread bytes would reset the connection before the peer has read the reply.
                ::shutdown(fd, SHUT_WR);
                if (at_once)
                    return; // On loopback the reply reaches the peer before the reset.
                // On a thread of its own: thousands of peers trickling refused bodies must not delay the next head.
                return m_drains->drain(
                    std::move(connection), unread_body_pause, Clock::now() + m_limits.request_arrival);
            }
            if (ending) {
                ::shutdown(fd, SHUT_RDWR);
                return;
            }
            if (head_complete(connection->read_ahead) && !connection->pipelined) {
                connection->pipelined = true;
                return hand_to_thread(std::move(connection));
            }
            if (!head_arrives(*connection, next_request_wait)) {
                connection->pipelined = false;
                return m_heads->adopt(std::move(connection));
            }
        }
    }

    // Whether the connection's next request head arrives within `wait`. Only bytes already sent are read, each time the
    // socket has some, so a peer that sends a byte now and then holds the caller `wait` at most.
    static bool head_arrives(Connection& connection, std::chrono::milliseconds wait)
    {
        auto const until = Clock::now() + wait;
        while (!head_complete(connection.read_ahead) && connection.read_ahead.size() <= longest_head) {
            if (!poll_for(connection.fd.get(), POLLIN, milliseconds_until(until, wait)))
                return false;
            // A head is short: what a peer pipelined behind it stays in the socket until a request thread reads it,
            // so an accepting thread never copies a burst of requests into memory it must first fault in.
            std::array<char, 2048> received;
            auto const count = ::recv(connection.fd.get(), received.data(), received.size(), MSG_DONTWAIT);
            if (count <= 0)
                return false; // Ended, or nothing after all: the head reader sees to it.
            connection.read_ahead.append(received.data(), static_cast<std::size_t>(count));
        }
        return true;
    }

    ServerLimits m_limits;
    std::mutex m_listening_mutex; // Shutting the socket down never meets closing it.
    socket_t m_listening = INVALID_SOCKET;
    BodyBudget m_budget;
    std::atomic<std::size_t> m_body_readers = 0;
    std::unique_ptr<HeadReader> m_heads; // Outlives the threads, which hand connections back to it.
    std::unique_ptr<HeadReader> m_drains; // Drains only.
    std::unique_ptr<WorkerPool> m_pipelined = std::make_unique<WorkerPool>(pipelined_threads(m_limits.handler_threads));
    std::unique_ptr<WorkerPool> m_threads = std::make_unique<WorkerPool>(handler_threads(m_limits.handler_threads));
};

static void request_arrived()
{
    if (t_connection)
        t_connection->request_arrived();
}

// How the head says a body follows. Without a length or a transfer coding a request has none.
struct AnnouncedBody {
    enum class Kind { None, Length, Coded } kind = Kind::None;
    std::uint64_t length = 0;
    bool malformed = false;
};

static AnnouncedBody announced_body(httplib::Request const& in)
{
    if (in.has_header("Transfer-Encoding"))
        return { .kind = AnnouncedBody::Kind::Coded }; // Chunked: its length shows only while it is read.
    if (!in.has_header("Content-Length"))
        return {};
    auto const text = in.get_header_value("Content-Length");
    std::uint64_t length = 0;
    auto const [end, failure] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (failure != std::errc() || end != text.data() + text.size() || text.empty())
        return { .malformed = true };
    return { .kind = length == 0 ? AnnouncedBody::Kind::None : AnnouncedBody::Kind::Length, .length = length };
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
// The reply's body moves into `out`: a large one is held once.
static void write_reply(Reply& reply, httplib::Response& out, int socket = -1)
{
    out.status = reply.status;
    for (auto const& [name, value] : reply.headers)
        out.set_header(name, value);
    if (t_connection && reply.held_until_sent)
        t_connection->hold_until_sent(reply.held_until_sent);
    if (reply.stream) {
        if (t_connection)
            t_connection->stream_reply();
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
    if (!reply.content_type.empty()) {
        out.body = std::move(reply.body);
        out.set_header("Content-Type", reply.content_type);
    }
}

// A refusal the server makes itself, readable by the renderer like the service's own.
static HttpService::Handled server_refusal(
    HttpService const& service, Request const& request, int status, std::string const& detail, std::string route)
{
    auto reply = Reply::error(status, detail);
    service.allow_origin(request, reply);
    return { std::move(reply), std::move(route) };
}

// What the head alone settles: a malformed length, the service's refusal or preflight, or a body over the limit.
static std::optional<HttpService::Handled> settled_on_head(
    HttpService const& service, Request const& request, AnnouncedBody const& body, ServerLimits const& limits)
{
    if (body.malformed)
        return server_refusal(service, request, 400, "malformed request", "malformed");
    if (auto settled = service.settle_on_head(request))
        return settled;
    if (body.kind == AnnouncedBody::Kind::Length && body.length > limits.body_limit)
        return server_refusal(service, request, 413, "request body is too large", "too-large");
    return std::nullopt;
}

// A caller of the agent tools refused on its head (no running turn's secret, or a web page) whose body has not come
// whole with its head: a program the engine runs sends its message at once, so this is no caller to wait for.
static bool refused_tools_caller_still_sending(Request const& request, AnnouncedBody const& body,
    HttpService::Handled const& settled, ConnectionStream const& connection)
{
    if (body.kind == AnnouncedBody::Kind::None || route_class(request.path()) != RouteClass::AgentTools
        || (settled.reply.status != 401 && settled.reply.status != 403))
        return false;
    return body.kind == AnnouncedBody::Kind::Coded || connection.received_unread() < body.length;
}

// One of the connections reading a body at once, while it reads.
class BodyReader {
public:
    BodyReader(std::atomic<std::size_t>& readers, std::size_t limit)
        : m_readers(readers)
        , m_admitted(readers.fetch_add(1) < limit)
    {
    }
    BodyReader(BodyReader const&) = delete;
    BodyReader& operator=(BodyReader const&) = delete;
    ~BodyReader() { m_readers.fetch_sub(1); }
    bool admitted() const { return m_admitted; }

private:
    std::atomic<std::size_t>& m_readers;
    bool m_admitted;
};

// Reads the announced body into `request.body`, holding its bytes in `reservation`; a refusal when it cannot.
static std::optional<HttpService::Handled> read_body(HttpService const& service, Request& request,
    AnnouncedBody const& body, httplib::ContentReader const& content, ServerLimits const& limits,
    BodyReservation& reservation, std::atomic<std::size_t>& readers)
{
    auto const too_large = server_refusal(service, request, 413, "request body is too large", "too-large");
    auto const busy
        = server_refusal(service, request, 503, "too many large requests at once: try again shortly", "busy");
    BodyReader reader(readers, limits.body_readers);
    if (!reader.admitted())
        return server_refusal(service, request, 503, "too many requests at once: try again shortly", "busy");
    if (t_connection)
        t_connection->start_body(limits.body_min_rate, limits.body_grace);
    if (body.kind == AnnouncedBody::Kind::Length) {
        if (!reservation.hold(body.length))
            return busy;
        request.body.reserve(body.length);
    }
    std::optional<HttpService::Handled> refused;
    // The reader also undoes a content coding, so the limit counts the bytes as they will be held.
    bool const read = content([&](char const* data, std::size_t length) {
        auto const total = request.body.size() + length;
        if (total > limits.body_limit)
            refused = too_large;
        else if (!reservation.hold(total))
            refused = busy;
        if (refused)
            return false;
        request.body.append(data, length);
        return true;
    });
    if (!read && refused)
        return refused;
    if (!read && t_connection && t_connection->too_slow())
        return server_refusal(service, request, 408, "request body arrived too slowly", "too-slow");
    if (!read)
        return server_refusal(service, request, 400, "malformed request", "malformed");
    return std::nullopt;
}

static void log_handled(HttpServer::LogLine const& log, Request const& request, HttpService::Handled const& handled,
    Clock::time_point started)
{
    auto const elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    // Method, route pattern, status and time only: never ids, bodies or tokens.
    log("[http] " + request.method + " " + handled.route + " " + std::to_string(handled.reply.status) + " "
        + std::to_string(elapsed.count()) + " ms");
}

// Every request: settled on its head when it can be, so that a body is read only for a caller the engine admits and
// only within the limits; then its route's handler. `content` is null for methods whose body is never read.
static void serve(BoundedServer& server, HttpService const& service, HttpServer::LogLine const& log,
    httplib::Request const& in, httplib::Response& out, httplib::ContentReader const* content)
{
    auto const started = Clock::now();
    auto request = to_request(in);
    auto const body = announced_body(in);
    auto const answer = [&](HttpService::Handled handled) {
        write_reply(handled.reply, out, t_connection ? t_connection->socket() : -1);
        log_handled(log, request, handled, started);
    };
    auto const refuse = [&](HttpService::Handled handled) {
        if (body.kind != AnnouncedBody::Kind::None || body.malformed) {
            if (t_connection)
                t_connection->close_after_reply();
            handled.reply.with_header("Connection", "close");
        }
        answer(std::move(handled));
    };
    if (auto settled = settled_on_head(service, request, body, server.limits())) {
        if (t_connection && refused_tools_caller_still_sending(request, body, *settled, *t_connection))
            t_connection->close_at_once_after_reply();
        return refuse(std::move(*settled));
    }
    BodyReservation reservation(server.budget());
    if (body.kind != AnnouncedBody::Kind::None) {
        if (!content) {
            // A body on a GET is never read; the connection cannot go on past it.
            if (t_connection)
                t_connection->close_after_reply();
        } else if (auto refused
            = read_body(service, request, body, *content, server.limits(), reservation, server.body_readers())) {
            return refuse(std::move(*refused));
        }
    }
    request_arrived(); // What the handler does now may take as long as it needs.
    if (reservation.held() >= trim_after_body && t_connection)
        t_connection->trim_after_reply();
    answer(service.handle(request));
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
    server->set_payload_max_length(limits.body_limit);
    server->set_keep_alive_max_count(1000);

    auto& bounded = *server;
    auto const plain = [&bounded, &service, log](httplib::Request const& in, httplib::Response& out) {
        serve(bounded, service, log, in, out, nullptr);
    };
    auto const with_body
        = [&bounded, &service, log](httplib::Request const& in, httplib::Response& out,
              httplib::ContentReader const& content) { serve(bounded, service, log, in, out, &content); };
    // Every path goes to the service, which routes on the raw target itself. Bodies are read by `serve`, never by
    // the library before it.
    server->Get(".*", plain);
    server->Options(".*", plain);
    server->Post(".*", with_body);
    server->Put(".*", with_body);
    server->Patch(".*", with_body);
    server->Delete(".*", with_body);
    // A client that waits for "100 Continue" before its body hears the refusal instead, and sends nothing.
    server->set_expect_100_continue_handler(
        [&bounded, &service, log](httplib::Request const& in, httplib::Response& out) {
            auto const started = Clock::now();
            auto request = to_request(in);
            auto settled = settled_on_head(service, request, announced_body(in), bounded.limits());
            if (!settled)
                return 100;
            if (t_connection)
                t_connection->close_after_reply();
            settled->reply.with_header("Connection", "close");
            write_reply(settled->reply, out);
            // The library writes this reply as it is, without counting its body.
            out.set_header("Content-Length", std::to_string(out.body.size()));
            log_handled(log, request, *settled, started);
            return settled->reply.status;
        });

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
    if (auto reading = server->start_reading(); !reading)
        return reading.error();
    return std::unique_ptr<HttpServer>(new HttpServer(std::move(server), bound));
}

void HttpServer::run()
{
    m_server->accept_connections();
    m_server->finish();
}

void HttpServer::stop() { m_server->stop(); }

}
