#pragma once
// The user's highlights and notes on library papers: page, rectangles in page points, the quoted text, a note and a
// colour, kept in creation order and echoed as they were received.
#include "base/result.h"
#include "db/database.h"
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

struct Annotation {
    std::string annotation_id;
    std::string paper_id;
    std::int64_t page_no = 1;
    nlohmann::json rects; // A list of {l, t, r, b, coord_origin}, checked on the way in.
    std::string quoted_text;
    std::string note_text;
    std::string color;
    std::string created_at;
    std::string updated_at;
};

struct NewAnnotation {
    std::int64_t page_no = 1;
    nlohmann::json rects;
    std::string quoted_text;
    std::string note_text;
    std::string color;
};

struct AnnotationChanges {
    std::optional<std::string> note_text;
    std::optional<std::string> color;
};

class AnnotationStore {
public:
    explicit AnnotationStore(Database& database)
        : m_database(database)
    {
    }

    // Nullopt when the paper is unknown.
    Result<std::optional<std::vector<Annotation>>> for_paper(std::string_view paper_id);
    Result<std::optional<Annotation>> create(std::string_view paper_id, NewAnnotation const&);
    // Nullopt for an unknown id.
    Result<std::optional<Annotation>> update(std::string_view annotation_id, AnnotationChanges const&);
    // An unknown id is not an error.
    Result<void> remove(std::string_view annotation_id);
    // Quoted or note text containing `query` (case-insensitive for ASCII letters), optionally within some papers.
    Result<std::vector<Annotation>> search(
        std::string_view query, std::optional<std::vector<std::string>> const& paper_ids);

private:
    Result<bool> paper_exists(std::string_view paper_id);
    Result<std::optional<Annotation>> find(std::string_view annotation_id);

    Database& m_database;
};

}
