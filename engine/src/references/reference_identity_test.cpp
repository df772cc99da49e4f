/*
 * Checks, table by table, how DOIs are normalised and found in running text, how titles are
 * reduced to comparable words, how citekeys and their suffixes are formed, and how venues and file
 * formats are classified. It also checks how records are written back as BibTeX. Each table loop
 * streams the row's input or expected value into a failed expectation, so the message names the
 * row that broke. The last test parses BibTeX first and hands its entries to the writer, so it
 * depends on the parser keeping each entry's type and raw fields.
 */
#include "references/bibtex_parser.h"
#include "references/bibtex_writer.h"
#include "references/reference_identity.h"
#include <algorithm>
#include <gtest/gtest.h>

using namespace fenk::engine;

TEST(NormaliseDoi, lowers_and_strips_resolver_prefixes)
{
    struct Case {
        std::string_view text;
        std::optional<std::string> expected;
    };
    // A DOI path on another resolver host is accepted, but a non-resolver host (example.com) is
    // not. "10./x" fails for want of digits after "10.", "11." fails for the wrong prefix, and a
    // blank inside the suffix rejects the whole text.
    Case const cases[] = {
        { " 10.1000/ABC ", "10.1000/abc" },
        { "https://doi.org/10.1145/3290605.3300233", "10.1145/3290605.3300233" },
        { "http://dx.doi.org/10.1000/x", "10.1000/x" },
        { "doi:10.1000/x", "10.1000/x" },
        { "DOI: 10.1000/x", "10.1000/x" },
        { "http://doi.ieeecomputersociety.org/10.1109/TSE.2005.1", "10.1109/tse.2005.1" },
        { "https://example.com/10.1000/x", std::nullopt },
        { "10.1000", std::nullopt },
        { "11.1000/x", std::nullopt },
        { "10./x", std::nullopt },
        { "10.1000/a b", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(normalise_doi(c.text), c.expected) << c.text;
}

TEST(FindDoiInText, takes_the_first_doi_and_trims_trailing_punctuation)
{
    struct Case {
        std::string_view text;
        std::optional<std::string> expected;
    };
    // "10.12" has only two digits after "10.", fewer than the four the pattern needs, so the later
    // "10.1000/real" is taken. The trailing ";" here and the "." in the first row are trimmed,
    // while the inner dot of "abc.123" stays.
    Case const cases[] = {
        { "Published as doi:10.1000/ABC.123. Next", "10.1000/abc.123" },
        { "(see https://doi.org/10.48550/arXiv.1706.03762), then", "10.48550/arxiv.1706.03762" },
        { "version 10.12/short and 10.1000/real;", "10.1000/real" },
        { "no identifier here", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(find_doi_in_text(c.text), c.expected) << c.text;
}

TEST(NormalisedTitle, compares_titles_by_their_words)
{
    EXPECT_EQ(normalised_title("  Attention Is All You Need! "), "attention is all you need");
    // The em dash, the comma and the hyphen are each a run of non-alphanumerics, so each becomes a
    // single blank.
    EXPECT_EQ(normalised_title("Attention—is all, you-need"), "attention is all you need");
    EXPECT_EQ(normalised_title("Über Öl"), "Über Öl"); // Only ASCII letters change case; stored as given.
    // A broken sequence and an over-long "A" are word breaks, never letters.
    EXPECT_EQ(normalised_title("Deep\xC3(Learning\xC1\x81"), "deep learning");
}

TEST(Citekeys, are_family_name_year_and_first_content_word)
{
    struct Case {
        std::vector<std::string> authors;
        std::optional<int> year;
        std::string_view title;
        std::string expected;
    };
    // The hyphen of "Müller-Lüdenscheidt" is dropped with the accents. "The" is shorter than four
    // letters, so "Über" gives "uber". ", Jr." is not taken as the family name, and without a year
    // nothing is appended ("kingdream"). "李 明" has no ASCII letters, so the title word leads; with
    // a Chinese title there is no word either, so "anon" + year.
    Case const cases[] = {
        { { "Ashish Vaswani", "Noam Shazeer" }, 2017, "Attention Is All You Need", "vaswani2017attention" },
        { { "Jörg Müller-Lüdenscheidt" }, 2020, "The Über and With Study", "mullerludenscheidt2020uber" },
        { { "Martin Luther King, Jr." }, std::nullopt, "A Dream", "kingdream" },
        { {}, 1999, "On the Theory of Things", "theory1999" }, // No name: the title's word leads.
        { { "李 明" }, 2021, "Deep Learning of Scripts", "deep2021" },
        { { "李 明" }, 2021, "深度学习", "anon2021" },
        { {}, std::nullopt, "", "anon" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(citekey_base(c.authors, c.year, c.title), c.expected) << c.expected;

    EXPECT_EQ(citekey_suffix(0), "");
    EXPECT_EQ(citekey_suffix(1), "a");
    // The suffixes count like spreadsheet columns, so after "z" at 26 comes "aa" at 27.
    EXPECT_EQ(citekey_suffix(26), "z");
    EXPECT_EQ(citekey_suffix(27), "aa");
    // The stored key equals family + year here, so that duplicate is dropped and only two
    // candidates remain.
    EXPECT_EQ(citekey_candidates("vaswani2017", { "Ashish Vaswani" }, 2017, "Attention"),
        (std::vector<std::string> { "vaswani2017", "vaswani2017attention" }));
}

TEST(ClassifyVenue, tests_preprint_words_before_conference_words)
{
    struct Case {
        std::string_view venue;
        VenueType expected;
    };
    // "arXiv" wins over "Proceedings" because preprint words are tested first. A name starting
    // "Journal of" can still classify as a conference. An empty venue and a bare name fall back to
    // Journal.
    Case const cases[] = { { "Proceedings of the Workshop on arXiv Data", VenueType::Preprint },
        { "Journal of Oracle Studies", VenueType::Conference }, { "", VenueType::Journal },
        { "Nature", VenueType::Journal } };
    for (auto const& c : cases)
        EXPECT_EQ(classify_venue(c.venue), c.expected) << c.venue;
}

TEST(SniffReferenceFormat, prefers_bibtex_then_ris)
{
    // A "%" comment line before the entry and a blank between the type and "{" still read as
    // BibTeX. RIS is recognised after a byte-order mark. A lone "@" or "TY" in prose is neither.
    EXPECT_EQ(sniff_reference_format("% notes\n@Article {x,}"), "bibtex");
    EXPECT_EQ(sniff_reference_format("\xEF\xBB\xBFTY  - JOUR\nER  - "), "ris");
    EXPECT_EQ(sniff_reference_format("mail me @ home; TY is not a tag"), std::nullopt);
}

TEST(WriteBibtex, picks_the_entry_type_by_venue_and_escapes_specials)
{
    // The fields are, in order: citekey, title, authors, year, venue, DOI, URL and abstract. A
    // "Proceedings" venue gives @inproceedings, "arXiv" gives @misc, and no venue gives @article.
    std::vector<BibtexRecord> const records {
        { "doe2020", "R&D {Tricks} 100%", { "Jane Doe", "Barnes and Noble", "Martin King, Jr." }, 2020,
            "Proceedings of X", "10.1/x_y", std::nullopt, std::nullopt },
        { "roe2021", "Preprint", {}, std::nullopt, "arXiv", std::nullopt, "https://a.org/~me", "Ab" },
        { "poe", "Plain", { "Poe" }, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt },
    };
    // The title gets a second pair of braces, and &, {, }, %, _ and ~ are escaped. An author
    // containing " and " is braced whole. "Martin King, Jr." is written "King, Jr., Martin".
    EXPECT_EQ(write_bibtex(records),
        "@inproceedings{doe2020,\n"
        "  title = {{R\\&D \\{Tricks\\} 100\\%}},\n"
        "  author = {Jane Doe and {Barnes and Noble} and King, Jr., Martin},\n"
        "  year = {2020},\n"
        "  booktitle = {Proceedings of X},\n"
        "  doi = {10.1/x\\_y}\n"
        "}\n\n"
        "@misc{roe2021,\n"
        "  title = {{Preprint}},\n"
        "  howpublished = {arXiv},\n"
        "  url = {https://a.org/\\textasciitilde{}me},\n"
        "  abstract = {Ab}\n"
        "}\n\n"
        "@article{poe,\n"
        "  title = {{Plain}},\n"
        "  author = {Poe}\n"
        "}\n");
}

TEST(WriteBibtex, writes_a_crossref_as_the_file_said_when_its_parent_is_written_too)
{
    auto const parsed = parse_bibtex("@article{child, title={Turbulent Flow}, crossref={Parent}}\n"
                                     "@article{parent, title={Heat Transfer}, journal={J. Fluid Mech.}, year={1987}}\n");
    ASSERT_EQ(parsed.references.size(), 2u);
    std::vector<BibtexRecord> records;
    // These records carry the file's type and raw fields, so the titles come out as the file gave
    // them, without the extra braces of the test above.
    for (auto const& reference : parsed.references)
        records.push_back({ .citekey = reference.key, .title = reference.title, .type = reference.type,
            .fields = reference.fields });
    // The parent after the child, as BibTeX needs, whatever the order given.
    std::ranges::reverse(records);
    // The child carries its parent's journal and year. Its crossref is written, with the file's
    // spelling "Parent", only when the parent is in the same output.
    EXPECT_EQ(write_bibtex(records),
        "@article{child,\n  title = {Turbulent Flow},\n  crossref = {Parent},\n  journal = {J. Fluid Mech.},\n"
        "  year = {1987}\n}\n\n"
        "@article{parent,\n  title = {Heat Transfer},\n  journal = {J. Fluid Mech.},\n  year = {1987}\n}\n");
    // Alone, the child stands on the fields it took.
    EXPECT_EQ(write_bibtex({ records[1] }),
        "@article{child,\n  title = {Turbulent Flow},\n  journal = {J. Fluid Mech.},\n  year = {1987}\n}\n");
}
