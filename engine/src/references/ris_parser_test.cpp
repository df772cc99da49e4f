/*
 * Drives the RIS reader end to end through parse_ris and directly through ris_tag. It covers
 * repeated tags, continuation lines, a byte-order mark and CRLF, and records split at TY without
 * ER. It also covers the tag shapes each style admits, the mapping of types and tags to BibTeX
 * fields, markup removal, and the size bounds under which a record is refused while the next one
 * is still read.
 */
#include "references/latex_text.h"
#include "references/ris_parser.h"
#include <gtest/gtest.h>
#include <optional>

using namespace fenk::engine;

namespace fenk::engine {
// Lets GoogleTest print an EntryField as "name = {value}" in failure messages instead of as raw
// bytes.
inline void PrintTo(EntryField const& field, std::ostream* out) { *out << field.name << " = {" << field.value << "}"; }
}

TEST(ParseRis, reads_records_with_repeated_tags_continuations_bom_and_crlf)
{
    // The "Provider" header line comes before any TY and is ignored. "  over two lines" and
    // "Second part." have no tag, so they continue TI and AB.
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
    // The A1 name is merged with the AU names in file order, and its suffix follows the given
    // name.
    EXPECT_EQ(first.authors, (std::vector<std::string> { "John A. Smith", "Jane Doe", "M. King, Jr." }));
    EXPECT_EQ(first.title, "A title that runs over two lines");
    EXPECT_EQ(first.year, 2019);
    EXPECT_EQ(first.venue, "Journal of Tests");
    // The DOI keeps its resolver prefix and case.
    EXPECT_EQ(first.doi, "https://doi.org/10.1000/ABC");
    EXPECT_EQ(first.abstract, "First part. Second part.");
    EXPECT_EQ(file.references[1].title, "Second");
    EXPECT_EQ(file.references[1].year, 2020);
    EXPECT_EQ(file.references[1].venue, "Proceedings of Things");
    EXPECT_EQ(file.references[2].title, "No end line");
    EXPECT_TRUE(file.skipped.empty());
    EXPECT_EQ(file.warnings, (std::vector<std::string> { "line 22: the record has no \"ER  -\" line (read anyway)" }));
}

TEST(ParseRis, starts_a_new_record_at_TY_even_without_ER_and_skips_empty_records)
{
    auto const file
        = parse_ris("TY  - JOUR\nTI  - One\nTY  - JOUR\nTI  - Two\nER  - \nTY  - GEN\nKW  - only keywords\nER  - \n");
    ASSERT_EQ(file.references.size(), 2u);
    EXPECT_EQ(file.references[0].title, "One");
    EXPECT_EQ(file.references[1].title, "Two");
    EXPECT_EQ(file.warnings, (std::vector<std::string> { "line 1: the record has no \"ER  -\" line (read anyway)" }));
    EXPECT_EQ(file.skipped, (std::vector<std::string> { "line 6: the record has no title, authors or DOI" }));
}

TEST(RisTag, knows_the_tag_shapes_exporters_write)
{
    struct Case {
        std::string_view line;
        std::optional<std::string> plain, lower_and_indented;
    };
    // "ER -" with one blank is accepted. "AU- x" lacks the blank before the dash and "AU  -x" the
    // blank after it. Lower-case and indented lines count only under the permissive style.
    Case const cases[] = { { "AU  - Smith", "AU", "AU" }, { "A1  - Smith", "A1", "A1" }, { "ER  -", "ER", "ER" },
        { "ER -", "ER", "ER" }, { "T2 - Venue", "T2", "T2" }, { "au  - lower", {}, "AU" },
        { "  AU  - indented", {}, "AU" }, { "AU- x", {}, {} }, { "AU  -x", {}, {} },
        { "Abstract text - with dash", {}, {} }, { "", {}, {} } };
    for (auto const& c : cases) {
        EXPECT_EQ(ris_tag(c.line), c.plain) << c.line;
        EXPECT_EQ(ris_tag(c.line, { .lower_case = true, .indented = true }), c.lower_and_indented) << c.line;
    }
}

TEST(ParseRis, reads_short_end_lines_and_lower_case_or_indented_tags)
{
    struct Case {
        std::string_view name, text;
        std::vector<std::string> titles;
    };
    // In the first case the final "ER -" has no line end yet still closes the record, so no
    // warning is given.
    Case const cases[] = {
        { "\"ER -\" with one blank and no line end", "TY  - JOUR\nTI  - One\nER -\nTY  - JOUR\nTI  - Two\nER -",
            { "One", "Two" } },
        { "lower-case tags", "ty  - JOUR\nti  - Lower\nau  - Doe, J.\ner  - \n", { "Lower" } },
        { "indented tags", "  TY  - JOUR\n  TI  - Indented\n  IS  - 4\n  ER  - \n", { "Indented" } },
    };
    for (auto const& c : cases) {
        auto const file = parse_ris(c.text);
        std::vector<std::string> titles;
        for (auto const& reference : file.references)
            titles.push_back(reference.title);
        EXPECT_EQ(titles, c.titles) << c.name;
        EXPECT_TRUE(file.warnings.empty()) << c.name << ": " << file.warnings.front();
    }
}

