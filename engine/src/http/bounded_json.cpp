/*
 * Scans JSON text byte by byte, without parsing, to bound how deeply it nests and how many members
 * it holds. Both scans skip text contents through after_text, so brackets and commas inside quotes
 * are not counted. nested_too_deeply tracks depth only; json_size_excess also counts members for
 * each open level and across the whole text. parse_bounded_json runs the depth check before
 * handing the text to the parser.
 */
#include "http/bounded_json.h"
#include <algorithm>
#include <array>
#include <cstring>

namespace fenk::engine {

// Where the text that opened before `from` ends: past its closing quote, or the end when it has none.
static std::size_t after_text(std::string_view text, std::size_t from)
{
    while (auto const* quote = static_cast<char const*>(std::memchr(text.data() + from, '"', text.size() - from))) {
        auto const at = static_cast<std::size_t>(quote - text.data());
        auto escapes = at;
        // Counts the backslashes just before the quote. An even count leaves the quote unescaped:
        // in `\\"` it ends the text, while in `\"` it does not.
        while (escapes > from && text[escapes - 1] == '\\')
            --escapes;
        if ((at - escapes) % 2 == 0)
            return at + 1;
        from = at + 1;
    }
    // An unclosed text runs to the end, which also ends the caller's scan.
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
            // For example, 257 "[" in a row give true at the 257th.
            if (++depth > deepest_json_nesting)
                return true;
            break;
        case ']':
        case '}':
            // A stray closer leaves the depth at 0 instead of wrapping around.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

JsonSizeExcess json_size_excess(std::string_view text, std::size_t most_members, std::size_t most_values)
{
    // Per open list or object: its members so far. Levels past the nesting bound are not counted apart.
    std::array<std::size_t, deepest_json_nesting + 1> members {};
    std::size_t depth = 0;
    std::size_t values = 0;
    // A member is counted at each comma and at the first token inside a list or object. For
    // example, {"a":1,"b":2} counts 2, since the colon and the values count nothing.
    auto const member = [&] {
        // Commas outside any list or object are not counted.
        if (depth == 0)
            return JsonSizeExcess::None;
        // Levels past the nesting bound all share the last slot.
        auto& count = members[std::min(depth, deepest_json_nesting)];
        if (++count > most_members)
            return JsonSizeExcess::Members;
        // The total runs across all levels. The per-level bound is checked first, so a text that
        // exceeds both reports Members.
        if (++values > most_values)
            return JsonSizeExcess::Values;
        return JsonSizeExcess::None;
    };
    // Whether the innermost open list or object has a member yet: its first one has no comma before it.
    bool empty = false;
    for (std::size_t at = 0; at < text.size();) {
        auto const c = text[at++];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c == ']' || c == '}') {
            if (depth > 0)
                --depth;
            // The closed value was already counted as a member of its parent when it opened.
            empty = false;
            continue;
        }
        if (c == ',') {
            if (auto const excess = member(); excess != JsonSizeExcess::None)
                return excess;
            continue;
        }
        // No comma precedes a first member, so the first token after an opener counts it. An empty
        // "[]" counts nothing.
        if (empty) {
            empty = false;
            if (auto const excess = member(); excess != JsonSizeExcess::None)
                return excess;
        }
        if (c == '"')
            at = after_text(text, at);
        else if (c == '[' || c == '{') {
            ++depth;
            // The slot is reset on opening, because a sibling or a deeper level may have used it
            // before.
            members[std::min(depth, deepest_json_nesting)] = 0;
            empty = true;
        }
    }
    return JsonSizeExcess::None;
}

nlohmann::json parse_bounded_json(std::string_view text)
{
    // Too deep a text gives the same discarded value as a syntax error, so callers test
    // is_discarded for both.
    if (nested_too_deeply(text))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, false);
}

}
