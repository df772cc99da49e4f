/*
 * Reads request parts and turns raw paths into decoded segments for routing. The path is the
 * target cut at its first '?'. Splitting happens before decoding, so an escaped slash stays inside
 * its segment.
 */
#include "http/request.h"

namespace fenk::engine {

std::string_view Request::path() const
{
    std::string_view path = target;
    // Only the first '?' counts; any later one stays in the query.
    if (auto const query = path.find('?'); query != std::string_view::npos)
        path = path.substr(0, query);
    return path;
}

std::optional<std::string_view> Request::header(std::string_view lower_case_name) const
{
    // The lookup is exact, so the caller must already pass a lower-case name.
    auto const found = headers.find(std::string(lower_case_name));
    if (found == headers.end())
        return std::nullopt;
    return std::string_view(found->second);
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decode(std::string_view segment)
{
    std::string decoded;
    decoded.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] != '%') {
            decoded += segment[i];
            continue;
        }
        // Fewer than two characters after '%', as in a trailing "%4", is malformed.
        if (i + 2 >= segment.size())
            return std::nullopt;
        int const high = hex_digit(segment[i + 1]);
        int const low = hex_digit(segment[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For example, "%2F" gives 2 × 16 + 15 = 47, a '/', kept inside its segment.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

std::optional<std::vector<std::string>> split_path(std::string_view raw_path)
{
    // "/" yields one empty segment, and "/a/" yields "a" and an empty one.
    if (raw_path.empty() || raw_path.front() != '/')
        return std::nullopt;
    std::vector<std::string> segments;
    std::string_view rest = raw_path.substr(1);
    while (true) {
        auto const slash = rest.find('/');
        auto decoded = percent_decode(rest.substr(0, slash));
        if (!decoded)
            return std::nullopt;
        segments.push_back(std::move(*decoded));
        if (slash == std::string_view::npos)
            break;
        rest = rest.substr(slash + 1);
    }
    return segments;
}

}
