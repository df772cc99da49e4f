/*
 * Tests the project search. A table of single-file cases runs SearchPattern::find_all and checks
 * the line and UTF-16 columns it gives for each option. Further tests cover the match limit,
 * previews and the error for a bad pattern. Last, a project of 40 folders built on disk checks
 * that search_project answers in tree order and cuts at the limit across files.
 */
#include "fs/files.h"
#include "fs/search.h"
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace fenk::engine;

namespace {

// One match as line and column range, without its preview, so expected results fit in a table of
// short triples.
struct Found {
    std::size_t line, column, end_column;
};

// The default limit of 100 is far above any table case's count, so no case here is cut by it.
std::vector<Found> find(std::string_view content, SearchQuery const& query, std::size_t limit = 100)
{
    auto pattern = SearchPattern::compile(query);
    EXPECT_TRUE(pattern) << pattern.error().text;
    std::vector<SearchMatch> matches;
    pattern->find_all(content, matches, limit);
    std::vector<Found> found;
    for (auto const& match : matches)
        found.push_back({ match.line, match.column, match.end_column });
    return found;
}

// EXPECT_EQ needs this to compare vectors of Found, and the printer below to show them as
// "line:column-end_column" when they differ.
bool operator==(Found const& a, Found const& b)
{
    return a.line == b.line && a.column == b.column && a.end_column == b.end_column;
}
std::ostream& operator<<(std::ostream& out, Found const& f)
{
    return out << f.line << ":" << f.column << "-" << f.end_column;
}

}

TEST(SearchPattern, finds_matches_with_the_requested_options)
{
    struct Case {
        std::string name;
        std::string content;
        SearchQuery query;
        std::vector<Found> expected;
    };
    Case const cases[] = {
        { "literal, case ignored", "Alpha alpha\r\nALPHA", { "alpha" }, { { 1, 0, 5 }, { 1, 6, 11 }, { 2, 0, 5 } } },
        { "literal, case kept", "Alpha alpha", { "alpha", true }, { { 1, 6, 11 } } },
        { "literal treats pattern characters as text", "a.b axb", { "a.b" }, { { 1, 0, 3 } } },
        { "whole word", "cat concat cat_ cats cat.", { "cat", false, true }, { { 1, 0, 3 }, { 1, 21, 24 } } },
        { "whole word across scripts", "écat cat", { "cat", false, true }, { { 1, 5, 8 } } },
        { "whole word finds a later overlapping candidate", "aa a", { "a", false, true }, { { 1, 3, 4 } } },
        { "regular expression", "x1 y22 z", { "[a-z]\\d+", false, false, true }, { { 1, 0, 2 }, { 1, 3, 6 } } },
        { "zero-length matches are skipped", "ab", { "x*", false, false, true }, {} },
        { "lines are 1-based and end at \\n", "\n\nneedle", { "needle" }, { { 3, 0, 6 } } },
        { "columns count UTF-16 units", "😀é needle", { "needle" }, { { 1, 4, 10 } } },
        { "Unicode case folding", "ÄRGER", { "ärger" }, { { 1, 0, 5 } } },
        { "anchors see the whole line", "aa", { "^a", false, false, true }, { { 1, 0, 1 } } },
        { "anchors see each line of a file", "ab\r\nab\nb", { "^a|b$", false, false, true },
            { { 1, 0, 1 }, { 1, 1, 2 }, { 2, 0, 1 }, { 2, 1, 2 }, { 3, 0, 1 } } },
        { "a match never spans lines", "a\nb a b", { "a\\sb", false, false, true }, { { 2, 2, 5 } } },
        { "a literal with a line end never matches", "ab\r\nab", { "ab\r" }, {} },
        { "later lines keep their numbers", "x\n\n\nfoo\nfoo foo", { "FOO" },
            { { 4, 0, 3 }, { 5, 0, 3 }, { 5, 4, 7 } } },
    };
    // The case name travels with each failure, so a failing row names itself.
    for (auto const& c : cases)
        EXPECT_EQ(find(c.content, c.query), c.expected) << c.name;
}

