#include "references/ris_parser.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

TEST(ParseRis, reads_records_with_repeated_tags_continuations_bom_and_crlf)
{
    auto const file = parse_ris("\xEF\xBB\xBFProvider: a database\r\n\r\n"
                                "TY  - JOUR\r\n"
                                "AU  - Smith, John A.\r\n"
                                "AU  - Doe, Jane\r\n"
                                "A1  - King, M., Jr.\r\n"
                                "TI  - A title that runs\r\n"
                                "  over two lines\r\n"
                                "KW  - one\r\nKW  - two\r\n"
                                "PY  - 2019///\r\n"
                                "JO  - Journal of Tests\r\n"
                                "DO  - https://doi.org/10.1000/ABC\r\n"
                                "AB  - First part.\r\nSecond part.\r\n"
                                "ER  - \r\n"
                                "TY  - CONF\n"
                                "T1  - Second\n"
                                "DA  - 2020/05/01/\n"
                                "T2  - Proceedings of Things\n"
                                "ER  -\n"
                                "TY  - BOOK\n"
                                "TI  - No end line\n");
    ASSERT_EQ(file.references.size(), 3u);
    auto const& first = file.references[0];
    EXPECT_EQ(first.authors, (std::vector<std::string> { "John A. Smith", "Jane Doe", "M. King, Jr." }));
    EXPECT_EQ(first.title, "A title that runs over two lines");
    EXPECT_EQ(first.year, 2019);
    EXPECT_EQ(first.venue, "Journal of Tests");
    EXPECT_EQ(first.doi, "https://doi.org/10.1000/ABC");
    EXPECT_EQ(first.abstract, "First part. Second part.");
    EXPECT_EQ(file.references[1].title, "Second");
    EXPECT_EQ(file.references[1].year, 2020);
    EXPECT_EQ(file.references[1].venue, "Proceedings of Things");
    EXPECT_EQ(file.references[2].title, "No end line");
    EXPECT_EQ(file.skipped, (std::vector<std::string> { "line 22: the record has no \"ER  -\" line (read anyway)" }));
}

TEST(ParseRis, starts_a_new_record_at_TY_even_without_ER_and_skips_empty_records)
{
    auto const file
        = parse_ris("TY  - JOUR\nTI  - One\nTY  - JOUR\nTI  - Two\nER  - \nTY  - GEN\nKW  - only keywords\nER  - \n");
    ASSERT_EQ(file.references.size(), 2u);
    EXPECT_EQ(file.references[0].title, "One");
    EXPECT_EQ(file.references[1].title, "Two");
    EXPECT_EQ(file.skipped,
        (std::vector<std::string> { "line 1: the record has no \"ER  -\" line (read anyway)",
            "line 6: the record has no title, authors or DOI" }));
}

TEST(IsRisTagLine, knows_the_tag_shapes_exporters_write)
{
    struct Case {
        std::string_view line;
        bool expected;
    };
    Case const cases[] = { { "AU  - Smith", true }, { "A1  - Smith", true }, { "ER  -", true }, { "T2 - Venue", true },
        { "au  - lower", false }, { "AU- x", false }, { "Abstract text - with dash", false }, { "", false } };
    for (auto const& c : cases)
        EXPECT_EQ(is_ris_tag_line(c.line), c.expected) << c.line;
}
