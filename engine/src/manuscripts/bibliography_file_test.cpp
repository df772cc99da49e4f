#include "manuscripts/bibliography_file.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

TEST(BibliographyFile, splits_items_and_free_text_so_that_joining_gives_the_file_back)
{
    auto const file = "% my notes, mail me@example.org\n"
                      "@string{jt = {Journal of Tests}}\n"
                      "@Article{ mine2020 ,\n  title = {Braces {inside} \"quotes\"},\n  journal = jt\n}\n"
                      "@misc(paren, note = {a ) inside braces})\n"
                      "@comment{ignored}\n"
                      "@book{broken, title = {never closed\n";
    auto const chunks = split_bibliography(file);
    std::string joined;
    for (auto const& chunk : chunks)
        joined += chunk.text;
    EXPECT_EQ(joined, file);
    std::vector<std::pair<std::string, bool>> keys;
    for (auto const& chunk : chunks)
        if (chunk.text.starts_with("@"))
            keys.emplace_back(chunk.key, chunk.is_entry);
    EXPECT_EQ(keys,
        (std::vector<std::pair<std::string, bool>> {
            { "", false }, { "mine2020", true }, { "paren", true }, { "", false }, { "broken", true } }));
    EXPECT_EQ(chunks.front().text, "% my notes, mail me@example.org\n");
}

TEST(BibliographyFile, keeps_the_users_entries_after_the_generated_ones_and_drops_its_own_old_ones)
{
    auto const existing = "% Written by Fenk from this manuscript's linked references.\n\n"
                          "@article{old2019, title = {Unlinked since}}\n\n"
                          "@article{kept2020, title = {Generated before}}\n\n"
                          "% The user's own:\n@book{mine, title = {Hand written}}\n"
                          "@article{dup2021, title = {The user's version}}\n";
    std::vector<std::pair<std::string, std::string>> const generated
        = { { "dup2021", "@article{dup2021,\n  title = {{Generated}},\n}\n" },
              { "kept2020", "@article{kept2020,\n  title = {{Generated again}},\n}\n" } };
    auto const composed = compose_bibliography(generated, existing, { "old2019", "kept2020" });
    EXPECT_EQ(composed.content,
        "% Written by Fenk from this manuscript's linked references.\n"
        "\n@article{kept2020,\n  title = {{Generated again}},\n}\n"
        "\n% The user's own:\n"
        "\n@book{mine, title = {Hand written}}\n"
        "\n@article{dup2021, title = {The user's version}}\n");
    EXPECT_EQ(composed.generated_keys, (std::set<std::string> { "kept2020" }));
    EXPECT_EQ(composed.entries, 3u);

    // A first sync into a missing or empty file, and a file of only the header: nothing but what is generated.
    for (auto const* before : { "", "% Written by Fenk from this manuscript's linked references.\n" }) {
        auto const fresh = compose_bibliography(generated, before, {});
        EXPECT_EQ(fresh.entries, 2u);
        EXPECT_EQ(fresh.generated_keys, (std::set<std::string> { "dup2021", "kept2020" }));
        EXPECT_TRUE(fresh.content.starts_with(
            "% Written by Fenk from this manuscript's linked references.\n\n@article{dup2021,"));
    }
}

TEST(BibliographyFile, keeps_the_crlf_line_ends_of_a_file_written_with_them)
{
    auto const existing = "% Written by Fenk from this manuscript's linked references.\r\n\r\n"
                          "@book{mine,\r\n  title = {Hand written}\r\n}\r\n";
    std::vector<std::pair<std::string, std::string>> const generated
        = { { "new2024", "@article{new2024,\n  title = {{Generated}},\n}\n" } };
    EXPECT_EQ(compose_bibliography(generated, existing, {}).content,
        "% Written by Fenk from this manuscript's linked references.\r\n\r\n"
        "@article{new2024,\r\n  title = {{Generated}},\r\n}\r\n\r\n"
        "@book{mine,\r\n  title = {Hand written}\r\n}\r\n");
    EXPECT_EQ(compose_bibliography(generated, "@book{mine, title = {LF}}\n", {}).content.find('\r'), std::string::npos);
}
