#pragma once
// Everything every request goes through before its handler, in the contract's order:
// origin → bearer token → file-access token → warming → route → body. Pure: tested without a socket.
#include "http/router.h"
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fenk::engine {

enum class RouteClass {
    Open, // "/health": no token.
    Session, // Renderer and agent routes: bearer token, CORS.
    ShellOnly, // "/v1/fs/*" and "POST /v1/translations/pdf": bearer and file-access token, never CORS.
    AgentTools, // "/mcp": the running turn's own secret, checked by the route on the head; never from a web page.
};

// By the decoded path, whatever the method: a preflight for a shell-only path is refused like the route itself.
RouteClass route_class(std::string_view raw_path);

// Compares over the full length whatever the content, so timing tells nothing about a guess.
bool tokens_equal(std::string_view given, std::string_view expected);

struct AccessSettings {
    std::string session_token;
    std::string fs_token; // Empty: shell-only routes refuse every request.
    std::vector<std::string> extra_origins; // Exact origins allowed besides the app's own.
    bool reject_every_token = false; // Test fault: the supervisor's token check must fail.
};

class HttpService {
public:
    explicit HttpService(AccessSettings);

    // Served while the engine warms up; every other route answers 503 until `enter_ready`.
    void serve_while_warming(std::shared_ptr<Router const> routes);

    struct Handled {
        Reply reply;
        std::string route; // The matched pattern or a fixed word, for log lines.
    };
    // What the head alone settles, before any body is read: a refusal (origin, tokens, warming, unknown route or
    // method) or a preflight's whole answer. Nothing when the request goes on to its route's handler.
    std::optional<Handled> settle_on_head(Request const&) const;
    Handled handle(Request const&) const;

    // The CORS headers of a reply to an allowed origin on a renderer route; also for replies made outside `handle`
    // (a body over the limit, an exception), or the renderer could not read their detail.
    void allow_origin(Request const&, Reply&) const;

    void enter_ready(std::shared_ptr<Router const> routes);
    bool ready() const { return m_ready.load(std::memory_order_acquire); }

private:
    // Settles the request, with its handler's reply when `run_handler`; nothing when that is false and a handler
    // would run.
    std::optional<Handled> respond(Request const&, bool run_handler) const;
    bool origin_allowed(std::string_view origin) const;
    bool bearer_valid(Request const&) const;
    bool fs_token_valid(Request const&) const;

    AccessSettings m_settings;
    mutable std::mutex m_mutex;
    std::shared_ptr<Router const> m_routes;
    std::atomic<bool> m_ready { false };
};

}
