#include "translations/page_layout.h"
#include "translations/pdf_writer.h"
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

using namespace fenk::engine;

TEST(WinAnsi, keeps_what_helvetica_shows_and_marks_the_rest)
{
    struct Case {
        std::string_view utf8;
        std::string_view expected;
    };
    Case const cases[] = {
        { "plain (text) \\", "plain (text) \\" },
        { "caf\xC3\xA9", "caf\xE9" },
        { "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC", "\x93quoted\x94 \x80" },
        { "\xED\x95\x9C\xEA\xB8\x80 \xE6\x97\xA5", "?? ?" },
        { "tab\there\r\f", "tab here" },
        { "bad \xC3 byte", "bad ? byte" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(to_win_ansi(c.utf8), c.expected) << c.utf8;
    EXPECT_EQ(pdf_string("a(b)\\\xE9"), "(a\\(b\\)\\\\\\351)");
}

TEST(TranslatedPage, puts_the_language_first_and_wraps_every_word_onto_a_readable_pdf)
{
    std::string text = "A short line with caf\xC3\xA9 and \xED\x95\x9C.\n";
    for (int word = 0; word < 400; ++word)
        text += "word" + std::to_string(word) + " ";
    auto const pdf = write_pdf({ PdfPage { .width = 300,
        .height = 400,
        .content = translated_page_content("ko", text, 300, 400),
        .image = std::nullopt } });
    ASSERT_TRUE(pdf);

    poppler::byte_array bytes(pdf->begin(), pdf->end()); // Swapped into the document, which then owns the data.
    std::unique_ptr<poppler::document> document(poppler::document::load_from_data(&bytes));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pages(), 1);
    std::unique_ptr<poppler::page> page(document->create_page(0));
    EXPECT_EQ(page->page_rect().width(), 300);
    auto const utf8 = page->text().to_utf8();
    std::string const extracted(utf8.begin(), utf8.end());
    EXPECT_TRUE(extracted.starts_with("[ko]\nA short line with caf\xC3\xA9 and ?.")) << extracted;
    for (auto const* word : { "word0 ", "word199 ", "word399" })
        EXPECT_NE(extracted.find(word), std::string::npos) << word; // Shrunk to fit, not cut.
}
