#pragma once
// The socket side: turns the server library's requests into our `Request`, hands them to the `HttpService`, and
// writes its `Reply` back. Nothing here decides anything about a request.
#include "base/result.h"
#include "http/service.h"
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace fenk::engine {

inline constexpr std::size_t request_body_limit = 64u << 20;

struct ServerLimits {
    // From a request's first byte to its last (head and body): a peer that trickles bytes is cut off then.
    std::chrono::milliseconds request_arrival = std::chrono::seconds(10);
    // An idle kept-alive connection is closed after this.
    std::chrono::milliseconds keep_alive_idle = std::chrono::seconds(5);
    // A request body longer than this is refused unread (413).
    std::size_t body_limit = request_body_limit;
    // The bytes of request bodies being read or handled at once, over every connection; a body that does not fit
    // is refused (503), so concurrent large requests cannot take the engine's memory.
    std::size_t bodies_in_flight = 4 * request_body_limit;
    // After `body_grace`, a body must have arrived at this many bytes a second on average, or it is refused (408):
    // a peer trickling a body holds a thread only that long.
    std::size_t body_min_rate = 64u << 10;
    std::chrono::milliseconds body_grace = std::chrono::seconds(1);
    // Connections whose body is being read at once; past them a request is refused (503) before its body is read.
    std::size_t body_readers = 64;
    // A reply whose bytes make no way out for this long ends its connection.
    std::chrono::milliseconds send_timeout = std::chrono::seconds(5);
    // Requests handled at once; the threads for them are started as they are needed.
    std::size_t handler_threads = 1024;
    // Runs on the accepting thread for each connection accepted, before it is handed on; tests hold a thread there.
    std::function<void()> accepted;
};

class BoundedServer;

class HttpServer {
public:
    using LogLine = std::function<void(std::string const&)>;

    // Binds and listens; port 0 takes a free port. Serving starts with `run`.
    static Result<std::unique_ptr<HttpServer>> listen(
        std::string const& host, int port, HttpService const&, LogLine, ServerLimits = {});
    ~HttpServer();

    int port() const { return m_port; }
    void run(); // Blocks until `stop`.
    void stop(); // Safe from any thread.

private:
    HttpServer(std::unique_ptr<BoundedServer>, int port);
    std::unique_ptr<BoundedServer> m_server;
    int m_port;
};

}
