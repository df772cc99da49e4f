/*
 * Checks the LaTeX text helpers and the BibTeX reader against hand-written inputs, each expected
 * value traced from what the decoders and the parser give. The decoding tests are tables of cases
 * run in a loop, with the input streamed into the failure message so a broken case names itself.
 * The parser tests feed whole files to parse_bibtex and compare keys, decoded fields, raw fields
 * and the skipped-entry messages, including the exact line numbers. The last tests build files
 * from doubling @string macros and crossref fan-out to show that the size bounds hold and that the
 * reports name the right lines.
 */
#include "references/bibtex_parser.h"
#include "references/latex_text.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

namespace fenk::engine {
// GoogleTest looks this printer up by argument-dependent lookup, so it has to sit in the namespace
// of EntryField; it prints name and value only, so two fields differing only in month_macro print
// alike.
inline void PrintTo(EntryField const& field, std::ostream* out) { *out << field.name << " = {" << field.value << "}"; }
}

TEST(DecodeLatex, turns_accents_escapes_and_braces_into_plain_text)
{
    struct Case {
        std::string_view latex, expected;
    };
    Case const cases[] = {
        { R"({\"u}ber {\"{o}}l)", "über öl" },
        { R"(Erd\H{o}s and Poincar\'e and \c{C}elik and \v Sedl\'a\v{c}ek)",
            "Erdős and Poincaré and Çelik and Šedláček" },
        { R"(Stra{\ss}e, {\o}re, \AA{}ngstr\"om, \L{}\'od\'z)", "Straße, øre, Ångström, Łódź" },
        { R"(na\"{\i}ve, \^{\i}le, \u{g})", "naïve, île, ğ" },
        { R"({{Deep Learning}} for {NLP})", "Deep Learning for NLP" },
        { R"(R\&D at 50\% \$ \#1 a\_b \{x\})", "R&D at 50% $ #1 a_b {x}" },
        { R"(pages 1--2 --- \emph{really} \textbf{bold} $O(n^2)$)", "pages 1–2 — really bold O(n²)" },
        { "Line\r\n  broken\ttitle ", "Line broken title" },
        { R"(\textasciitilde{} \textbackslash{} \unknown{kept})", "~ \\ unknown kept" },
        { R"(trailing backslash \)", "trailing backslash" },
        { R"(\tubissue 11(4): $Re_{\theta}$)", "TUGboat 11(4): Reθ" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(decode_latex(c.latex), c.expected) << c.latex;
}

TEST(DecodeLatex, keeps_the_names_of_logos_and_drops_spacing_with_its_dimensions)
{
    struct Case {
        std::string_view latex, expected;
    };
    Case const cases[] = {
        { R"({\LuaTeX: Howling to the moon})", "LuaTeX: Howling to the moon" },
        { R"({\BibTeX{} reconsidered})", "BibTeX reconsidered" },
        { R"({\XeTeX})", "XeTeX" },
        { R"(\TeX\ and \LaTeX{} in \ConTeXt, {\MF} and \MP)", "TeX and LaTeX in ConTeXt, Metafont and MetaPost" },
        { R"(\TeX\ and {\LaTeXe}'s \eTeX)", "TeX and LaTeX2e's e-TeX" },
        // As TeX reads them, blanks only end a command's name.
        { R"(Die \TeX nische Kom\"odie, the \TeX book, {\PiCTeX: Macros for drawing \PiC tures})",
            "Die TeXnische Komödie, the TeXbook, PiCTeX: Macros for drawing PiCtures" },
        { R"({The XE{\slc M}{\TeX} project}, {The {\TeX} Live Guide, \nth{4} edition}, the \nth{22} and \nth{13})",
            "The XEmTeX project, The TeX Live Guide, 4th edition, the 22nd and 13th" },
        { R"(Sparse $\ell_1$ recovery in $T^3$, $10^{-6}$ and $x_{ij}$, $2^{2^{k}}$, 1\emdash 2)",
            "Sparse ℓ₁ recovery in T³, 10⁻⁶ and xᵢⱼ, 2^2^k, 1—2" },
        { R"(input\slash output\Dash{}and 1\dash 2, co\hyphen author)", "input/output—and 1–2, co-author" },
        { R"(DVIto\kern-.15em VDU, A\kern -.1667em\lower.5ex\hbox{B}\kern1.5 true pt C)", "DVItoVDU, ABC" },
        { R"(x\hspace*{2em}y\hskip 1em plus 2pt minus 1fil z\penalty-100 w)", "xyz w" },
        { R"(R\thinspace\&\thinspace D, 10\,000, a\quad b)", "R&D, 10000, a b" },
        { R"(\emph{Big} \textsc{data} \acro{TUG} \noopsort{a}Z \foreignlanguage{german}{Ja})", "Big data TUG Z Ja" },
        { R"(The \pkg{PLAIN} truth: \macro{buildrel}, \cs{halign})", "The PLAIN truth: \\buildrel, \\halign" },
        { R"(\textbraceleft x)", "{x" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(decode_latex(c.latex), c.expected) << c.latex;
}

TEST(ComposeAccents, makes_a_letter_and_its_combining_accent_the_letter_the_decoder_gives)
{
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    Case const cases[] = {
        { "Cafe\u0301 Society", "Café Society" },
        { "Mu\u0308ller and Dvor\u030Ca\u0301k", "Müller and Dvořák" },
        { "Franc\u0327ois", "François" },
        { "Na\u0131\u0308ve and \u0237\u0302", "Naïve and ĵ" }, // TeX's dotless i and j under an accent.
        { "\u0131 alone", "\u0131 alone" },
        { "\u0301e", "\u0301e" }, // A mark with no letter before it stays.
        { "x\u0301 q\u0308", "x\u0301 q\u0308" }, // No such accented letter: the mark stays after its letter.
        { "Café", "Café" },
    };
    for (auto const& c : cases) {
        // Composing the expected text again must change nothing, so compose_accents is idempotent
        // on text that is already composed.
        EXPECT_EQ(compose_accents(c.text), c.expected) << c.text;
        EXPECT_EQ(compose_accents(c.expected), c.expected) << c.expected;
    }
}

TEST(EscapeBibtex, gives_back_the_text_through_the_decoder)
{
    // A URL must survive escape_bibtex and decode_verbatim byte for byte, with "~", "_", "%" and
    // "#" kept literal.
    EXPECT_EQ(decode_verbatim(escape_bibtex("https://a.org/~me/x_y%20#top")), "https://a.org/~me/x_y%20#top");
    // Verbatim decoding drops the outer braces and the backslash before "_", but leaves "~" as it
    // is.
    EXPECT_EQ(decode_verbatim("{https://a.org/~me/x\\_y}"), "https://a.org/~me/x_y");
    // Every special character and unbalanced braces must come back through decode_latex unchanged
    // after escaping.
    for (std::string_view text :
        { "R&D 50% $5 #1 a_b {x} ~ ^ \\ back", "pre--post -- ``quoted''", "Ünïcödé stays", "open { only", "} x {" })
        EXPECT_EQ(decode_latex(escape_bibtex(text)), text);
}

TEST(SplitBibtexNames, orders_names_as_their_script_writes_them_and_keeps_braced_names_whole)
{
    struct Case {
        std::string_view field;
        std::vector<std::string> expected;
    };
    Case const cases[] = {
        { "Smith, John and Jane Doe", { "John Smith", "Jane Doe" } },
        { "{Barnes and Noble} and M{\\\"u}ller, J{\\\"o}rg", { "Barnes and Noble", "Jörg Müller" } },
        { "King, Jr., Martin Luther AND others", { "Martin Luther King, Jr." } },
        { "{World Health Organization}", { "World Health Organization" } },
        { "山田, 太郎 and 王, 小明 and 김, 철수", { "山田太郎", "王小明", "김철수" } }, // Family name first, as written.
        { "  ", {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(split_bibtex_names(c.field), c.expected) << c.field;
}

TEST(ParseBibtex, reads_macros_concatenation_months_and_value_forms)
{
    // The byte-order mark is stripped, "@STRING(" closes at ")", the @comment's braced text
    // (nested @article included) is skipped, and the "@" in the e-mail address is not followed by
    // "{" or "(", so it is ignored.
    auto const file = parse_bibtex("\xEF\xBB\xBF@string{ jml = \"Journal of\" }\r\n"
                                   "@STRING(ml = {Machine Learning})\r\n"
                                   "@preamble{ \"\\newcommand{\\noop}[1]{}\" }\r\n"
                                   "@comment{ not an entry @article{x, title={no}} }\r\n"
                                   "Free text between entries is ignored, even an email@example.org.\r\n"
                                   "@Article{ key1 ,\r\n"
                                   "  title = \"A {\\\"u}ber {Title} with {\"}quotes{\"} inside\",\r\n"
                                   "  author = {Doe, Jane and Roe, Richard},\r\n"
                                   "  journal = jml # \" \" # ml,\r\n"
                                   "  month = jan, year = 2019,\r\n"
                                   "  doi = {10.1000/XYZ},\r\n"
                                   "}\r\n"
                                   "@misc(key2, title = {Preprint}, eprinttype = {arXiv}, date = {2021-03-04})\r\n");
    // The streamed message is evaluated only when the check fails, that is when skipped has an
    // entry to print.
    EXPECT_TRUE(file.skipped.empty()) << file.skipped.front();
    ASSERT_EQ(file.references.size(), 2u);
    auto const& article = file.references[0];
    EXPECT_EQ(article.key, "key1");
    // Inside the quoted title the "\"" characters sit in braces at depth 1, so they do not close
    // the value.
    EXPECT_EQ(article.title, "A über Title with \"quotes\" inside");
    EXPECT_EQ(article.authors, (std::vector<std::string> { "Jane Doe", "Richard Roe" }));
    // jml # " " # ml concatenates to "Journal of" + " " + "Machine Learning".
    EXPECT_EQ(article.venue, "Journal of Machine Learning");
    EXPECT_EQ(article.year, 2019);
    EXPECT_EQ(article.doi, "10.1000/XYZ");
    // key2 has none of the venue fields, so eprinttype "arXiv" supplies the venue; year_of takes
    // the first run of exactly four digits in "2021-03-04".
    EXPECT_EQ(file.references[1].venue, "arXiv");
    EXPECT_EQ(file.references[1].year, 2021);
}

TEST(ParseBibtex, fills_a_crossref_entry_from_its_proceedings)
{
    auto const file
        = parse_bibtex("@inproceedings{part, title={Chapter}, author={A. Author}, crossref={proc}}\n"
                       "@proceedings{proc, title={Proceedings of {ICML}}, year={2020}, publisher={PMLR}}\n");
    // The proceedings is a work too, so both entries are references.
    ASSERT_EQ(file.references.size(), 2u);
    EXPECT_EQ(file.references[0].title, "Chapter");
    // An inproceedings from a proceedings takes the parent's title as booktitle; booktitle comes
    // before publisher in the venue order, so "PMLR" is not the venue.
    EXPECT_EQ(file.references[0].venue, "Proceedings of ICML");
    EXPECT_EQ(file.references[0].year, 2020);
}

TEST(ParseBibtex, skips_broken_entries_and_reports_them_by_line)
{
    struct Case {
        std::string_view text;
        std::vector<std::string> keys;
        std::vector<std::string> skipped;
    };
    Case const cases[] = {
        { "@article{a, title={Open brace}\n@article{b, title={Fine}}\n", { "b" },
            { "line 1: a comma is missing between fields" } },
        { "@article{a, title={Never {closed}\n@article{b, title={Fine}}\n", { "b" },
            { "line 1: a value's braces are not closed" } },
        { "@article{a, title={x} year={1}}\n@article{b, title={Fine}}", { "b" },
            { "line 1: a comma is missing between fields" } },
        { "@article{a, title = }\n\n@article{b, title={Fine},}", { "b" },
            { "line 1: unexpected \"}\" where a value should be" } },
        { "@article{title = {x}}\n@book{b,}", { "b" }, { "line 1: the entry has no key" } },
        { "@string{broken}\n@article{b, title={Fine}}", { "b" }, { "line 1: a @string has no name or \"=\"" } },
        { "@article{a, title=\"unclosed}\n@article{b, title={Fine}}", { "b" },
            { "line 1: a quoted value is not closed" } },
        { "@article{a, title={x}", {}, { "line 1: the entry is not closed" } },
        { "", {}, {} },
        { "@", {}, {} },
    };
    for (auto const& c : cases) {
        auto const file = parse_bibtex(c.text);
        std::vector<std::string> keys;
        for (auto const& reference : file.references)
            keys.push_back(reference.key);
        EXPECT_EQ(keys, c.keys) << c.text;
        EXPECT_EQ(file.skipped, c.skipped) << c.text;
    }
}

TEST(ParseBibtex, reads_deeply_nested_and_unbalanced_input_without_recursion)
{
    // braced() tracks depth with a counter, so 100000 levels need no recursion; the decoded title
    // keeps only "x".
    std::string deep = "@article{deep, title={" + std::string(100000, '{') + "x" + std::string(100000, '}') + "}}";
    auto const file = parse_bibtex(deep);
    ASSERT_EQ(file.references.size(), 1u);
    EXPECT_EQ(file.references[0].title, "x");

    std::string broken;
    // Each value's braced() stops at the next line's "@a{", and resynchronise resumes there, so
    // each line is scanned a bounded number of times and all 20000 are reported.
    for (int index = 0; index < 20000; ++index)
        broken += "@a{k,t={\n";
    EXPECT_EQ(parse_bibtex(broken).skipped.size(), 20000u);
}

namespace {

std::vector<std::string> keys_of(ParsedFile const& file)
{
    std::vector<std::string> keys;
    for (auto const& reference : file.references)
        keys.push_back(reference.key);
    return keys;
}

}

TEST(ParseBibtex, keeps_each_entry_type_and_every_field_as_written)
{
    auto const file = parse_bibtex("@string{pub = {Addison-Wesley}}\n"
                                   "@Book{knuth84, author = {Knuth, Donald E.}, title = {The {\\TeX}book},\n"
                                   "  publisher = pub # { Professional}, year = 1984, volume = {A}, series = {Computers "
                                   "and Typesetting}, isbn = {0-201-13447-0}, month = jan, note = {x},\n"
                                   "  title = {ignored repeat}}\n");
    ASSERT_EQ(file.references.size(), 1u);
    auto const& book = file.references[0];
    EXPECT_EQ(book.type, "book");
    EXPECT_EQ(book.title, "The TeXbook");
    // Fields keep their raw text (the title keeps "{\\TeX}"), names in lower case; month = jan
    // expands to "January" and is marked as a month macro.
    EXPECT_EQ(book.fields,
        (std::vector<EntryField> { { "author", "Knuth, Donald E." }, { "title", "The {\\TeX}book" },
            { "publisher", "Addison-Wesley Professional" }, { "year", "1984" }, { "volume", "A" },
            { "series", "Computers and Typesetting" }, { "isbn", "0-201-13447-0" }, { "month", "January", true },
            { "note", "x" } }));
}

TEST(ParseBibtex, reads_the_edges_real_files_have)
{
    struct Case {
        std::string_view name, text;
        std::vector<std::string> keys;
        std::vector<std::string> skipped;
    };
    Case const cases[] = {
        { "a line starting with @ inside a value", "@article{a, abstract = {Mail us at\n@home or\n@ the desk},\n"
            "title={A}}\n@article{b, title={B}}", { "a", "b" }, {} },
        { "a backslash before a closing brace", "@misc{a, file = {C:\\}, title = {A}}\n@misc{b, title={B}}",
            { "a", "b" }, {} },
        { "@set and @xdata are not works", "@set{s, entryset = {a,b}}\n@xdata{x, publisher = {P}}\n"
            "@book{a, title = {A}, xdata = {x}}", { "a" },
            { "line 1: a @set only groups other entries; it is not a work",
                "line 2: an @xdata entry only holds fields for other entries; it is not a work" } },
    };
    for (auto const& c : cases) {
        auto const file = parse_bibtex(c.text);
        EXPECT_EQ(keys_of(file), c.keys) << c.name;
        EXPECT_EQ(file.skipped, c.skipped) << c.name;
    }
    auto const xdata = parse_bibtex(cases[2].text);
    ASSERT_EQ(xdata.references.size(), 1u);
    // The xdata field itself is erased once its fields are copied in.
    EXPECT_EQ(xdata.references[0].fields, (std::vector<EntryField> { { "title", "A" }, { "publisher", "P" } }));
    EXPECT_EQ(parse_bibtex(cases[1].text).references[0].fields[0], (EntryField { "file", "C:\\" }));
}

TEST(ParseBibtex, keeps_each_preamble_and_reads_ids_as_other_keys)
{
    // The first preamble is cmd # "{\\noopsort}[1]{} " # "\\def\\x{y}" joined; the blank one fails
    // the trim check and is not kept.
    auto const file = parse_bibtex("@string{cmd = \"\\newcommand\"}\n"
                                   "@preamble{ cmd # \"{\\noopsort}[1]{} \" # \"\\def\\x{y}\" }\n"
                                   "@PREAMBLE( {\\input tugboat.def} )\n@preamble{ \"  \" }\n"
                                   "@preamble{ \"open\n@book{b, title = {B}, ids = {old1, Old2 }}\n");
    EXPECT_EQ(file.preambles,
        (std::vector<std::string> { "\\newcommand{\\noopsort}[1]{} \\def\\x{y}", "\\input tugboat.def" }));
    // The fifth line's quoted value runs into "\n@book{", so quoted() gives up there and
    // resynchronise finds @book.
    EXPECT_EQ(file.skipped, (std::vector<std::string> { "line 5: a @preamble is not closed" }));
    ASSERT_EQ(file.references.size(), 1u);
    // ids become aliases with their case as written and are removed from the fields.
    EXPECT_EQ(file.references[0].aliases, (std::vector<std::string> { "old1", "Old2" }));
    EXPECT_EQ(file.references[0].fields, (std::vector<EntryField> { { "title", "B" } }));
}

TEST(ParseBibtex, follows_crossref_chains_and_stops_at_a_loop)
{
    auto const file = parse_bibtex("@inproceedings{paper, title={Paper}, crossref={proc}}\n"
                                   "@proceedings{proc, title={Proceedings}, crossref={series}}\n"
                                   "@book{series, title={Series}, publisher={Pub}, year={2001}}\n"
                                   "@misc{loop1, title={One}, crossref={loop2}}\n"
                                   "@misc{loop2, crossref={loop1}, year={1999}}\n");
    ASSERT_EQ(file.references.size(), 5u);
    // paper takes booktitle from proc's title; series' title would map to booktitle too but that
    // name is taken, so only publisher and year follow, in that order.
    EXPECT_EQ(file.references[0].fields,
        (std::vector<EntryField> { { "title", "Paper" }, { "crossref", "proc" }, { "booktitle", "Proceedings" },
            { "publisher", "Pub" }, { "year", "2001" } }));
    EXPECT_EQ(file.references[0].venue, "Proceedings");
    // loop1 reaches loop2, whose crossref returns to loop1, already seen, so the chain stops with
    // loop2's year.
    EXPECT_EQ(file.references[3].year, 1999);
    // misc from misc is not a part of a whole, so loop2 takes loop1's title under the name
    // "title".
    EXPECT_EQ(file.references[4].title, "One"); // Between two of a kind, a title is a field of the same name.
}

TEST(ParseBibtex, an_article_takes_only_fields_of_the_same_name_from_the_article_it_crossrefs)
{
    // As a reference manager exports two articles, one naming the other.
    auto const file = parse_bibtex("@Article{Antonia1988, Title = {Turbulent Flow}, Crossref = {Krishnamoorthy1987}}\n"
                                   "@Article{Krishnamoorthy1987, Title = {Heat Transfer}, Journal = {J. Fluid Mech.},"
                                   " Year = {1987}}\n");
    ASSERT_EQ(file.references.size(), 2u);
    // loop is not involved here: the child already has a title, so the parent's is skipped, and
    // only journal and year come in.
    EXPECT_EQ(file.references[0].fields,
        (std::vector<EntryField> { { "title", "Turbulent Flow" }, { "crossref", "Krishnamoorthy1987" },
            { "journal", "J. Fluid Mech." }, { "year", "1987" } }));
}

TEST(ParseBibtex, bounds_what_macros_expand_to_and_skips_the_entries_that_exceed_it)
{
    // 39 lines of doubling ask for 2^39 bytes.
    std::string text = "@string{a0 = \"xy\"}\n";
    for (int index = 1; index <= 39; ++index)
        text += "@string{a" + std::to_string(index) + " = a" + std::to_string(index - 1) + " # a"
            + std::to_string(index - 1) + "}\n";
    text += "@article{huge, title = a39}\n@article{big, title = a19}\n@article{fine, title = {Fine}}\n";
    auto const file = parse_bibtex(text);
    EXPECT_EQ(keys_of(file), (std::vector<std::string> { "big", "fine" }));
    ASSERT_EQ(file.skipped.size(), 21u);
    EXPECT_EQ(file.skipped[0], "line 21: a value is longer than 1 MiB once its @string macros are expanded");
    EXPECT_EQ(file.skipped[1], "line 22: @string a20 is longer than 1 MiB once expanded");
    EXPECT_EQ(file.skipped.back(), "line 41: @string a39 is longer than 1 MiB once expanded");

    std::string wide = "@article{wide";
    for (int index = 0; index < 5; ++index)
        wide += ", f" + std::to_string(index) + " = {" + std::string(1000000, 'x') + "}";
    // Each field is under 1 MiB, but the fifth brings the entry to 5,000,010 bytes, past 4 MiB.
    EXPECT_EQ(parse_bibtex(wide + "}\n@article{next, title={N}}").skipped,
        (std::vector<std::string> { "line 1: the entry is larger than 4 MiB" }));

    // Without a macro the text says nothing of macros.
    auto const nested = std::string(1000000, '{') + "x" + std::string(1000000, '}');
    // Neither value uses a macro, so the message leaves macros out; the nested one holds 1,999,999
    // bytes between its outer braces.
    for (auto const& value : { "{" + std::string(10000000, 'x') + "}", nested }) {
        auto const plain = parse_bibtex("@article{long, title = " + value + "}\n@article{next, title={N}}");
        EXPECT_EQ(plain.skipped, (std::vector<std::string> { "line 1: a value is longer than 1 MiB" }));
        EXPECT_EQ(keys_of(plain), (std::vector<std::string> { "next" }));
    }
}

TEST(ParseBibtex, counts_what_crossref_and_xdata_copy_against_the_entry_and_file_bounds)
{
    // A 512 KiB macro held six times by a parent, and 2000 children of it: copied into each child, 6 GiB.
    std::string text = "@string{a0 = \"xy\"}\n";
    for (int index = 1; index <= 18; ++index)
        text += "@string{a" + std::to_string(index) + " = a" + std::to_string(index - 1) + " # a"
            + std::to_string(index - 1) + "}\n";
    // a18 is 512 KiB, so the parent holds 3 MiB; big's own 1.5 MiB, four xdata fields and the
    // parent's title as booktitle pass 4 MiB.
    text += "@proceedings{parent, title = a18, note = a18, abstract = a18, series = a18, address = a18, "
            "publisher = a18}\n"
            "@xdata{shared, note = a18, abstract = a18, series = a18, address = a18}\n"
            "@inproceedings{big, title = a18, publisher = a18, annote = a18, crossref = {parent}, xdata = {shared}}\n";
    int const children = 2000;
    for (int index = 0; index < children; ++index)
        text += "@inproceedings{c" + std::to_string(index) + ", title = {Child}, crossref = {parent}}\n";
    // The input stays small; only the bounds keep the copied fields from reaching gigabytes.
    ASSERT_LT(text.size(), 128'000u);
    auto const file = parse_bibtex(text);

    std::size_t held = 0;
    for (auto const& reference : file.references)
        for (auto const& field : reference.fields)
            held += field.name.size() + field.value.size();
    EXPECT_LE(held, 128u << 20);
    ASSERT_GT(file.references.size(), 10u);
    EXPECT_EQ(file.references[0].key, "parent");
    EXPECT_EQ(file.references[1].key, "c0");
    // Each child takes title as booktitle, note, abstract, series, address and publisher, about 3
    // MiB, so the 128 MiB file bound stops after a few dozen.
    EXPECT_EQ(file.references[1].fields.size(), 8u) << "its own title and crossref, and the six the parent gives it";
    auto const accepted = static_cast<int>(file.references.size()) - 1;
    // Besides the xdata report and big, each child past the last accepted one is skipped.
    ASSERT_EQ(file.skipped.size(), static_cast<std::size_t>(2 + children - accepted));
    EXPECT_EQ(file.skipped[0], "line 21: an @xdata entry only holds fields for other entries; it is not a work");
    EXPECT_EQ(file.skipped[1],
        "line 22: the entry is larger than 4 MiB with the fields it takes from crossref or xdata");
    EXPECT_EQ(file.skipped[2],
        "line " + std::to_string(23 + accepted) + ": the file's values are larger than 128 MiB together once expanded");
}
