#include "venues/venue_query.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

TEST(VenueMatchQuery, quotes_each_word_as_a_required_prefix_phrase_and_keeps_syntax_out)
{
    struct Case {
        std::string_view text;
        std::string_view all;
        std::string_view marked;
    };
    Case const cases[] = {
        { "nature comm", R"("nature"* "comm"*)", "" },
        { R"("Nature" NEAR(a b) -x title:y z*)", R"("Nature"* "NEAR a"* "b"* "x"* "title y"* "z"*)", "" },
        { R"(" OR 1=1 --)", R"("OR"* "1 1"*)", "" }, // What joins a word's runs keeps them together.
        { "0028-0836", R"("0028 0836"*)", "" },
        { "IEEE/CVF vision", R"("IEEE CVF"* "vision"*)", "" },
        { "Über—Zeitschrift ü x", "\"Über—Zeitschrift\"* \"ü\"* \"x\"*", "\"Über—Zeitschrift\"* \"ü\"*" },
        { R"( " * - : ( ) )", "", "" },
        { "", "", "" },
        { "a b c d e f g h i j k l m n o p q r",
            R"("a"* "b"* "c"* "d"* "e"* "f"* "g"* "h"* "i"* "j"* "k"* "l"* "m"* "n"* "o"* "p"*)", "" },
    };
    for (auto const& c : cases) {
        auto const query = venue_match_query(c.text);
        EXPECT_EQ(query.all, c.all) << c.text;
        EXPECT_EQ(query.marked, c.marked) << c.text;
    }
}

TEST(VenueAcronyms, take_the_initials_of_the_words_that_carry_the_name)
{
    struct Case {
        std::string_view name;
        std::vector<std::string> expected;
    };
    Case const cases[] = {
        { "Proceedings of the National Academy of Sciences of the United States of America", { "PNASUSA" } },
        { "Journal of the ACM", { "JACM" } },
        { "Communications of the ACM", { "CACM" } },
        { "IEEE Transactions on Pattern Analysis and Machine Intelligence", { "IEEETPAMI", "TPAMI" } },
        { "Conference on Neural Information Processing Systems (NeurIPS)", { "CNIPS" } },
        { "Energy & Environmental Science", { "EES" } },
        { "Annals of Mathematics 2", { "AM" } },
        { "Über die Zeitschrift", { "ÜZ" } },
        { "PLOS ONE", { "PLOSONE" } },
        { "The Lancet", {} },
        { "Nature", {} },
        { "", {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(venue_acronyms(c.name), c.expected) << c.name;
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
