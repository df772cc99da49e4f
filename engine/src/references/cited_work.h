#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fenk::engine {

// One entry of a library paper's reference list, as the online catalogue described the work it cites.
struct CitedWork {
    std::string citing_paper_id;
    std::optional<std::string> openalex_id; // Short form "W…".
    std::optional<std::string> doi; // Normalised.
    std::optional<std::string> title;
    int position = 0; // From 1, in the citing paper's reference list.
    std::vector<std::string> authors;
    std::optional<int> year;
    std::optional<std::string> venue;
    std::optional<std::int64_t> cited_by_count;
};

}
