#include "base/text.h"
#include <gtest/gtest.h>

namespace fenk {

TEST(FoldCase, lowers_letters_beyond_ascii_and_keeps_the_rest)
{
    struct Case {
        std::string_view text, folded;
    };
    Case const cases[] = {
        { "Quokka SEEN", "quokka seen" },
        { "ÉCLAIR Ärger", "éclair ärger" },
        { "ΣΟΦΙΑ", "σοφια" },
        { "ПРИВЕТ", "привет" },
        { "漢字 123 ß", "漢字 123 ß" },
        { "bad \xff byte", "bad \xEF\xBF\xBD byte" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(fold_case(c.text), c.folded) << c.text;
}

}
