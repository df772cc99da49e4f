/*
 * Works out a reference's identity: DOIs found in text and normalised to one lowercase "10.…/…"
 * form, titles reduced to comparable lowercase words, and citation keys built from the first
 * author's family name, the year and a title word. ascii_letters folds text to lowercase ASCII
 * letters, and both the family name and the title word pass through it, so keys hold only ASCII
 * letters and digits. citekey_base, taken_key_base and citekey_candidates share title_word and
 * first_author_family, so their keys agree. Venue classification, open-access URL checks and
 * BibTeX/RIS sniffing are separate keyword tests.
 */
#include "references/reference_identity.h"
#include "base/text.h"
#include "db/cjk_tokenizer.h"
#include "references/ris_parser.h"
#include <algorithm>
#include <array>

namespace fenk::engine {

namespace {

// Only A–Z change; UTF-8 bytes of 0x80 and above pass untouched, so lower() keeps multibyte text
// intact.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string lower(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), lower_ascii);
    return out;
}

// clang-format off
// U+00C0 … U+017F as ASCII letters.
constexpr std::array<char const*, 192> latin_letters = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y",
    "a", "a", "a", "a", "a", "a", "c", "c", "c", "c", "c", "c", "c", "c", "d", "d",
    "d", "d", "e", "e", "e", "e", "e", "e", "e", "e", "e", "e", "g", "g", "g", "g",
    "g", "g", "g", "g", "h", "h", "h", "h", "i", "i", "i", "i", "i", "i", "i", "i",
    "i", "i", "ij", "ij", "j", "j", "k", "k", "k", "l", "l", "l", "l", "l", "l", "l",
    "l", "l", "l", "n", "n", "n", "n", "n", "n", "n", "n", "n", "o", "o", "o", "o",
    "o", "o", "oe", "oe", "r", "r", "r", "r", "r", "r", "s", "s", "s", "s", "s", "s",
    "s", "s", "t", "t", "t", "t", "t", "t", "u", "u", "u", "u", "u", "u", "u", "u",
    "u", "u", "u", "u", "w", "w", "y", "y", "y", "z", "z", "z", "z", "z", "z", "s",
};
// clang-format on

bool is_stop_word(std::string_view word)
{
    static constexpr std::string_view stop_words[] = { "about", "above", "after", "again", "against", "also", "among",
        "an", "and", "are", "been", "before", "being", "below", "between", "both", "does", "doing", "down", "during",
        "each", "even", "ever", "from", "further", "have", "having", "here", "into", "just", "more", "most", "much",
        "only", "other", "over", "same", "some", "such", "than", "that", "their", "them", "then", "there", "these",
        "they", "this", "those", "through", "toward", "towards", "under", "until", "upon", "using", "very", "were",
        "what", "when", "where", "which", "while", "will", "with", "within", "without", "would", "your" };
    return std::ranges::find(stop_words, word) != std::end(stop_words);
}

// Returns the title's first word of at least four letters that is not a stop word, as lowercase
// ASCII, or "" when none. Accented Latin letters fold through ascii_letters, while digits,
// punctuation and other scripts end a word. Example: "The Dynamo Store" drops "the" (too short)
// and returns "dynamo".
std::string title_word(std::string_view title)
{
    std::string word;
    // A word that fails is cleared here, so the next word starts empty.
    auto const take = [&]() {
        bool const fits = word.size() >= 4 && !is_stop_word(word);
        if (!fits)
            word.clear();
        return fits;
    };
    std::size_t at = 0;
    while (at < title.size()) {
        auto const start = at;
        auto const code = next_code_point(title, at);
        auto const letters = ascii_letters(title.substr(start, at - start));
        // Apostrophes are skipped rather than breaking the word, so "Don't" gives "dont".
        if (letters.empty() && code != 0x2019 && code != '\'') {
            if (take())
                return word;
            continue;
        }
        word += letters;
    }
    // The last word has no break after it, so it is tested here.
    return take() ? word : std::string();
}

}

// CJK names are written family first with no space, but only when the given name's first code
// point and the family name's last are both CJK; otherwise the order is "Given Family". An empty
// given name yields the family alone.
std::string name_in_written_order(std::string const& family, std::string const& given)
{
    if (given.empty())
        return family;
    std::size_t at = 0;
    auto const first = next_code_point(given, at);
    auto last = char32_t(0);
    // next_code_point only reads forward, so the whole family name is walked to reach its last
    // code point.
    for (std::size_t from = 0; from < family.size();)
        last = next_code_point(family, from);
    if (is_cjk(first) && is_cjk(last))
        return family + given;
    return given + " " + family;
}

// Names are held in written order, so the family name is the last space-separated word before any
// comma ("Jane Doe, Jr." gives "doe"). It is "anon" when there are no authors or the word has no
// Latin letters.
std::string first_author_family(std::vector<std::string> const& authors)
{
    if (authors.empty())
        return "anon";
    auto name = std::string_view(authors.front());
    if (auto const comma = name.find(','); comma != std::string_view::npos) // "Given Family, Jr."
        name = name.substr(0, comma);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    auto const blank = name.rfind(' ');
    auto const family = ascii_letters(blank == std::string_view::npos ? name : name.substr(blank + 1));
    return family.empty() ? "anon" : family;
}