TEST(ParseRis, maps_record_types_and_tags_to_bibtex)
{
    // The A1-free AU "King, Martin, Jr." becomes "King, Jr., Martin". CHAP maps to incollection,
    // so SN gives isbn and T2 gives booktitle. The month comes from PY.
    auto const file = parse_ris("TY  - CHAP\nID  - doe2019\nAU  - Doe, Jane\nAU  - King, Martin, Jr.\nED  - Roe, R.\n"
                                "TI  - A Chapter on R&D_x\nT2  - The Book\nPY  - 2019/05/01/\nSP  - 12\nEP  - 15\n"
                                "PB  - Pub\nCY  - Town\nSN  - 978-3-16\nDO  - 10.1000/a_b\nKW  - one\nKW  - two\n"
                                "N1  - A note\nER  - \n"
                                "TY  - RPRT\nTI  - Report\nPB  - Lab\nVL  - 7\nIS  - 2\nER  - \n"
                                "TY  - ELEC\nTI  - Page\nUR  - https://a.org/x_y\nER  - \n");
    ASSERT_EQ(file.references.size(), 3u);
    auto const& chapter = file.references[0];
    EXPECT_EQ(chapter.key, "doe2019");
    EXPECT_EQ(chapter.type, "incollection");
    EXPECT_EQ(chapter.fields,
        (std::vector<EntryField> { { "author", "Doe, Jane and King, Jr., Martin" }, { "editor", "Roe, R." },
            { "title", "A Chapter on R\\&D\\_x" }, { "booktitle", "The Book" }, { "year", "2019" },
            { "month", "May" }, { "pages", "12--15" }, { "publisher", "Pub" }, { "address", "Town" },
            { "isbn", "978-3-16" }, { "doi", "10.1000/a_b" }, { "keywords", "one, two" }, { "note", "A note" } }));
    EXPECT_EQ(file.references[1].type, "techreport");
    // PB of a report becomes institution. Fields follow the order of the add calls, not of the
    // file.
    EXPECT_EQ(file.references[1].fields,
        (std::vector<EntryField> {
            { "title", "Report" }, { "volume", "7" }, { "number", "2" }, { "institution", "Lab" } }));
    // ELEC is not in the type table, so it falls to misc, and the URL keeps "_" unescaped.
    EXPECT_EQ(file.references[2].type, "misc");
    EXPECT_EQ(file.references[2].fields,
        (std::vector<EntryField> { { "title", "Page" }, { "url", "https://a.org/x_y" } }));
}

TEST(ParseRis, reads_titles_as_text_without_their_markup)
{
    struct Case {
        std::string_view title, expected;
    };
    // Superscript and subscript tags become Unicode digits, braces and entities are removed, and a
    // "<" that opens no tag ("1 <2") stays.
    Case const cases[] = {
        { "Wings of <i>Drosophila</i> &amp; <b>bees</b>", "Wings of Drosophila & bees" },
        { "Rates of 10<sup>6</sup> per CO<sub>2</sub> atom", "Rates of 10⁶ per CO₂ atom" },
        { "A {Chinese} {Meta}-{Font}", "A Chinese Meta-Font" },
        { "x &lt; y &#8211; a <sup>b</sup>ook, 1 <2", "x < y – a book, 1 <2" },
    };
    for (auto const& c : cases) {
        auto const file = parse_ris("TY  - JOUR\nTI  - " + std::string(c.title) + "\nER  - \n");
        ASSERT_EQ(file.references.size(), 1u) << c.title;
        EXPECT_EQ(file.references[0].title, c.expected);
        // The BibTeX title is the cleaned text, escaped; the markup does not reach it.
        EXPECT_EQ(file.references[0].fields[0], (EntryField { "title", escape_bibtex(c.expected) }));
    }
}

TEST(ParseRis, refuses_a_record_past_the_bounds_of_a_bibtex_entry_and_reads_the_next)
{
    // One byte over 1 MiB. The continuation case reaches the same bound after about 1048 joined
    // lines of 1001 bytes.
    std::string const over(1024 * 1024 + 1, 'x');
    std::string continued; // The same length over continuation lines.
    for (int line = 0; line < 1100; ++line)
        continued += "\n" + std::string(1000, 'y');
    std::string large; // Four values of 1 MiB less a little and one more: each fits, together they do not.
    // With tags and the title, four notes total 4193930 bytes, just under 4 MiB (4194304); the
    // fifth pushes the record over.
    for (int field = 0; field < 5; ++field)
        large += "N1  - " + std::string(1024 * 1024 - 100, 'z') + "\n";
    std::string const next = "TY  - JOUR\nTI  - Kept\nER  - \n";
    struct Case {
        std::string record;
        std::string skipped;
    };
    Case const cases[] = {
        { "TY  - JOUR\nTI  - " + over + "\nER  - \n", "line 1: a value is longer than 1 MiB" },
        { "TY  - JOUR\nAU  - Smith, A.\nTI  - Start" + continued + "\nER  - \n",
            "line 1: a value is longer than 1 MiB" },
        { "TY  - JOUR\nTI  - Many notes\n" + large + "ER  - \n", "line 1: the record is larger than 4 MiB" },
    };
    for (auto const& c : cases) {
        auto const file = parse_ris(c.record + next);
        ASSERT_EQ(file.skipped.size(), 1u) << c.skipped;
        EXPECT_EQ(file.skipped[0], c.skipped);
        ASSERT_EQ(file.references.size(), 1u) << c.skipped;
        EXPECT_EQ(file.references[0].title, "Kept");
    }
    // At the bound a value is kept whole.
    auto const file = parse_ris("TY  - JOUR\nTI  - " + std::string(1024 * 1024, 't') + "\nER  - \n");
    ASSERT_EQ(file.references.size(), 1u);
    EXPECT_EQ(file.references[0].title.size(), 1024u * 1024);
}
