#include "citations/manuscript_terms.h"
#include <algorithm>
#include <map>

namespace fenk::engine {

namespace {

bool is_letter(unsigned char c) { return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Words of at least 4 letters that say nothing about a topic, and the names LaTeX sources repeat.
bool is_stop_word(std::string_view word)
{
    static std::set<std::string_view> const words = { "about", "above", "across", "after", "again", "against", "also",
        "although", "among", "another", "because", "been", "before", "being", "below", "between", "both", "cannot",
        "could", "does", "doing", "done", "down", "during", "each", "either", "else", "even", "ever", "every", "first",
        "from", "further", "have", "having", "here", "however", "into", "itself", "just", "last", "less", "like",
        "made", "make", "many", "more", "most", "much", "must", "need", "neither", "next", "only", "other", "others",
        "otherwise", "ours", "over", "paper", "same", "second", "section", "should", "show", "shown", "shows", "since",
        "some", "such", "than", "that", "their", "them", "then", "there", "therefore", "these", "they", "this", "those",
        "though", "through", "thus", "together", "under", "until", "upon", "used", "uses", "using", "very", "well",
        "were", "what", "when", "where", "whether", "which", "while", "whose", "will", "with", "within", "without",
        "would", "your", "figure", "table", "equation", "appendix" };
    return words.contains(word);
}

// Commands whose braced argument is a key, a label or a name rather than prose.
bool takes_a_name(std::string_view command)
{
    static std::set<std::string_view> const names = { "ref", "eqref", "cref", "Cref", "autoref", "pageref", "label",
        "begin", "end", "usepackage", "documentclass", "input", "include", "includegraphics", "bibliography",
        "bibliographystyle", "addbibresource", "url", "href", "nocite" };
    return names.contains(command) || command.find("cite") != std::string_view::npos;
}

std::size_t code_points(std::string_view word)
{
    return static_cast<std::size_t>(std::ranges::count_if(word, [](char c) { return (c & 0xC0) != 0x80; }));
}

// Skips blanks, optional [..] arguments and a star after a command; `at` then rests on its braced argument, if any.
void skip_to_argument(std::string_view text, std::size_t& at)
{
    if (at < text.size() && text[at] == '*')
        ++at;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
        if (at >= text.size() || text[at] != '[')
            return;
        auto const close = text.find(']', at);
        at = close == std::string_view::npos ? text.size() : close + 1;
    }
}

// The braced argument at `at` (which must be "{"), moving past it.
std::string_view braced_argument(std::string_view text, std::size_t& at)
{
    auto const close = text.find('}', at);
    auto const end = close == std::string_view::npos ? text.size() : close;
    auto const argument = text.substr(at + 1, end - at - 1);
    at = std::min(text.size(), end + 1);
    return argument;
}

}

std::vector<std::string> content_words(std::string_view text, std::size_t limit)
{
    std::map<std::string, std::pair<std::size_t, std::size_t>> counts; // Word → count, first place.
    std::size_t order = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        char const c = text[at];
        if (c == '%' && (at == 0 || text[at - 1] != '\\')) { // A comment runs to the end of its line.
            auto const end = text.find('\n', at);
            at = end == std::string_view::npos ? text.size() : end + 1;
            continue;
        }
        if (c == '\\') {
            auto const start = ++at;
            while (at < text.size() && is_ascii_letter(text[at]))
                ++at;
            auto const command = text.substr(start, at - start);
            if (command.empty()) { // An escaped character: "\%", "\\".
                at = std::min(text.size(), at + 1);
                continue;
            }
            if (takes_a_name(command)) {
                skip_to_argument(text, at);
                if (at < text.size() && text[at] == '{')
                    braced_argument(text, at);
            }
            continue;
        }
        if (!is_letter(static_cast<unsigned char>(c))) {
            ++at;
            continue;
        }
        auto const start = at;
        while (at < text.size() && is_letter(static_cast<unsigned char>(text[at])))
            ++at;
        std::string word(text.substr(start, at - start));
        if (code_points(word) < 4)
            continue;
        std::ranges::transform(word, word.begin(), [](char ch) { return is_ascii_letter(ch) ? ch | 0x20 : ch; });
        if (is_stop_word(word))
            continue;
        auto [found, added] = counts.try_emplace(std::move(word), 0, order);
        order += added ? 1 : 0;
        ++found->second.first;
    }
    std::vector<std::pair<std::string, std::pair<std::size_t, std::size_t>>> ranked(counts.begin(), counts.end());
    std::ranges::sort(ranked, [](auto const& a, auto const& b) {
        return a.second.first != b.second.first ? a.second.first > b.second.first : a.second.second < b.second.second;
    });
    std::vector<std::string> words;
    for (std::size_t index = 0; index < ranked.size() && index < limit; ++index)
        words.push_back(std::move(ranked[index].first));
    return words;
}

std::set<std::string> cited_keys(std::string_view text)
{
    std::set<std::string> keys;
    for (auto at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
        auto const start = ++at;
        while (at < text.size() && is_ascii_letter(text[at]))
            ++at;
        if (text.substr(start, at - start).find("cite") == std::string_view::npos)
            continue;
        skip_to_argument(text, at);
        if (at >= text.size() || text[at] != '{')
            continue;
        auto const argument = braced_argument(text, at);
        std::size_t from = 0;
        while (from <= argument.size()) {
            auto end = argument.find(',', from);
            if (end == std::string_view::npos)
                end = argument.size();
            auto key = argument.substr(from, end - from);
            auto const first = key.find_first_not_of(" \t\r\n");
            if (first != std::string_view::npos)
                keys.emplace(key.substr(first, key.find_last_not_of(" \t\r\n") - first + 1));
            from = end + 1;
        }
    }
    return keys;
}

}