std::optional<std::string> normalise_doi(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return std::nullopt;
    // Cannot be npos here, since a non-blank character was found above.
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    auto doi = lower(text);
    // Only the first matching prefix is removed; full URLs come before the bare "doi.org/".
    for (std::string_view prefix :
        { "https://doi.org/", "http://doi.org/", "https://dx.doi.org/", "http://dx.doi.org/", "doi.org/", "doi:" })
        if (doi.starts_with(prefix)) {
            doi.erase(0, prefix.size());
            break;
        }
    // A publisher's own resolver ("http://doi.ieeecomputersociety.org/10.1109/…"): the DOI is the URL's path.
    if ((doi.starts_with("http://") || doi.starts_with("https://")) && doi.find("doi") < doi.find('/', 8)) {
        auto const path = doi.find('/', doi.find("//") + 2);
        if (path != std::string::npos && doi.compare(path + 1, 3, "10.") == 0)
            doi.erase(0, path + 1);
    }
    // Removes the space left by forms such as "doi: 10.1000/x".
    while (!doi.empty() && doi.front() == ' ')
        doi.erase(0, 1);
    auto const slash = doi.find('/');
    // A slash at 3 means an empty registrant ("10./x"); a slash at the end means an empty suffix.
    if (!doi.starts_with("10.") || slash == std::string::npos || slash == 3 || slash + 1 == doi.size())
        return std::nullopt;
    if (!std::all_of(doi.begin() + 3, doi.begin() + static_cast<std::ptrdiff_t>(slash),
            [](char c) { return is_digit(c) || c == '.'; }))
        return std::nullopt;
    // Whitespace inside means the text was more than a single DOI.
    if (std::ranges::any_of(doi, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }))
        return std::nullopt;
    return doi;
}

// Returns the first candidate that normalise_doi accepts. Example: "see doi:10.1000/xyz123."
// yields "10.1000/xyz123" after the final period is trimmed.
std::optional<std::string> find_doi_in_text(std::string_view text)
{
    for (auto at = text.find("10."); at != std::string_view::npos; at = text.find("10.", at + 1)) {
        // A letter or digit before "10." means the match sits inside a longer token, such as
        // "2010.5".
        if (at > 0 && (is_digit(text[at - 1]) || is_ascii_letter(text[at - 1])))
            continue;
        auto registrant = at + 3;
        while (registrant < text.size() && is_digit(text[registrant]))
            ++registrant;
        auto const digits = registrant - at - 3;
        // Here the registrant must be 4 to 9 digits with no dots, stricter than normalise_doi.
        if (digits < 4 || digits > 9 || registrant >= text.size() || text[registrant] != '/')
            continue;
        auto end = registrant + 1;
        // Bytes compare as unsigned, so UTF-8 bytes (above 0x7F) stay in the DOI; whitespace and
        // control bytes end it.
        while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ' && text[end] != '"' && text[end] != '<'
            && text[end] != '>')
            ++end;
        auto doi = text.substr(at, end - at);
        while (!doi.empty() && std::string_view(".,;:)]}'").find(doi.back()) != std::string_view::npos)
            doi.remove_suffix(1);
        if (auto normalised = normalise_doi(doi))
            return normalised;
    }
    return std::nullopt;
}

