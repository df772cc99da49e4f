#include "http/bounded_json.h"
#include <cstring>

namespace fenk::engine {

// Where the text that opened before `from` ends: past its closing quote, or the end when it has none.
static std::size_t after_text(std::string_view text, std::size_t from)
{
    while (auto const* quote = static_cast<char const*>(std::memchr(text.data() + from, '"', text.size() - from))) {
        auto const at = static_cast<std::size_t>(quote - text.data());
        auto escapes = at;
        while (escapes > from && text[escapes - 1] == '\\')
            --escapes;
        if ((at - escapes) % 2 == 0)
            return at + 1;
        from = at + 1;
    }
    return text.size();
}

bool nested_too_deeply(std::string_view text)
{
    std::size_t depth = 0;
    for (std::size_t at = 0; at < text.size();) {
        switch (text[at++]) {
        case '"':
            at = after_text(text, at);
            break;
        case '[':
        case '{':
            if (++depth > deepest_json_nesting)
                return true;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

nlohmann::json parse_bounded_json(std::string_view text)
{
    if (nested_too_deeply(text))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, false);
}

}
