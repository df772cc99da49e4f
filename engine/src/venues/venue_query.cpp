#include "venues/venue_query.h"
#include <algorithm>
#include <array>
#include <cctype>

namespace fenk::engine {

namespace {

bool word_byte(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte);
}

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)); }

// The runs of letters and digits of one word, joined by blanks.
std::string word_runs(std::string_view word)
{
    std::string runs;
    std::size_t at = 0;
    while (at < word.size()) {
        while (at < word.size() && !word_byte(word[at]))
            ++at;
        auto const start = at;
        while (at < word.size() && word_byte(word[at]))
            ++at;
        if (at > start)
            runs += (runs.empty() ? "" : " ") + std::string(word.substr(start, at - start));
    }
    return runs;
}

bool small_word(std::string_view word)
{
    static constexpr std::array<std::string_view, 18> words = { "a", "an", "and", "at", "de", "der", "des", "die", "du",
        "et", "for", "in", "la", "le", "of", "on", "the", "und" };
    std::string lower(word);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::ranges::find(words, lower) != words.end();
}

bool in_capitals(std::string_view word)
{
    return word.size() >= 2 && std::ranges::all_of(word, [](unsigned char c) { return std::isupper(c); });
}

// One UTF-8 character's bytes from the start of `word`.
std::string_view first_character(std::string_view word)
{
    std::size_t length = 1;
    while (length < word.size() && (static_cast<unsigned char>(word[length]) & 0xC0) == 0x80)
        ++length;
    return word.substr(0, length);
}

}

std::string venue_name_key(std::string_view name)
{
    std::string key;
    bool blank = false;
    for (char const c : name) {
        if (is_blank(c)) {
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

VenueMatchQuery venue_match_query(std::string_view text)
{
    VenueMatchQuery query;
    int terms = 0;
    std::size_t at = 0;
    while (at < text.size() && terms < 16) {
        while (at < text.size() && is_blank(text[at]))
            ++at;
        auto const start = at;
        while (at < text.size() && !is_blank(text[at]))
            ++at;
        auto const runs = word_runs(text.substr(start, at - start));
        if (runs.empty())
            continue;
        // Runs hold no quote, so none needs doubling.
        auto const phrase = "\"" + runs + "\"*";
        query.all += (query.all.empty() ? "" : " ") + phrase;
        if (std::ranges::any_of(runs, [](unsigned char c) { return c >= 0x80; }))
            query.marked += (query.marked.empty() ? "" : " ") + phrase;
        ++terms;
    }
    return query;
}

std::vector<std::string> venue_acronyms(std::string_view name)
{
    std::vector<std::string_view> words;
    int depth = 0;
    std::size_t at = 0;
    while (at < name.size()) {
        if (name[at] == '(' || name[at] == ')') {
            depth = std::max(0, depth + (name[at] == '(' ? 1 : -1));
            ++at;
            continue;
        }
        if (!word_byte(name[at])) {
            ++at;
            continue;
        }
        auto const start = at;
        while (at < name.size() && word_byte(name[at]))
            ++at;
        auto const word = name.substr(start, at - start);
        if (depth == 0 && !small_word(word) && !std::isdigit(static_cast<unsigned char>(word[0])))
            words.push_back(word);
    }
    if (words.size() < 2)
        return {};
    auto const initials = [](auto begin, auto end) {
        std::string acronym;
        for (auto word = begin; word != end; ++word)
            acronym += in_capitals(*word) ? std::string(*word) : std::string(first_character(*word));
        return acronym;
    };
    std::vector<std::string> acronyms { initials(words.begin(), words.end()) };
    auto const publisher_end = std::ranges::find_if_not(words, in_capitals);
    if (publisher_end != words.begin() && words.end() - publisher_end >= 2)
        acronyms.push_back(initials(publisher_end, words.end()));
    return acronyms;
}

}
