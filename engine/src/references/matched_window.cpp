/*
 * Picks the stretch of a passage, at most `limit` bytes, that holds the most query-word hits. The
 * passage is cut into units (sentences, else blank-led words, else byte chunks ending at a UTF-8
 * character start), and each unit's hits are counted once. A two-pointer scan then slides a window
 * of consecutive units across them, keeping the running hit sum and the earliest best window.
 */
#include "references/matched_window.h"
#include "db/cjk_tokenizer.h"
#include <algorithm>
#include <cctype>

namespace fenk::engine {

namespace {

// A byte range [begin, end) of the passage and the hits counted in it.
struct Unit {
    std::size_t begin = 0;
    std::size_t end = 0;
    int hits = 0;
};

// Bytes from 0x80 up count as word bytes, so multi-byte UTF-8 letters stay inside a token.
bool word_byte(unsigned char c) { return c >= 0x80 || std::isalnum(c); }

bool token_hits(std::string_view token, std::vector<std::string> const& words)
{
    return std::ranges::any_of(words, [&](std::string const& word) {
        if (token == word)
            return true;
        if (holds_cjk(word)) // A pair of characters stands inside a run written without blanks.
            return token.find(word) != std::string_view::npos;
        auto const shorter = std::min(token.size(), word.size());
        std::size_t common = 0;
        while (common < shorter && token[common] == word[common])
            ++common;
        // "retrieve" against "retrieval": the shorter is 8 long, so 5 common bytes are needed, and
        // 7 are shared, a hit. A token of 3 bytes or fewer needs 4 common bytes and so hits only
        // by equality.
        return common >= std::max<std::size_t>(4, shorter > 3 ? shorter - 3 : 0);
    });
}

int hits_in(std::string_view text, std::vector<std::string> const& words)
{
    int hits = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && !word_byte(static_cast<unsigned char>(text[at])))
            ++at;
        std::string token;
        while (at < text.size() && word_byte(static_cast<unsigned char>(text[at])))
            token += static_cast<char>(std::tolower(static_cast<unsigned char>(text[at++])));
        if (!token.empty() && token_hits(token, words))
            ++hits;
    }
    return hits;
}

// Pieces of [begin, end) cut before each position `cuts_before` accepts; the blank there starts the next piece.
template <typename Cut> void split(std::size_t begin, std::size_t end, Cut const& cuts_before, std::vector<Unit>& out)
{
    auto start = begin;
    for (auto at = begin + 1; at < end; ++at)
        if (cuts_before(at)) {
            out.push_back({ start, at });
            start = at;
        }
    out.push_back({ start, end });
}

// Back to the start of a UTF-8 character.
std::size_t character_start(std::string_view text, std::size_t at)
{
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

std::string trimmed(std::string_view text)
{
    auto const first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}

std::string matched_window(std::string_view passage, std::vector<std::string> const& words, std::size_t limit)
{
    if (passage.size() <= limit)
        return std::string(passage);
    std::vector<Unit> sentences;
    split(
        0, passage.size(),
        [&](std::size_t at) {
            auto const before = passage[at - 1];
            return passage[at] == ' ' && (before == '.' || before == '?' || before == '!');
        },
        sentences);
    std::vector<Unit> units;
    for (auto const& sentence : sentences) {
        if (sentence.end - sentence.begin <= limit) {
            units.push_back(sentence);
            continue;
        }
        std::vector<Unit> pieces;
        split(
            sentence.begin, sentence.end, [&](std::size_t at) { return passage[at] == ' '; }, pieces);
        for (auto piece : pieces) // A word longer than the limit is cut, at a character start.
            for (auto at = piece.begin; at < piece.end;) {
                // Taking the larger of this and at + 1 makes each chunk at least one byte long, so
                // the loop always advances.
                auto const cut = std::max(at + 1, character_start(passage, std::min(piece.end, at + limit)));
                units.push_back({ at, cut });
                at = cut;
            }
    }
    for (auto& unit : units)
        unit.hits = hits_in(passage.substr(unit.begin, unit.end - unit.begin), words);

    std::size_t best_first = 0, best_last = 0;
    // Starts at -1 so that a window with no hits still beats having none.
    int best_hits = -1;
    std::size_t last = 0;
    int hits = 0;
    for (std::size_t first = 0; first < units.size(); ++first) {
        // The previous window was emptied by removing its first unit, so a new one starts empty
        // here.
        if (last < first) {
            last = first;
            hits = 0;
        }
        // Grow the window [first, last) while it fits.
        while (last < units.size() && units[last].end - units[first].begin <= limit)
            hits += units[last++].hits;
        // Strict comparison keeps the earliest of equal windows. With limit 20, " four five
        // retrieval" is exactly 20 bytes and is the first window holding the hit.
        if (last > first && hits > best_hits) {
            best_hits = hits;
            best_first = first;
            best_last = last;
        }
        // Removes the unit that leaves the window as `first` moves on, so `hits` stays the sum
        // over [first + 1, last).
        if (last > first)
            hits -= units[first].hits;
    }
    if (best_hits < 0)
        return trimmed(passage.substr(0, character_start(passage, limit)));
    // Trimming drops the blank that each word unit and each later sentence unit starts with.
    return trimmed(passage.substr(units[best_first].begin, units[best_last - 1].end - units[best_first].begin));
}

}
