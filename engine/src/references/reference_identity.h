#pragma once
// What makes two references the same paper, and the keys and formats the library derives from a reference.
#include "references/parsed_reference.h"
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

// Lower case, without a resolver prefix ("https://doi.org/", "http://dx.doi.org/", "doi:"); nullopt unless it
// then reads "10.<digits>/<something>".
std::optional<std::string> normalise_doi(std::string_view);

// The first DOI in running text ("10.\d{4,9}/…" up to a blank), trailing punctuation trimmed.
std::optional<std::string> find_doi_in_text(std::string_view);

// Lower case, every run of characters other than letters and digits made one blank, trimmed.
std::string normalised_title(std::string_view);

// A title that two works rarely share: at least three words besides the short ones that join them ("of", "the",
// "to"). "Sleep patterns of the wombat" is one; a journal's recurring headings ("Editorial", "Book reviews", "Letter
// to the editor", "From the president") are not. Takes a `normalised_title`.
bool distinctive_title(std::string_view normalised);

// Letters of Latin scripts without their accents, lower case ("Müller" → "muller", "Łukasz" → "lukasz");
// characters with no ASCII letter are dropped.
std::string ascii_letters(std::string_view);

// A name given as family and given name, as its script writes it: "Given Family", but Chinese, Japanese and Korean
// names family name first and without a blank ("山田, 太郎" is "山田太郎").
std::string name_in_written_order(std::string const& family, std::string const& given);

// The first author's family name as keys and duplicates compare it: the last word, ASCII letters, lower case;
// "anon" without one.
std::string first_author_family(std::vector<std::string> const& authors);

// The key a new paper asks for: family name of the first author + year + the first title word of at least 4 letters
// that is not a stop word; without a family name written in letters, that word + year ("dynamo2007"), and "anon" +
// year without either.
std::string citekey_base(std::vector<std::string> const& authors, std::optional<int> year, std::string_view title);
// The key a paper asks for when the key its file gave it is another paper's: that key + the title word, so that
// "smith2020" gives "smith2020graph", and the key alone where it ends with the word or the title has none.
std::string taken_key_base(std::string_view key, std::string_view title);
// The key with a suffix: 0 → "", 1 → "a", … 26 → "z", 27 → "aa".
std::string citekey_suffix(std::size_t attempt);
// [stored key, family + year, `citekey_base`], duplicates removed; without a family name, [stored key, title word
// + year].
std::vector<std::string> citekey_candidates(std::string const& stored, std::vector<std::string> const& authors,
    std::optional<int> year, std::string_view title);

// An address on a repository that gives everyone the full text (arXiv, PubMed Central, OpenReview, …), as a
// reference file's `url` may be; a publisher's page or a DOI link is not one.
bool open_access_location(std::string_view url);

enum class VenueType { Journal, Conference, Preprint };
VenueType classify_venue(std::string_view venue);

// "bibtex", "ris", or nullopt for text that holds neither, for the format "auto".
std::optional<std::string> sniff_reference_format(std::string_view);

}
