#include "references/file_encoding.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace fenk::engine;

namespace {

std::string fixture(std::string const& name)
{
    std::ifstream in(std::filesystem::path(FENK_SOURCE_DIR) / "engine" / "tests" / "fixtures" / name,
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
        // One-entry Shift_JIS files, with few kana or none: not UTF-8, GBK or EUC-KR text.
        { "@article{yamada2020, author={\x8E\x52\x93\x63, \x91\xBE\x98\x59}, title={\x90\x5B\x91\x77\x8A\x77"
          "\x8F\x4B\x82\xC9\x82\xE6\x82\xE9\x89\xE6\x91\x9C\x94\x46\x8E\xAF}, year=2020}",
            "@article{yamada2020, author={山田, 太郎}, title={深層学習による画像認識}, year=2020}" },
        { "@article{y, author={\x8E\x52\x93\x63}, journal={\x8F\xEE\x95\xF1\x8F\x88\x97\x9D\x8A\x77\x89\xEF"
          "\x98\x5F\x95\xB6\x8E\x8F}}",
            "@article{y, author={山田}, journal={情報処理学会論文誌}}" },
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

TEST(FileEncoding, reads_a_stray_byte_of_a_utf8_file_as_windows_1252_and_says_where)
{
    // A UTF-8 list into which one entry was pasted from a Latin-1 file.
    std::string const file = "@article{a, title={Caf\xC3\xA9 society}}\n@article{b,\n  author={Bront\xEB, Anne}}\n";
    EXPECT_EQ(decoded_file_text(file), "@article{a, title={Café society}}\n@article{b,\n  author={Brontë, Anne}}\n");
    EXPECT_EQ(stray_byte_notes(file),
        std::vector<std::string> { "line 3, column 16: the byte EB is not UTF-8; it was read as “ë”, as Windows-1252 "
                                   "writes it" });
    EXPECT_TRUE(stray_byte_notes("all UTF-8: Caf\xC3\xA9").empty());
}

TEST(FileEncoding, refusal_names_the_file_and_its_first_character_that_is_not_utf8)
{
    EXPECT_TRUE(undecodable_file_message("refs.bib", "x").starts_with("“refs.bib” is not text in UTF-8"));
    EXPECT_EQ(undecodable_file_message("", "@misc{k,\n  author={\xBF\xAD\xC8\xF6}}"),
        "This file is not text in UTF-8 (line 2, column 11 is the first character that is not), nor in an encoding "
        "its first line names or its bytes show (Latin-1, Windows-1252, Windows-1251, GBK, Shift_JIS, EUC-KR). Open "
        "it in the encoding it was written in and save it as UTF-8, or name that encoding in its first line "
        "(“% Encoding: GBK”), and import it again");
}