// ASCII letters and digits are lowercased, and non-ASCII code points are kept except U+FFFD,
// no-break space and U+2000–U+206F. Everything else separates words, and runs of separators
// collapse to one space. Example: "The  C++ Book—2nd Ed." gives "the c book 2nd ed".
std::string normalised_title(std::string_view title)
{
    std::string out;
    bool blank = false;
    std::size_t at = 0;
    while (at < title.size()) {
        auto const start = at;
        auto const code = next_code_point(title, at);
        bool const word_char = code >= 0x80
            ? code != 0xFFFD && code != 0xA0 && !(code >= 0x2000 && code <= 0x206F)
            : is_ascii_letter(static_cast<char>(code)) || is_digit(static_cast<char>(code));
        if (!word_char) {
            // Set only after output exists, so no space leads, and one pending at the end is never
            // written.
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += code < 0x80 ? std::string(1, lower_ascii(static_cast<char>(code)))
                           : std::string(title.substr(start, at - start));
    }
    return out;
}

// Expects normalised_title's single-space form. Example: "the art of computer programming" counts
// art, computer and programming, 3, so it is true; "" counts none.
bool distinctive_title(std::string_view normalised)
{
    static constexpr std::string_view joining[] = { "a", "an", "and", "as", "at", "by", "for", "from", "in", "is",
        "of", "on", "or", "the", "to", "with" };
    int words = 0;
    for (std::size_t at = 0; at < normalised.size();) {
        auto const end = std::min(normalised.find(' ', at), normalised.size());
        if (std::ranges::find(joining, normalised.substr(at, end - at)) == std::end(joining))
            ++words;
        at = end + 1;
    }
    return words >= 3;
}

bool open_access_location(std::string_view url)
{
    auto const scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return false;
    auto const rest = lower(url.substr(scheme + 3));
    auto host = std::string_view(rest).substr(0, rest.find('/'));
    auto const path = std::string_view(rest).substr(host.size());
    if (host.starts_with("www."))
        host.remove_prefix(4);
    static constexpr std::string_view repositories[] = { "arxiv.org", "export.arxiv.org", "biorxiv.org",
        "medrxiv.org", "europepmc.org", "openreview.net", "aclanthology.org", "proceedings.neurips.cc",
        "papers.nips.cc", "proceedings.mlr.press", "jmlr.org", "hal.science", "hal.archives-ouvertes.fr",
        "zenodo.org", "osf.io", "ceur-ws.org", "openaccess.thecvf.com", "pmc.ncbi.nlm.nih.gov" };
    if (std::ranges::find(repositories, host) != std::end(repositories))
        return true;
    // PubMed Central on the general NCBI host counts only under its /pmc/ path.
    return host == "ncbi.nlm.nih.gov" && path.starts_with("/pmc/");
}

// Table index is code − 0xC0, covering the 192 code points U+00C0–U+017F; code points outside that
// range and ASCII non-letters are dropped.
std::string ascii_letters(std::string_view text)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        auto const code = next_code_point(text, at);
        if (code < 0x80) {
            if (is_ascii_letter(static_cast<char>(code)))
                out += lower_ascii(static_cast<char>(code));
        } else if (code >= 0xC0 && code < 0x180) {
            out += latin_letters[code - 0xC0];
        }
    }
    return out;
}

// Example: authors {"Jane Doe"}, 2007, "Dynamo Store" gives "doe2007dynamo". With no year it gives
// "doedynamo", and with no author and no word it gives "anon2007".
std::string citekey_base(std::vector<std::string> const& authors, std::optional<int> year, std::string_view title)
{
    auto const family = first_author_family(authors);
    auto const year_text = year ? std::to_string(*year) : std::string();
    auto const word = title_word(title);
    // Without a name to write, the title's word leads: "dynamo2007" says more than "anon2007dynamo".
    if (family == "anon" && !word.empty())
        return word + year_text;
    return family + year_text + word;
}

std::string taken_key_base(std::string_view key, std::string_view title)
{
    auto const word = title_word(title);
    // Compares lowercased but returns the key in its own case; an empty word always matches, so
    // the key comes back unchanged.
    return lower(key).ends_with(word) ? std::string(key) : std::string(key) + word;
}

// Bijective base 26: 0 gives "", 1 "a", 26 "z", 27 "aa" (27 → 26 gives 'a' and 1; 1 → 0 gives
// 'a').
std::string citekey_suffix(std::size_t attempt)
{
    std::string suffix;
    while (attempt > 0) {
        --attempt;
        suffix.insert(suffix.begin(), static_cast<char>('a' + attempt % 26));
        attempt /= 26;
    }
    return suffix;
}

std::vector<std::string> citekey_candidates(
    std::string const& stored, std::vector<std::string> const& authors, std::optional<int> year, std::string_view title)
{
    auto const family = first_author_family(authors);
    auto const year_text = year ? std::to_string(*year) : std::string();
    auto const word = title_word(title);
    // Same anonymous rule as citekey_base, without the title word.
    auto const short_key = family == "anon" && !word.empty() ? word + year_text : family + year_text;
    std::vector<std::string> candidates { stored };
    // Stored key first, then the short key, then the full base; repeats are skipped and order
    // kept.
    for (auto const& key : { short_key, citekey_base(authors, year, title) })
        if (std::ranges::find(candidates, key) == candidates.end())
            candidates.push_back(key);
    return candidates;
}

VenueType classify_venue(std::string_view venue)
{
    auto const text = lower(venue);
    auto const holds = [&](std::initializer_list<std::string_view> words) {
        return std::ranges::any_of(words, [&](std::string_view word) { return text.find(word) != std::string::npos; });
    };
    // Preprint words are tested first, so a venue matching both lists is a preprint; anything
    // unmatched, including "", is a journal.
    if (holds({ "arxiv", "biorxiv", "medrxiv", "preprint", "ssrn" }))
        return VenueType::Preprint;
    if (holds({ "conf", "proceedings", "symposium", "workshop", "neurips", "nips", "icml", "iclr", "acl", "emnlp",
            "cvpr", "aaai" }))
        return VenueType::Conference;
    return VenueType::Journal;
}

std::optional<std::string> sniff_reference_format(std::string_view text)
{
    for (auto at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
        auto end = at + 1;
        while (end < text.size() && is_ascii_letter(text[end]))
            ++end;
        while (end < text.size() && (text[end] == ' ' || text[end] == '\t'))
            ++end;
        if (end > at + 1 && end < text.size() && (text[end] == '{' || text[end] == '('))
            return "bibtex";
    }
    if (ris_tag_style(text))
        return "ris";
    return std::nullopt;
}

}
