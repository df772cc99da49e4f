#include "db/full_text_query.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

TEST(FullTextQuery, quotes_each_word_so_the_text_is_never_syntax)
{
    struct Case {
        std::string_view text, expected;
    };
    Case const cases[] = {
        { "Attention is ALL you need", R"("attention" OR "is" OR "all" OR "you" OR "need")" },
        { "title:x NEAR(\"a b\") * -c OR OR", R"("title" OR "near" OR "or")" },
        { "a I 7 x2 x2 X2", R"("x2")" },
        { "Über-Straße", R"("Über" OR "straße")" },
        { "  \" ' ", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(full_text_query(c.text), c.expected) << c.text;
    std::string many;
    for (int index = 0; index < 40; ++index)
        many += "w" + std::to_string(index) + " ";
    auto const query = full_text_query(many);
    EXPECT_EQ(std::count(query.begin(), query.end(), '"'), 64);
}
