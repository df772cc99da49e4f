#pragma once
// A pure table from method and path pattern to handler. Patterns are "/"-separated; a segment "{name}" takes any
// one decoded segment, and at every position a literal beats a parameter ("/v1/references/import" is never an id).
#include "http/reply.h"
#include "http/request.h"
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

using Handler = std::function<Reply(Request const&, RouteParams const&)>;
// What a route decides from the head alone, before any byte of the body is read: a refusal, or nothing to go on.
using HeadCheck = std::function<std::optional<Reply>(Request const&)>;

class Router {
public:
    void add(std::string method, std::string_view pattern, Handler handler, HeadCheck head_check = {});

    struct Match {
        Handler const* handler = nullptr; // Null: see `allowed`.
        HeadCheck const* head_check = nullptr; // Null when the route has none.
        std::string pattern; // For log lines: the route, never the ids in it.
        RouteParams params;
        std::vector<std::string> allowed; // Methods of a path that exists under other methods only.
    };
    Match match(std::string_view method, std::string_view raw_path) const;

    // Answers 404 for an unknown path and 405 (with Allow) for a known path under another method.
    Reply dispatch(Request const&) const;

    // Methods served at this path (empty when the path is unknown); for OPTIONS without an origin.
    std::vector<std::string> methods_at(std::string_view raw_path) const;

private:
    struct Route {
        std::string method;
        std::string pattern;
        std::vector<std::string> segments;
        Handler handler;
        HeadCheck head_check;
    };
    std::vector<Route> m_routes;
};

}
