#include "db/full_text_query.h"
#include "db/cjk_tokenizer.h"
#include <algorithm>

namespace fenk::engine {

std::vector<std::string> full_text_words(std::string_view text)
{
    auto const word_byte = [](unsigned char c) { return c >= 0x80 || std::isalnum(c); };
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size() && words.size() < 32) {
        while (at < text.size() && !word_byte(static_cast<unsigned char>(text[at])))
            ++at;
        std::string word;
        while (at < text.size() && word_byte(static_cast<unsigned char>(text[at])))
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[at++])));
        // Chinese, Japanese and Korean runs are matched by their pairs of characters, as the index holds them.
        for (auto& piece : cjk_split(word))
            if (piece.size() >= 2 && words.size() < 32 && std::ranges::find(words, piece) == words.end())
                words.push_back(std::move(piece));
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