TEST(SearchPattern, stops_at_the_limit_and_says_so)
{
    auto pattern = SearchPattern::compile({ "a" });
    std::vector<SearchMatch> matches;
    EXPECT_TRUE(pattern->find_all("aaaa\naaaa", matches, 6));
    EXPECT_EQ(matches.size(), 6u);
    matches.clear();
    EXPECT_FALSE(pattern->find_all("aa", matches, 6));
}

TEST(SearchPattern, keeps_the_line_from_its_start_as_preview_cut_at_4000_units)
{
    auto pattern = SearchPattern::compile({ "x" });
    std::vector<SearchMatch> matches;
    std::string const long_line = "  x" + std::string(5000, 'b');
    pattern->find_all("  x\r\n" + long_line, matches, 10);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].preview, "  x");
    EXPECT_EQ(matches[1].preview, long_line.substr(0, preview_limit));
}

// RE2 reports "missing ): (ab", and compile keeps only the part before ": ".
TEST(SearchPattern, reports_a_bad_regular_expression)
{
    auto const pattern = SearchPattern::compile({ "(ab", false, false, true });
    ASSERT_FALSE(pattern);
    EXPECT_EQ(pattern.error().text, "invalid regular expression: missing )");
}

// Both answers are given before the tree or the root is looked at, so "/" and an empty tree are
// never read.
TEST(SearchProject, puts_a_bad_pattern_into_the_reply_and_answers_an_empty_query_with_nothing)
{
    auto const bad = search_project("/", {}, { "(ab", false, false, true });
    EXPECT_EQ(bad["error"], "invalid regular expression: missing )");
    EXPECT_EQ(bad["files"], nlohmann::json::array());
    auto const empty = search_project("/", {}, { "" });
    EXPECT_EQ(empty.dump(), R"({"files":[],"total_matches":0,"truncated":false})");
}

TEST(SearchProject, answers_in_tree_order_and_cuts_at_the_limit_across_files)
{
    auto const folder = std::filesystem::temp_directory_path() / ("fenk-search-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    for (int part = 0; part < 40; ++part) {
        auto const file = folder / ("part" + std::to_string(100 + part)) / "text.tex";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << (part % 3 == 1 ? std::string("nothing here\n")
                                              : "Needle needle\n" + std::string(29, '\n') + "x needle\n");
    }
    std::ofstream(folder / "part101" / "binary.tex") << std::string("needle\0", 7);
    std::ofstream(folder / "part100" / "huge.tex") << "needle\n";
    // One byte past editable_limit. The tree is read without file sizes, so the size check made as
    // files are read must keep this match out.
    std::filesystem::resize_file(folder / "part100" / "huge.tex", editable_limit + 1);

    // As the search route reads it: the sizes of files are checked as they are read.
    auto const tree = read_tree(folder, tree_node_limit, false);
    // Limit 100000 is far above the 81 matches, so nothing is cut here.
    auto const whole = search_project(folder, tree, { "needle" }, 100000);
    auto const cut = search_project(folder, tree, { "needle" }, 50);
    std::filesystem::remove_all(folder);

    // 27 files hold 3 matches each; the third file (part102) starts them at line 1 and line 31.
    EXPECT_EQ(whole["total_matches"], 81);
    EXPECT_EQ(whole["truncated"], false);
    ASSERT_EQ(whole["files"].size(), 27u);
    // part100 comes first and part101 holds no match, so the second file is part102.
    EXPECT_EQ(whole["files"][1]["path"], "part102/text.tex");
    // "x " puts the match at columns 2 to 8, and the preview is the whole short line.
    EXPECT_EQ(whole["files"][1]["matches"][2],
        nlohmann::json::parse(R"({"line":31,"column":2,"end_column":8,"preview":"x needle"})"));
    for (std::size_t i = 1; i < whole["files"].size(); ++i)
        EXPECT_LT(whole["files"][i - 1]["path"].get<std::string>(), whole["files"][i]["path"].get<std::string>());

    // 16 files of 3 matches give 48, so the 17th file adds only 2 to reach 50, and it is the same
    // file as the 17th of the full answer.
    EXPECT_EQ(cut["total_matches"], 50);
    EXPECT_EQ(cut["truncated"], true);
    ASSERT_EQ(cut["files"].size(), 17u);
    EXPECT_EQ(cut["files"][16]["matches"].size(), 2u);
    EXPECT_EQ(cut["files"][16]["path"], whole["files"][16]["path"]);
}
