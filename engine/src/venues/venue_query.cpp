#include "venues/venue_query.h"
#include <cctype>

namespace fenk::engine {

std::string venue_name_key(std::string_view name)
{
    std::string key;
    bool blank = false;
    for (char const c : name) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = !key.empty();
            continue;
        }
        if (blank)
            key += ' ';
        blank = false;
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

std::optional<std::string> normalised_issn(std::string_view text)
{
    std::string digits;
    for (char const c : text) {
        if (c == ' ' || c == '-')
            continue;
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (digits.size() != 8)
        return std::nullopt;
    for (std::size_t at = 0; at < 8; ++at)
        if (!std::isdigit(static_cast<unsigned char>(digits[at])) && !(at == 7 && digits[at] == 'X'))
            return std::nullopt;
    return digits.substr(0, 4) + "-" + digits.substr(4);
}

std::string venue_match_query(std::string_view text)
{
    auto const word_byte = [](unsigned char c) { return c >= 0x80 || std::isalnum(c); };
    std::string query;
    int terms = 0;
    std::size_t at = 0;
    while (at < text.size() && terms < 16) {
        while (at < text.size() && !word_byte(static_cast<unsigned char>(text[at])))
            ++at;
        auto const start = at;
        while (at < text.size() && word_byte(static_cast<unsigned char>(text[at])))
            ++at;
        if (at == start)
            break;
        // A run holds no quote, so none needs doubling.
        query += (query.empty() ? "\"" : " \"") + std::string(text.substr(start, at - start)) + "\"*";
        ++terms;
    }
    return query;
}

}
