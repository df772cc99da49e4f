#pragma once
// GET over libcurl for the online catalogues: TLS verified, bounded in time, redirects and size; loopback never
// goes through a proxy, other proxies come from the environment.
#include "base/result.h"
#include <chrono>
#include <string>

namespace fenk::engine {

struct HttpGetLimits {
    std::chrono::milliseconds timeout { 10000 };
    std::chrono::milliseconds connect_timeout { 5000 };
    std::size_t largest_body = 8 * 1024 * 1024;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// Any HTTP status is a response; an error is a transport failure, its text the cause ("Timeout was reached").
Result<HttpResponse> http_get(std::string const& url, HttpGetLimits const& = {});

// The text as one URL path segment or query value: everything but unreserved characters percent-encoded, except
// those in `keep`.
std::string percent_encoded(std::string_view text, std::string_view keep = "");

}
