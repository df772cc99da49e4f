#include "references/file_encoding.h"
#include "base/text.h"
#include <algorithm>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <vector>

namespace fenk::engine {

namespace {

// The bytes read as `encoding` by iconv, nullopt where a byte sequence is not in that encoding.
std::optional<std::string> converted(std::string_view bytes, char const* encoding)
{
    auto const cd = iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out(bytes.size() * 2 + 16, '\0');
    auto* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    std::size_t done = 0;
    bool failed = false;
    while (in_left > 0) {
        auto* to = out.data() + done;
        std::size_t out_left = out.size() - done;
        auto const result = iconv(cd, &in, &in_left, &to, &out_left);
        done = out.size() - out_left;
        if (result != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        failed = true; // EILSEQ, or EINVAL: a character cut off at the end.
        break;
    }
    iconv_close(cd);
    if (failed)
        return std::nullopt;
    out.resize(done);
    return out;
}

// The five bytes Windows-1252 leaves undefined, and NUL, never occur in its text.
constexpr char32_t windows_1252[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
    0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };

std::optional<char32_t> windows_1252_character(unsigned char c)
{
    if (c == 0)
        return std::nullopt;
    if (c < 0x80 || c >= 0xA0)
        return c;
    if (!windows_1252[c - 0x80])
        return std::nullopt;
    return windows_1252[c - 0x80];
}

std::optional<std::string> windows_1252_text(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char c : bytes) {
        auto const character = windows_1252_character(c);
        if (!character)
            return std::nullopt;
        append_utf8(text, *character);
    }
    return text;
}

bool latin_letter(char32_t c)
{
    return (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) || c == 0x0160 || c == 0x0161 || c == 0x0152
        || c == 0x0153 || c == 0x017D || c == 0x017E || c == 0x0178 || c == 0x0192;
}

// The runs of bytes above ASCII, as (start, length).
std::vector<std::pair<std::size_t, std::size_t>> high_runs(std::string_view bytes)
{
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        auto const start = at;
        while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) >= 0x80)
            ++at;
        runs.emplace_back(start, at - start);
    }
    return runs;
}

// Latin-1 and Windows-1252 text sets an accented letter or a quotation mark among plain letters: a run of three such
// bytes, or two that are not both letters ("Ã©"), is almost never in it, while whole words of them are what
// Cyrillic and East Asian encodings write.
bool looks_latin(std::string_view bytes)
{
    auto const runs = high_runs(bytes);
    std::size_t odd = 0;
    for (auto const& [start, length] : runs) {
        auto const first = windows_1252_character(static_cast<unsigned char>(bytes[start]));
        auto const second = length == 2 ? windows_1252_character(static_cast<unsigned char>(bytes[start + 1])) : first;
        if (length >= 3 || (length == 2 && !(first && second && latin_letter(*first) && latin_letter(*second))))
            ++odd;
    }
    return odd * 10 <= runs.size();
}

bool cyrillic_letter(char32_t c) { return (c >= 0x0400 && c <= 0x045F) || c == 0x0490 || c == 0x0491; }
bool cyrillic_upper(char32_t c) { return (c >= 0x0400 && c <= 0x042F) || c == 0x0490; }

