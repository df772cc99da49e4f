#pragma once
// One HTTP request as the engine's handlers see it, independent of the server library.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

struct Request {
    std::string method; // "GET", "POST", ...
    std::string target; // Raw request target, query included, nothing decoded.
    std::map<std::string, std::string> headers; // Names in lower case.
    std::string body;

    // The raw path: the target without its query string.
    std::string_view path() const;
    std::optional<std::string_view> header(std::string_view lower_case_name) const;
};

// Path parameters of the matched route, by the names in its pattern ("/v1/jobs/{id}" gives "id").
using RouteParams = std::map<std::string, std::string, std::less<>>;

// "%41" as "A"; nullopt for a "%" not followed by two hex digits.
std::optional<std::string> percent_decode(std::string_view);

// Splits a raw path at "/" and percent-decodes each segment on its own, so "%2F" stays inside its segment.
// Nullopt when the path does not begin with "/" or holds a malformed escape.
std::optional<std::vector<std::string>> split_path(std::string_view raw_path);

}
