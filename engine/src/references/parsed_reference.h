#pragma once
// One reference as read from a BibTeX or RIS file, its LaTeX already decoded to plain UTF-8.
#include <optional>
#include <string>
#include <vector>

namespace fenk::engine {

struct ParsedReference {
    std::string key; // The BibTeX entry's own key; empty for RIS.
    std::string title;
    std::vector<std::string> authors; // "Given Family", in order.
    std::optional<int> year;
    std::optional<std::string> venue;
    std::optional<std::string> doi; // As written; the store normalises it.
    std::optional<std::string> abstract;
    std::optional<std::string> url;
};

// What a parser read: the references, and a sentence for each entry it had to skip ("line 12: …").
struct ParsedFile {
    std::vector<ParsedReference> references;
    std::vector<std::string> skipped;
};

}