// Russian, Ukrainian or Bulgarian text: words of Cyrillic letters cased as words are (all lower, all upper or a
// capital first), among no more than the punctuation that goes with them. Other text read as Windows-1251 gives
// words that mix cases, Latin letters and signs.
bool plausible_cyrillic(std::string_view text)
{
    static constexpr char32_t punctuation[] = { 0xA0, 0xAB, 0xBB, 0x2013, 0x2014, 0x201C, 0x201D, 0x201E, 0x2018,
        0x2019, 0x2026, 0x2116, 0x2022, 0xA9, 0xB0, 0xA7 };
    std::size_t words = 0;
    std::size_t well_cased = 0;
    std::size_t non_ascii = 0;
    std::size_t stray = 0;
    std::u32string word;
    auto const end_word = [&] {
        bool const cyrillic = std::ranges::any_of(word, cyrillic_letter);
        if (cyrillic) {
            ++words;
            bool const mixed_script = std::ranges::any_of(word, [](char32_t c) { return c < 0x80; });
            auto const uppers = std::ranges::count_if(word, cyrillic_upper);
            bool const cased = uppers == 0 || uppers == static_cast<std::ptrdiff_t>(word.size())
                || (uppers == 1 && cyrillic_upper(word.front()));
            if (!mixed_script && cased)
                ++well_cased;
        }
        word.clear();
    };
    for (std::size_t at = 0; at < text.size();) {
        auto const c = next_code_point(text, at);
        bool const ascii_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c >= 0x80) {
            ++non_ascii;
            if (!cyrillic_letter(c) && std::ranges::find(punctuation, c) == std::end(punctuation))
                ++stray;
        }
        if (cyrillic_letter(c) || ascii_letter)
            word += c;
        else
            end_word();
    }
    end_word();
    return words > 0 && well_cased * 10 >= words * 9 && stray * 20 <= non_ascii;
}

struct EastAsian {
    std::size_t non_ascii = 0;
    std::size_t ideographs = 0; // And CJK punctuation and full-width forms.
    std::size_t hangul = 0;
    std::size_t kana = 0;
    std::size_t half_width_kana = 0;
};

EastAsian east_asian_counts(std::string_view text)
{
    EastAsian counts;
    for (std::size_t at = 0; at < text.size();) {
        auto const c = next_code_point(text, at);
        if (c < 0x80)
            continue;
        ++counts.non_ascii;
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF5E))
            ++counts.ideographs;
        else if (c >= 0xAC00 && c <= 0xD7A3)
            ++counts.hangul;
        else if (c >= 0x3040 && c <= 0x30FF)
            ++counts.kana;
        else if (c >= 0xFF61 && c <= 0xFF9F)
            ++counts.half_width_kana;
    }
    return counts;
}

// Two-byte characters whose bytes both lie in A1–FE, as GB2312's and EUC-KR's do, and those whose lead byte is one
// of EUC-KR's Hangul rows (B0–C8).
std::pair<std::size_t, std::size_t> double_byte_rows(std::string_view bytes, std::size_t& pairs)
{
    std::size_t in_gb2312 = 0;
    std::size_t in_hangul_rows = 0;
    for (std::size_t at = 0; at + 1 < bytes.size(); ++at) {
        auto const lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x81)
            continue;
        auto const trail = static_cast<unsigned char>(bytes[at + 1]);
        ++pairs;
        if (lead >= 0xA1 && lead <= 0xFE && trail >= 0xA1 && trail <= 0xFE) {
            ++in_gb2312;
            if (lead >= 0xB0 && lead <= 0xC8)
                ++in_hangul_rows;
        }
        ++at;
    }
    return { in_gb2312, in_hangul_rows };
}

// A Chinese text of this many characters all in EUC-KR's Hangul rows is too unlikely to weigh against Korean.
constexpr std::size_t hangul_beyond_doubt = 12;

