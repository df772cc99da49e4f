#include "references/matched_window.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

TEST(MatchedWindow, keeps_the_sentences_with_the_most_hits_within_the_limit)
{
    std::string const plain = "Nothing here to see. ";
    std::string const hit = "Retrieval helps grounded writers. ";
    struct Case {
        std::string passage;
        std::size_t limit;
        std::string expected;
    };
    Case const cases[] = {
        // Short enough: the whole passage, hits or not.
        { "Short text.", 400, "Short text." },
        // The run of sentences with the most hits, cut at sentence ends.
        { plain + plain + hit + hit + plain + plain, 80, hit + "Retrieval helps grounded writers." },
        // Equal windows: the earliest.
        { plain + hit + plain + plain + hit + plain, 40, "Retrieval helps grounded writers." },
        // A stem shares its prefix: "retrieve" hits "retrieval".
        { plain + plain + "We retrieve passages. " + plain + plain, 30, "We retrieve passages." },
        // No hit at all: the start of the passage.
        { plain + plain + plain, 30, "Nothing here to see." },
        // One sentence longer than the limit: cut at blanks around the hits.
        { "one two three four five retrieval six seven eight nine ten", 20, "four five retrieval" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(matched_window(c.passage, { "retrieval", "grounded" }, c.limit), c.expected) << c.passage;
}

TEST(MatchedWindow, never_cuts_inside_a_character_or_passes_the_limit)
{
    std::string const unbroken = std::string(30, 'x') + "\xC3\xBC" + std::string(30, 'y'); // One long word with ü.
    auto const window = matched_window(unbroken, { "retrieval" }, 31);
    EXPECT_EQ(window, std::string(30, 'x'));
    std::string text;
    for (int index = 0; index < 200; ++index)
        text += "Word" + std::to_string(index) + (index % 7 == 0 ? ". " : " ");
    for (std::size_t limit : { 10u, 57u, 400u })
        EXPECT_LE(matched_window(text, { "word42" }, limit).size(), limit);
}
