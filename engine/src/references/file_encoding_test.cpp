#include "references/file_encoding.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace fenk::engine;

namespace {

std::string fixture(std::string const& name)
{
    std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "tests" / "fixtures"
            / name,
        std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}

TEST(FileEncoding, reads_each_encoding_its_bytes_show_and_never_guesses_into_mojibake)
{
    // Made with iconv from UTF-8 text, as an editor set to GBK or Windows-1251 writes it.
    auto const gbk = decoded_file_text(fixture("gbk.bib"));
    ASSERT_TRUE(gbk);
    EXPECT_NE(gbk->find("author = {凯撒 and 王小明}"), std::string::npos) << *gbk;
    EXPECT_NE(gbk->find("基于深度学习的图像识别研究"), std::string::npos);
    auto const cyrillic = decoded_file_text(fixture("windows-1251.bib"));
    ASSERT_TRUE(cyrillic);
    EXPECT_NE(cyrillic->find("Набор и вёрстка в системе LaTeX"), std::string::npos) << *cyrillic;

    struct Case {
        std::string bytes;
        std::optional<std::string> text;
    };
    Case const cases[] = {
        { "M\xFCller \x96 caf\xE9, Stra\xDF" "e", "Müller – café, Straße" }, // Windows-1252 / Latin-1
        { "informa\xE7\xF5" "es, \x93quoted\x94", "informações, “quoted”" }, // two letters side by side
        { "\xCA\xD6\xBB\xFA\xB5\xE7\xC4\xD4", "手机电脑" }, // GBK without the file naming it
        { "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x90\xA2\x8A\x45", "こんにちは世界" }, // Shift_JIS
        { "\xC7\xD1\xB1\xB9\xBE\xEE \xC0\xDA\xB7\xE1 \xB0\xCB\xBB\xF6 \xBD\xC3\xBD\xBA\xC5\xDB\xC0\xC7 \xBC\xB3\xB0\xE8",
            "한국어 자료 검색 시스템의 설계" }, // EUC-KR, enough Hangul to be sure
        { "% Encoding: GBK\n@misc{k, author={\xBF\xAD\xC8\xF6}}", "% Encoding: GBK\n@misc{k, author={凯撒}}" },
        // Two characters that are Chinese in GBK and Korean in EUC-KR alike: refused, not guessed.
        { "@misc{k, author={\xBF\xAD\xC8\xF6}}", std::nullopt },
        // A file naming an encoding its bytes are not in.
        { "% Encoding: UTF-8\ncaf\xE9", std::nullopt },
        { std::string("\xFF\xFE@\0a\0", 6), std::nullopt }, // UTF-16
        { "already UTF-8: Gödel", "already UTF-8: Gödel" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(decoded_file_text(c.bytes), c.text) << c.bytes;
}

TEST(FileEncoding, refusal_names_the_file)
{
    EXPECT_TRUE(undecodable_file_message("refs.bib").starts_with("“refs.bib” is not text in UTF-8"));
    EXPECT_TRUE(undecodable_file_message("").starts_with("This file is not text in UTF-8"));
}
