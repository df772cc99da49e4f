#include "http/server.h"
#include <algorithm>
#include <cctype>
#include <chrono>
#include <httplib.h>

namespace fenk::engine {

// Each running assistant stream holds one thread; short requests must never wait behind them.
static constexpr std::size_t handler_threads = 32;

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

static void write_reply(Reply const& reply, httplib::Response& out)
{
    out.status = reply.status;
    for (auto const& [name, value] : reply.headers)
        out.set_header(name, value);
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

HttpServer::HttpServer(std::unique_ptr<httplib::Server> server, int port)
    : m_server(std::move(server))
    , m_port(port)
{
}

HttpServer::~HttpServer() = default;

Result<std::unique_ptr<HttpServer>> HttpServer::listen(std::string const& host, int port, HttpService const& service, LogLine log)
{
    auto server = std::make_unique<httplib::Server>();
    server->new_task_queue = [] { return new httplib::ThreadPool(handler_threads); };
    server->set_payload_max_length(request_body_limit);
    server->set_keep_alive_max_count(1000);

    auto handler = [&service, log](httplib::Request const& in, httplib::Response& out) {
        auto const started = std::chrono::steady_clock::now();
        auto request = to_request(in);
        auto const handled = service.handle(request);
        write_reply(handled.reply, out);
        auto const elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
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
    server->set_error_handler(httplib::Server::HandlerWithResponse([&service](httplib::Request const& in, httplib::Response& out) {
        if (!out.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        auto reply = Reply::error(out.status, fallback_detail(out.status));
        service.allow_origin(to_request(in), reply);
        write_reply(reply, out);
        return httplib::Server::HandlerResponse::Handled;
    }));
    server->set_exception_handler([&service](httplib::Request const& in, httplib::Response& out, std::exception_ptr error) {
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
    if (bound <= 0)
        return Error { "cannot listen on " + host + ":" + std::to_string(port) };
    return std::unique_ptr<HttpServer>(new HttpServer(std::move(server), bound));
}

void HttpServer::run()
{
    m_server->listen_after_bind();
}

void HttpServer::stop()
{
    m_server->stop();
}

}