std::optional<std::string> guessed_text(std::string_view bytes)
{
    if (looks_latin(bytes))
        return windows_1252_text(bytes);
    if (auto text = converted(bytes, "CP1251"); text && plausible_cyrillic(*text))
        return text;
    if (auto text = converted(bytes, "CP932")) {
        auto const counts = east_asian_counts(*text);
        if (counts.kana * 7 >= counts.non_ascii && counts.half_width_kana * 20 <= counts.non_ascii)
            return text;
    }
    std::optional<std::string> korean;
    if (auto text = converted(bytes, "EUC-KR")) {
        auto const counts = east_asian_counts(*text);
        if (counts.hangul * 20 >= counts.non_ascii * 19)
            korean = std::move(text);
    }
    std::optional<std::string> chinese;
    if (auto text = converted(bytes, "GB18030")) {
        auto const counts = east_asian_counts(*text);
        std::size_t pairs = 0;
        auto const [in_gb2312, in_hangul_rows] = double_byte_rows(bytes, pairs);
        bool const all_in_hangul_rows = in_hangul_rows == pairs;
        if (counts.ideographs * 10 >= counts.non_ascii * 9 && in_gb2312 * 10 >= pairs * 9) {
            if (!korean || !all_in_hangul_rows)
                chinese = std::move(text);
            else if (pairs >= hangul_beyond_doubt)
                return korean;
            else
                return std::nullopt; // Chinese or Korean: too little text to tell.
        }
    }
    if (chinese || korean)
        return chinese ? chinese : korean;
    // Shift_JIS with few kana or none (names and a title in kanji): its lead bytes are neither GB2312's nor EUC-KR's,
    // and read as Shift_JIS the text is Japanese throughout, without the half-width kana other text gives.
    if (auto text = converted(bytes, "CP932")) {
        auto const counts = east_asian_counts(*text);
        if ((counts.ideographs + counts.kana) * 10 >= counts.non_ascii * 9 && counts.half_width_kana * 20 <= counts.non_ascii)
            return text;
    }
    return std::nullopt;
}

// The encoding a file names in its first lines, as iconv calls it; "" when it names none it knows.
std::string named_encoding(std::string_view bytes)
{
    auto head = std::string(bytes.substr(0, 4096));
    std::ranges::transform(head, head.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    auto const value_after = [&](std::size_t at) {
        while (at < head.size() && (head[at] == ' ' || head[at] == '=' || head[at] == ':' || head[at] == '\t'))
            ++at;
        auto end = at;
        while (end < head.size()
            && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' || head[end] == '_'))
            ++end;
        return head.substr(at, end - at);
    };
    std::string name;
    for (auto const* marker : { "% encoding:", "coding:", "!tex encoding", "\\usepackage[" }) {
        if (auto const at = head.find(marker); at != std::string::npos) {
            name = value_after(at + std::string_view(marker).size());
            break;
        }
    }
    static constexpr std::pair<std::string_view, char const*> known[] = { { "gbk", "GB18030" },
        { "gb2312", "GB18030" }, { "gb18030", "GB18030" }, { "cp936", "GB18030" }, { "euc-cn", "GB18030" },
        { "big5", "BIG5" }, { "shift_jis", "CP932" }, { "shift-jis", "CP932" }, { "sjis", "CP932" },
        { "cp932", "CP932" }, { "windows-31j", "CP932" }, { "euc-jp", "EUC-JP" }, { "euc-kr", "CP949" },
        { "cp949", "CP949" }, { "windows-1251", "CP1251" }, { "cp1251", "CP1251" }, { "koi8-r", "KOI8-R" },
        { "iso-8859-5", "ISO-8859-5" }, { "iso-8859-2", "ISO-8859-2" }, { "cp1250", "CP1250" },
        { "windows-1250", "CP1250" }, { "iso-8859-1", "CP1252" }, { "latin1", "CP1252" }, { "cp1252", "CP1252" },
        { "windows-1252", "CP1252" }, { "ansinew", "CP1252" }, { "iso8859_1", "CP1252" },
        { "iso-8859-15", "ISO-8859-15" }, { "ms932", "CP932" }, { "ms936", "GB18030" }, { "x-windows-949", "CP949" }, { "utf-8", "UTF-8" }, { "utf8", "UTF-8" } };
    auto const found = std::ranges::find(known, std::string_view(name), &std::pair<std::string_view, char const*>::first);
    return found == std::end(known) ? std::string() : std::string(found->second);
}


// A byte that is not UTF-8, where an editor would show it.
struct StrayByte {
    std::size_t offset = 0;
    std::size_t line = 1;
    std::size_t column = 1; // In characters.
};

struct Utf8Reading {
    std::size_t characters = 0; // Of more than one byte: what tells UTF-8 from a one-byte encoding.
    std::vector<StrayByte> strays;
};

// The file read as UTF-8, up to its first `most` bytes that are not.
Utf8Reading read_utf8(std::string_view bytes, std::size_t most = std::string_view::npos)
{
    Utf8Reading reading;
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t at = 0; at < bytes.size() && reading.strays.size() < most;) {
        auto const start = at;
        auto const c = next_code_point(bytes, at);
        if (c == 0xFFFD && bytes.substr(start, 3) != "\xEF\xBF\xBD")
            reading.strays.push_back({ start, line, column });
        else if (at - start > 1)
            ++reading.characters;
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return reading;
}

// UTF-8 but for a few bytes, each a character of Windows-1252: a list pasted together from files in both, which the
// UTF-8 outweighs. A file in a one-byte encoding whose accented letters happen to pair as UTF-8 has more of its own.
bool mostly_utf8(std::string_view bytes, Utf8Reading const& reading)
{
    return reading.characters > 0 && reading.strays.size() <= reading.characters
        && std::ranges::all_of(reading.strays, [&](StrayByte const& stray) {
               return windows_1252_character(static_cast<unsigned char>(bytes[stray.offset])).has_value();
           });
}

std::string hex_byte(unsigned char byte)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    return { digits[byte >> 4], digits[byte & 0xF] };
}

}

