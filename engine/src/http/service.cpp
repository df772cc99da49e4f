/*
 * Settles each request from its head and then runs its handler. respond classes the decoded path,
 * refuses a disallowed origin or any origin on shell-only and tool routes, and copies the current
 * router under the mutex. It then answers OPTIONS itself, or checks the bearer token, the
 * file-access token, the route match and its head check in that order. settle_on_head and handle
 * share respond and differ only in whether the handler runs; enter_ready swaps the router and sets
 * the flag that turns an unmatched route from 503 into the router's own reply.
 */
#include "http/service.h"
#include "base/engine_contract.h"
#include <strings.h>

namespace fenk::engine {

RouteClass route_class(std::string_view raw_path)
{
    // Decoded as the router decodes it: "/v1/%66s/read" reaches the file routes, so it must be classed with them.
    auto const segments = split_path(raw_path);
    if (!segments)
        return RouteClass::Session; // The router answers 404 for it.
    auto const& path = *segments;
    if (path.size() == 1 && path[0] == "health")
        return RouteClass::Open;
    if (path.size() == 1 && path[0] == "mcp")
        return RouteClass::AgentTools;
    // Everything under /v1/fs is shell-only, /v1/fs itself included, but among translations only
    // exactly /v1/translations/pdf; /v1/translations/text stays Session.
    if (path.size() >= 2 && path[0] == "v1"
        && (path[1] == "fs" || (path.size() == 3 && path[1] == "translations" && path[2] == "pdf")))
        return RouteClass::ShellOnly;
    return RouteClass::Session;
}

bool tokens_equal(std::string_view given, std::string_view expected)
{
    // A length mismatch seeds a nonzero difference, yet the loop still covers all of given, so
    // timing follows only the given length. The modulo keeps the index in range when given is
    // longer: "abcd" against "abc" compares 'd' with 'a', and the seed has already failed it.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ (expected.empty() ? 0 : expected[i % expected.size()]));
    // An empty expected token never matches, not even an empty given one.
    return difference == 0 && !expected.empty();
}

HttpService::HttpService(AccessSettings settings)
    : m_settings(std::move(settings))
    , m_routes(std::make_shared<Router const>())
{
}

void HttpService::serve_while_warming(std::shared_ptr<Router const> routes)
{
    std::lock_guard lock(m_mutex);
    m_routes = std::move(routes);
}

void HttpService::enter_ready(std::shared_ptr<Router const> routes)
{
    {
        std::lock_guard lock(m_mutex);
        m_routes = std::move(routes);
    }
    // Routes are stored before the flag, so a thread that reads ready() as true and then copies
    // m_routes gets the full router.
    m_ready.store(true, std::memory_order_release);
}

bool HttpService::origin_allowed(std::string_view origin) const
{
    if (origin == engine_contract::app_origin)
        return true;
    for (auto const& allowed : m_settings.extra_origins) {
        if (origin == allowed)
            return true;
    }
    return false;
}

bool HttpService::bearer_valid(Request const& request) const
{
    if (m_settings.reject_every_token)
        return false;
    auto const header = request.header("authorization");
    // The scheme matches regardless of case, so "bearer session" passes; the size check keeps
    // substr(7) in range.
    if (!header || header->size() < 7 || ::strncasecmp(header->data(), "Bearer ", 7) != 0)
        return false;
    return tokens_equal(header->substr(7), m_settings.session_token);
}

bool HttpService::fs_token_valid(Request const& request) const
{
    auto const header = request.header(engine_contract::file_token_header);
    return header && !m_settings.fs_token.empty() && tokens_equal(*header, m_settings.fs_token);
}

static std::string join(std::vector<std::string> const& words)
{
    std::string text;
    for (auto const& word : words)
        text += (text.empty() ? "" : ", ") + word;
    return text;
}

std::optional<HttpService::Handled> HttpService::settle_on_head(Request const& request) const
{
    return respond(request, false);
}

HttpService::Handled HttpService::handle(Request const& request) const { return *respond(request, true); }

std::optional<HttpService::Handled> HttpService::respond(Request const& request, bool run_handler) const
{
    auto const path = request.path();
    auto const kind = route_class(path);
    auto const origin = request.header("origin");
    // A page in a browser has no business with the file routes or the agent's tools (DNS rebinding included).
    if (origin && (!origin_allowed(*origin) || kind == RouteClass::ShellOnly || kind == RouteClass::AgentTools))
        return Handled { Reply::error(403, "origin not allowed"), "origin" };

    // Copied under the mutex so an enter_ready during the request cannot swap the router out from
    // under it; the shared_ptr keeps this copy alive to the end.
    std::shared_ptr<Router const> routes;
    {
        std::lock_guard lock(m_mutex);
        routes = m_routes;
    }

    auto handled = [&]() -> std::optional<Handled> {
        if (request.method == "OPTIONS") {
            // An origin here has already passed the check above, so the preflight is answered
            // without tokens or the router: even a path with no route, such as
            // /v1/translations/text, gets 204.
            if (origin) {
                Reply preflight = Reply::no_content();
                preflight.with_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE")
                    .with_header("Access-Control-Allow-Headers", "Authorization, Content-Type, Accept")
                    .with_header("Access-Control-Max-Age", "600");
                auto const private_network = request.header("access-control-request-private-network");
                if (private_network && *private_network == "true")
                    preflight.with_header("Access-Control-Allow-Private-Network", "true");
                return Handled { std::move(preflight), "preflight" };
            }
            // Without an origin, OPTIONS lists the router's methods for the path; none while
            // warming gives 503, none once ready leaves the reply to dispatch.
            auto methods = routes->methods_at(path);
            if (methods.empty() && !ready())
                return Handled { Reply::error(503, "the engine is still starting"), "warming" };
            if (methods.empty())
                return Handled { routes->dispatch(request), "unknown" };
            methods.push_back("OPTIONS");
            return Handled { Reply::no_content().with_header("Allow", join(methods)), "options" };
        }
        if (kind != RouteClass::Open && kind != RouteClass::AgentTools && !bearer_valid(request))
            return Handled { Reply::error(401, "invalid session token").with_header("WWW-Authenticate", "Bearer"),
                "token" };
        // Checked after the bearer token, so a request carrying only the file token gets 401, not
        // 403.
        if (kind == RouteClass::ShellOnly && !fs_token_valid(request))
            return Handled { Reply::error(403, "invalid file-access token"), "fs-token" };
        auto const found = routes->match(request.method, path);
        if (!found.handler) {
            // While warming, an unmatched path may still exist in the full router, so it gets 503
            // rather than the router's reply.
            if (!ready())
                return Handled { Reply::error(503, "the engine is still starting"), "warming" };
            return Handled { routes->dispatch(request), "unknown" };
        }
        // A route with a secret of its own ("/mcp") checks it here, so a stranger's body is never read.
        if (found.head_check) {
            if (auto refused = (*found.head_check)(request))
                return Handled { std::move(*refused), found.pattern };
        }
        // nullopt tells settle_on_head's caller that every head check passed.
        if (!run_handler)
            return std::nullopt;
        return Handled { (*found.handler)(request, found.params), found.pattern };
    }();

    // The origin refusal returned before this, so only origins origin_allowed accepted are echoed,
    // and never on shell-only or tool routes; Vary keeps caches apart per origin.
    if (handled && origin) {
        handled->reply.with_header("Access-Control-Allow-Origin", std::string(*origin));
        handled->reply.with_header("Vary", "Origin");
    }
    return handled;
}

void HttpService::allow_origin(Request const& request, Reply& reply) const
{
    auto const origin = request.header("origin");
    auto const kind = route_class(request.path());
    // The same rule as the origin refusal in respond, for replies made outside it.
    if (!origin || !origin_allowed(*origin) || kind == RouteClass::ShellOnly || kind == RouteClass::AgentTools)
        return;
    reply.with_header("Access-Control-Allow-Origin", std::string(*origin));
    reply.with_header("Vary", "Origin");
}

}
