#pragma once
// Calls the route tests make over and over: a renderer request that must succeed, and an error reply's detail.
#include "running_engine.h"
#include <gtest/gtest.h>

namespace fenk::engine::testing {

// The "detail" of a reply's JSON body, or "" when it has none.
inline std::string detail(httplib::Result const& result) { return json_body(result).value("detail", ""); }

// A renderer request that must answer 200, and its JSON body.
inline nlohmann::json call(RunningEngine& engine, std::string const& method, std::string const& path,
    std::optional<nlohmann::json> const& body = std::nullopt)
{
    auto const reply = engine.renderer(method, path, body);
    EXPECT_EQ(reply->status, 200) << method << " " << path << ": " << reply->body;
    return json_body(reply);
}

}