std::optional<std::string> decoded_file_text(std::string_view bytes)
{
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    if (bytes.find('\0') != std::string_view::npos)
        return std::nullopt; // UTF-16 or a binary file.
    auto const named = named_encoding(bytes);
    if (!named.empty() && named != "UTF-8") {
        if (named == "CP1252")
            return windows_1252_text(bytes);
        return converted(bytes, named.c_str()); // A file that is not what it says it is: refused, not guessed.
    }
    if (auto const reading = read_utf8(bytes); mostly_utf8(bytes, reading)) {
        std::string text;
        text.reserve(bytes.size() + reading.strays.size());
        std::size_t from = 0;
        for (auto const& stray : reading.strays) {
            text.append(bytes.substr(from, stray.offset - from));
            append_utf8(text, *windows_1252_character(static_cast<unsigned char>(bytes[stray.offset])));
            from = stray.offset + 1;
        }
        text.append(bytes.substr(from));
        return text;
    }
    if (!named.empty())
        return std::nullopt;
    return guessed_text(bytes);
}

std::vector<std::string> stray_byte_notes(std::string_view bytes)
{
    if (is_valid_utf8(bytes) || bytes.find('\0') != std::string_view::npos)
        return {};
    if (auto const named = named_encoding(bytes); !named.empty() && named != "UTF-8")
        return {};
    auto const reading = read_utf8(bytes);
    if (!mostly_utf8(bytes, reading))
        return {};
    std::vector<std::string> notes;
    for (auto const& stray : reading.strays) {
        auto const byte = static_cast<unsigned char>(bytes[stray.offset]);
        std::string character;
        append_utf8(character, *windows_1252_character(byte));
        notes.push_back("line " + std::to_string(stray.line) + ", column " + std::to_string(stray.column) + ": the byte "
            + hex_byte(byte) + " is not UTF-8; it was read as “" + character + "”, as Windows-1252 writes it");
    }
    return notes;
}

std::string undecodable_file_message(std::string_view name, std::string_view bytes)
{
    // Where an editor that reads it as UTF-8 shows the first character it cannot: the user may only have to mend that.
    std::string where;
    if (auto const reading = read_utf8(bytes, 1); !reading.strays.empty())
        where = " (line " + std::to_string(reading.strays.front().line) + ", column "
            + std::to_string(reading.strays.front().column) + " is the first character that is not)";
    return (name.empty() ? std::string("This file") : "“" + std::string(name) + "”") + " is not text in UTF-8" + where
        + ", nor in an encoding its first line names or its bytes show (Latin-1, Windows-1252, Windows-1251, GBK, "
          "Shift_JIS, EUC-KR). Open it in the encoding it was written in and save it as UTF-8, or name that encoding "
          "in its first line (“% Encoding: GBK”), and import it again";
}

}
