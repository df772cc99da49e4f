#include "venues/venue_query.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

TEST(VenueMatchQuery, quotes_each_word_as_a_required_prefix_and_keeps_syntax_out)
{
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    Case const cases[] = {
        { "nature comm", R"("nature"* "comm"*)" },
        { R"("Nature" NEAR(a b) -x title:y z*)", R"("Nature"* "NEAR"* "a"* "b"* "x"* "title"* "y"* "z"*)" },
        { "0028-0836", R"("0028"* "0836"*)" },
        { "Über—Zeitschrift", "\"Über—Zeitschrift\"*" }, // FTS5's own tokenizer splits it inside the quotes.
        { R"( " * - : ( ) )", "" },
        { "", "" },
        { "a b c d e f g h i j k l m n o p q r", R"("a"* "b"* "c"* "d"* "e"* "f"* "g"* "h"* "i"* "j"* "k"* "l"* "m"* "n"* "o"* "p"*)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(venue_match_query(c.text), c.expected) << c.text;
}

TEST(NormalisedIssn, accepts_the_usual_spellings_only)
{
    struct Case {
        std::string_view text;
        std::optional<std::string> expected;
    };
    Case const cases[] = {
        { "0028-0836", "0028-0836" },
        { "00280836", "0028-0836" },
        { " 1533 406x ", "1533-406X" },
        { "0028-083", std::nullopt },
        { "X028-0836", std::nullopt },
        { "nature", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(normalised_issn(c.text), c.expected) << c.text;
}
