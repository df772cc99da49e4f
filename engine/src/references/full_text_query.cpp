/*
 * Turns free text into a full-text search expression. full_text_words collects up to 32 distinct
 * lowercase words of two or more bytes. full_text_query wraps each word in double quotes and joins
 * them with OR.
 */
#include "references/full_text_query.h"
#include <algorithm>

namespace fenk::engine {

std::vector<std::string> full_text_words(std::string_view text)
{
    // Every byte of 0x80 or above counts as part of a word, so UTF-8 letters stay inside words,
    // while ASCII spaces and punctuation split them.
    auto const word_byte = [](unsigned char c) { return c >= 0x80 || std::isalnum(c); };
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size() && words.size() < 32) {
        while (at < text.size() && !word_byte(static_cast<unsigned char>(text[at])))
            ++at;
        std::string word;
        while (at < text.size() && word_byte(static_cast<unsigned char>(text[at])))
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[at++])));
        // "Cat, cat a dog" keeps "cat" and "dog": "a" is too short and the second "cat" is a
        // repeat, so the query is "cat" OR "dog".
        if (word.size() >= 2 && std::ranges::find(words, word) == words.end())
            words.push_back(std::move(word));
    }
    return words;
}

std::string full_text_query(std::string_view text)
{
    std::string query;
    for (auto const& word : full_text_words(text))
        query += (query.empty() ? "\"" : " OR \"") + word + "\""; // Words hold no quote, so none needs doubling.
    return query;
}

}
