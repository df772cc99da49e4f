/*
 * Checks the bounded JSON helpers against the header's nesting and member limits. The checks cover
 * the depth test, which counts only brackets outside string texts, and the parser, which discards
 * input past the bound. They also cover the member counter, which limits each list or object and
 * the whole value without parsing it.
 */
#include "http/bounded_json.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

namespace {

// Depth `depth` with `inside` at the centre, e.g. lists(2, "7") is "[[7]]".
std::string lists(std::size_t depth, std::string_view inside = "")
{
    return std::string(depth, '[') + std::string(inside) + std::string(depth, ']');
}

}

TEST(BoundedJson, counts_lists_and_objects_inside_each_other_but_no_bracket_inside_a_text)
{
    // The loop runs deepest_json_nesting + 1 times, so these objects sit one level past the bound.
    std::string objects;
    for (std::size_t level = 0; level <= deepest_json_nesting; ++level)
        objects += R"({"a":)";
    objects += "1" + std::string(deepest_json_nesting + 1, '}');
    struct Case {
        std::string text;
        bool too_deep;
    };
    // Brackets in a text are not counted, and an escaped quote does not end the text while an
    // escaped backslash does. Closing brackets with nothing open give no room to the lists after
    // them, and the three braces of the plain text stay within the bound.
    Case const cases[] = {
        { lists(deepest_json_nesting), false },
        { lists(deepest_json_nesting + 1), true },
        { lists(100000), true },
        { objects, true },
        { "[" + lists(deepest_json_nesting) + "," + lists(deepest_json_nesting) + "]", true },
        { "[" + lists(deepest_json_nesting - 1) + "," + lists(deepest_json_nesting - 1) + "]", false },
        { "[\"" + lists(1000) + "\"]", false },
        { R"(["\"[[[[[[", "\\\"[[[[[["])", false },
        { R"(["\\", )" + lists(deepest_json_nesting) + "]", true },
        { R"(["a\")" + lists(deepest_json_nesting + 1) + "]", false }, // Still inside the text, which never ends.
        { std::string(1000, ']') + lists(deepest_json_nesting + 1), true },
        { "not json at all {{{", false },
    };
    // Only the first 80 characters are printed, since some cases run to 100000 brackets.
    for (auto const& c : cases)
        EXPECT_EQ(nested_too_deeply(c.text), c.too_deep) << c.text.substr(0, 80);
}

TEST(BoundedJson, parses_what_is_within_the_bound_and_discards_the_rest)
{
    // Exactly at the bound parses, and one level more is discarded rather than thrown.
    EXPECT_FALSE(parse_bounded_json(lists(deepest_json_nesting, "7")).is_discarded());
    EXPECT_TRUE(parse_bounded_json(lists(deepest_json_nesting + 1, "7")).is_discarded());
    // A cut-off object is discarded too, not reported as an error.
    EXPECT_TRUE(parse_bounded_json("{\"a\": ").is_discarded());
    EXPECT_EQ(parse_bounded_json(R"({"a":"[[["})"), nlohmann::json({ { "a", "[[[" } }));
}

TEST(BoundedJson, counts_the_members_of_each_list_and_object_and_of_all_without_parsing)
{
    // Builds `members` copies of `item`, comma-separated, inside one list.
    auto const list = [](std::size_t members, std::string_view item = "1") {
        std::string text = "[";
        for (std::size_t i = 0; i < members; ++i)
            text += (i ? "," : "") + std::string(item);
        return text + "]";
    };
    // Six keys, k0 to k5, each holding an empty list: one member more than the per-object limit of
    // 5.
    std::string keys = "{";
    for (int i = 0; i < 6; ++i)
        keys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":[]";
    keys += "}";
    struct Case {
        std::string text;
        JsonSizeExcess excess;
    };
    // At most 5 members in one, 12 in all.
    Case const cases[] = {
        { list(5), JsonSizeExcess::None },
        { list(6), JsonSizeExcess::Members },
        { "[ ]", JsonSizeExcess::None },
        { "{}", JsonSizeExcess::None },
        { keys, JsonSizeExcess::Members },
        { list(3, list(4)), JsonSizeExcess::Values }, // 3 + 12 members.
        { list(2, list(4)), JsonSizeExcess::None }, // 2 + 8.
        { list(2, R"({"a":1,"b":[1,2,3]})"), JsonSizeExcess::None }, // 2 + 2 × (2 + 3) = 12.
        { R"(["a,b,c,d,e,f,g"])", JsonSizeExcess::None },
        { R"({"x":"\",,,,,,,,","y":2})", JsonSizeExcess::None },
    };
    // The arguments 5 and 12 are the limits the comment above the cases names.
    for (auto const& c : cases)
        EXPECT_EQ(json_size_excess(c.text, 5, 12), c.excess) << c.text;
}
