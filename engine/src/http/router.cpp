/*
 * Matches requests to routes whose patterns are split into segments, literal or "{name}" with an
 * optional suffix. match() splits and decodes the path, then keeps every route whose segments fit.
 * Among fitting routes with the request's method, the most specific wins. Methods of fitting
 * routes with another method are collected for a 405. dispatch() runs the winning handler or
 * answers 404 or 405, and methods_at() lists every method whose route fits a path.
 */
#include "http/router.h"
#include <algorithm>
#include <optional>

namespace fenk::engine {

// A parameter segment, "{name}", may end in a literal text of its own: "{page}.png".
struct Parameter {
    // The name is the text between the braces, and the suffix everything after '}'.
    std::string_view name;
    std::string_view suffix;
};

static std::optional<Parameter> parameter_of(std::string_view segment)
{
    auto const close = segment.find('}');
    // A close at index 1 means "{}", a parameter without a name.
    if (!segment.starts_with('{') || close == std::string_view::npos || close < 2)
        return std::nullopt;
    return Parameter { segment.substr(1, close - 1), segment.substr(close + 1) };
}

// The parameter's value in a path segment; nothing when the segment does not fit it.
static std::optional<std::string> parameter_value(Parameter const& parameter, std::string const& segment)
{
    // The value must be non-empty: ".png" does not fit "{page}.png", while "3.png" gives "3".
    if (segment.size() <= parameter.suffix.size() || !segment.ends_with(parameter.suffix))
        return std::nullopt;
    return segment.substr(0, segment.size() - parameter.suffix.size());
}

void Router::add(std::string method, std::string_view pattern, Handler handler, HeadCheck head_check)
{
    std::vector<std::string> segments;
    // substr(1) drops the first character, taken to be the leading '/'. Patterns are not decoded,
    // while paths are, so literals compare with decoded text.
    std::string_view rest = pattern.substr(1);
    while (true) {
        auto const slash = rest.find('/');
        segments.emplace_back(rest.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        rest = rest.substr(slash + 1);
    }
    m_routes.push_back(
        { std::move(method), std::string(pattern), std::move(segments), std::move(handler), std::move(head_check) });
}

// Specificity of a route for these segments: one flag per segment, true for a literal; empty when it does not match.
static std::optional<std::vector<bool>> fit(
    std::vector<std::string> const& pattern, std::vector<std::string> const& path)
{
    if (pattern.size() != path.size())
        return std::nullopt;
    std::vector<bool> literal(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (auto const parameter = parameter_of(pattern[i])) {
            if (!parameter_value(*parameter, path[i]))
                return std::nullopt;
            continue;
        }
        if (pattern[i] != path[i])
            return std::nullopt;
        literal[i] = true;
    }
    return literal;
}

Router::Match Router::match(std::string_view method, std::string_view raw_path) const
{
    Match result;
    auto const segments = split_path(raw_path);
    if (!segments)
        return result;
    Route const* best = nullptr;
    std::vector<bool> best_fit;
    for (auto const& route : m_routes) {
        auto const literal = fit(route.segments, *segments);
        if (!literal)
            continue;
        if (route.method != method) {
            // Each other method is listed once, in the order its routes were added.
            if (std::find(result.allowed.begin(), result.allowed.end(), route.method) == result.allowed.end())
                result.allowed.push_back(route.method);
            continue;
        }
        // Flags compare lexicographically, so the earlier literal wins. For "/v1/jobs/latest",
        // [true, true, false] from "/v1/jobs/{id}" beats [true, false, true] from
        // "/v1/{x}/latest". On a tie, the strict comparison keeps the route added first.
        if (!best || *literal > best_fit) {
            best = &route;
            best_fit = *literal;
        }
    }
    if (!best)
        return result;
    result.handler = &best->handler;
    if (best->head_check)
        result.head_check = &best->head_check;
    result.pattern = best->pattern;
    for (std::size_t i = 0; i < best->segments.size(); ++i) {
        // The dereference is sound because fit() already checked that this segment fits.
        if (auto const parameter = parameter_of(best->segments[i]))
            result.params[std::string(parameter->name)] = *parameter_value(*parameter, (*segments)[i]);
    }
    // `allowed` stays filled only when no handler matched, which is the 405 case.
    result.allowed.clear();
    return result;
}

static std::string join(std::vector<std::string> const& methods)
{
    std::string text;
    for (auto const& method : methods)
        text += (text.empty() ? "" : ", ") + method;
    return text;
}

Reply Router::dispatch(Request const& request) const
{
    auto const found = match(request.method, request.path());
    if (found.handler)
        return (*found.handler)(request, found.params);
    std::string const what = request.method + " " + std::string(request.path());
    if (found.allowed.empty())
        return Reply::error(404, "no such endpoint: " + what);
    auto allowed = found.allowed;
    // The Allow header lists the methods of the fitting routes, plus OPTIONS.
    allowed.push_back("OPTIONS");
    return Reply::error(405, "method not allowed: " + what).with_header("Allow", join(allowed));
}

std::vector<std::string> Router::methods_at(std::string_view raw_path) const
{
    auto const segments = split_path(raw_path);
    std::vector<std::string> methods;
    if (!segments)
        return methods;
    // The request's method plays no part here; each fitting route adds its method once, in route
    // order.
    for (auto const& route : m_routes) {
        if (fit(route.segments, *segments) && std::find(methods.begin(), methods.end(), route.method) == methods.end())
            methods.push_back(route.method);
    }
    return methods;
}

}
