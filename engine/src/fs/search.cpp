#include "fs/search.h"
#include "fs/files.h"
#include "base/text.h"
#include <re2/re2.h>

namespace fenk::engine {

// Pattern programs beyond this are refused rather than built: a user pattern must not take the engine's memory.
static constexpr std::int64_t pattern_memory_limit = 16 << 20;

SearchPattern::SearchPattern(std::unique_ptr<re2::RE2> pattern, bool whole_word)
    : m_pattern(std::move(pattern))
    , m_whole_word(whole_word)
{
}

SearchPattern::SearchPattern(SearchPattern&&) noexcept = default;
SearchPattern::~SearchPattern() = default;

Result<SearchPattern> SearchPattern::compile(SearchQuery const& query)
{
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingUTF8);
    options.set_case_sensitive(query.case_sensitive); // Off: Unicode simple case folding.
    options.set_literal(!query.use_regex);
    options.set_max_mem(pattern_memory_limit);
    options.set_log_errors(false);
    auto pattern = std::make_unique<re2::RE2>(query.text, options);
    if (!pattern->ok()) {
        // RE2 says "missing ): (ab"; the part before the pattern text reads best.
        auto cause = pattern->error();
        if (auto const colon = cause.find(": "); colon != std::string::npos)
            cause.resize(colon);
        return Error { "invalid regular expression: " + cause };
    }
    return SearchPattern(std::move(pattern), query.whole_word);
}

// A letter, digit or "_" (any script) next to a match breaks a whole word.
static bool is_word_character(std::string_view character)
{
    static re2::RE2 const word(R"(^[\pL\pN_])");
    return re2::RE2::PartialMatch(character, word);
}

static std::string_view character_before(std::string_view line, std::size_t offset)
{
    if (offset == 0)
        return {};
    std::size_t start = offset - 1;
    while (start > 0 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80)
        --start;
    return line.substr(start, offset - start);
}

static std::string_view character_at(std::string_view line, std::size_t offset)
{
    if (offset >= line.size())
        return {};
    return line.substr(offset, utf8_sequence_length(static_cast<unsigned char>(line[offset])));
}

void SearchPattern::find_in_line(std::string_view line, std::size_t number, std::vector<SearchMatch>& out, std::size_t limit) const
{
    std::size_t start = 0;
    std::string preview;
    while (out.size() < limit && start <= line.size()) {
        re2::StringPiece found;
        if (!m_pattern->Match(line, start, line.size(), re2::RE2::UNANCHORED, &found, 1))
            return;
        auto const begin = static_cast<std::size_t>(found.data() - line.data());
        auto const end = begin + found.size();
        auto const next = begin + std::max<std::size_t>(1, character_at(line, begin).size());
        if (found.empty()) { // Zero-length matches are skipped.
            start = next;
            continue;
        }
        if (m_whole_word
            && (is_word_character(character_before(line, begin)) || is_word_character(character_at(line, end)))) {
            start = next; // A later, overlapping candidate may still stand alone.
            continue;
        }
        if (preview.empty())
            preview = utf16_prefix(line, preview_limit);
        out.push_back({ number, utf16_length(line.substr(0, begin)), utf16_length(line.substr(0, end)), preview });
        start = end;
    }
}

bool SearchPattern::find_all(std::string_view content, std::vector<SearchMatch>& out, std::size_t limit) const
{
    std::size_t number = 1;
    while (out.size() < limit) {
        auto const newline = content.find('\n');
        auto line = content.substr(0, newline);
        if (newline != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        find_in_line(line, number, out, limit);
        if (out.size() >= limit)
            return true;
        if (newline == std::string_view::npos)
            return false;
        content.remove_prefix(newline + 1);
        ++number;
    }
    return true;
}

static void collect_files(std::vector<TreeNode> const& nodes, std::vector<TreeNode const*>& files)
{
    for (auto const& node : nodes) {
        if (node.is_folder)
            collect_files(node.children, files);
        else if (node.editable)
            files.push_back(&node);
    }
}

nlohmann::json search_project(std::vector<TreeNode> const& tree, SearchQuery const& query, std::size_t limit)
{
    nlohmann::json reply { { "files", nlohmann::json::array() }, { "total_matches", 0 }, { "truncated", false } };
    if (query.text.empty())
        return reply;
    auto pattern = SearchPattern::compile(query);
    if (!pattern) {
        reply["error"] = pattern.error().text;
        return reply;
    }

    std::vector<TreeNode const*> files;
    collect_files(tree, files);
    std::size_t total = 0;
    bool truncated = false;
    for (auto const* file : files) {
        auto content = read_text_file(file->location);
        if (!content || content->size() > editable_limit)
            continue; // Unreadable, grown past the limit, or not UTF-8 text: skipped, as the tree promised.
        // One more than fits tells a full result from a cut one.
        std::vector<SearchMatch> matches;
        pattern->find_all(*content, matches, limit - total + 1);
        if (matches.size() > limit - total) {
            matches.pop_back();
            truncated = true;
        }
        if (!matches.empty()) {
            auto list = nlohmann::json::array();
            for (auto const& match : matches) {
                list.push_back({ { "line", match.line }, { "column", match.column }, { "end_column", match.end_column },
                    { "preview", match.preview } });
            }
            reply["files"].push_back({ { "path", file->path }, { "matches", std::move(list) } });
            total += matches.size();
        }
        if (truncated)
            break;
    }
    reply["total_matches"] = total;
    reply["truncated"] = truncated;
    return reply;
}

}
