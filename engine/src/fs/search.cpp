#include "fs/search.h"
#include "base/beneath.h"
#include "base/text.h"
#include "fs/files.h"
#include <algorithm>
#include <atomic>
#include <re2/re2.h>
#include <thread>

namespace fenk::engine {

// Pattern programs beyond this are refused rather than built: a user pattern must not take the engine's memory.
static constexpr std::int64_t pattern_memory_limit = 16 << 20;

SearchPattern::SearchPattern(std::unique_ptr<re2::RE2> pattern, bool whole_word, bool lines_only)
    : m_pattern(std::move(pattern))
    , m_whole_word(whole_word)
    , m_lines_only(lines_only)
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
    // "^", "$", "\A" and "\z" mean the line's ends; elsewhere a line's matches are matches of the whole text.
    bool const anchored = query.use_regex
        && (query.text.find_first_of("^$") != std::string::npos || query.text.find("\\A") != std::string::npos
            || query.text.find("\\z") != std::string::npos);
    return SearchPattern(std::move(pattern), query.whole_word, anchored);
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

void SearchPattern::find_in_line(
    std::string_view line, std::size_t number, std::vector<SearchMatch>& out, std::size_t limit) const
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
    std::size_t line_start = 0;
    while (out.size() < limit) {
        if (!m_lines_only) {
            // One pass over the rest of the text finds the first line that can hold a match: the lines before it
            // hold none, so a file with few matches costs one search, not one per line.
            re2::StringPiece found;
            if (!m_pattern->Match(content, line_start, content.size(), re2::RE2::UNANCHORED, &found, 1))
                return false;
            auto const skipped
                = content.substr(line_start, static_cast<std::size_t>(found.data() - content.data()) - line_start);
            if (auto const last = skipped.rfind('\n'); last != std::string_view::npos) {
                number += static_cast<std::size_t>(std::count(skipped.begin(), skipped.end(), '\n'));
                line_start += last + 1;
            }
        }
        auto const newline = content.find('\n', line_start);
        auto line = content.substr(
            line_start, newline == std::string_view::npos ? std::string_view::npos : newline - line_start);
        if (newline != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        find_in_line(line, number, out, limit);
        if (out.size() >= limit)
            return true;
        if (newline == std::string_view::npos)
            return false;
        line_start = newline + 1;
        ++number;
    }
    return true;
}

nlohmann::json search_project(
    std::filesystem::path const& root, std::vector<TreeNode> const& tree, SearchQuery const& query, std::size_t limit)
{
    nlohmann::json reply { { "files", nlohmann::json::array() }, { "total_matches", 0 }, { "truncated", false } };
    if (query.text.empty())
        return reply;
    auto pattern = SearchPattern::compile(query);
    if (!pattern) {
        reply["error"] = pattern.error().text;
        return reply;
    }

    auto const files = editable_files(tree);
    if (files.empty())
        return reply;
    auto const anchor = open_anchor(root, "cannot search the project");
    if (!anchor) {
        reply["error"] = anchor.error().text;
        return reply;
    }
    // One more than fits tells a full result from a cut one.
    std::vector<std::vector<SearchMatch>> found(files.size());
    std::atomic<std::size_t> next_file = 0;
    std::atomic<std::size_t> counted = 0;
    // A file's own path below the root, unless the tree reached it through a link.
    auto const root_text = root.native();
    auto relative_location = [&](TreeNode const& file) {
        bool const direct = file.location.size() == root_text.size() + 1 + file.path.size()
            && file.location.starts_with(root_text) && file.location.ends_with(file.path);
        return direct ? std::filesystem::path(file.path) : std::filesystem::path(file.location).lexically_relative(root);
    };
    auto search_files = [&](SearchPattern const& own_pattern) {
        // Files are taken in tree order, so once the files taken hold more than the limit, no later file can count.
        while (counted.load() <= limit) {
            auto const index = next_file.fetch_add(1);
            if (index >= files.size())
                return;
            auto content = read_text_file_beneath(anchor->get(), relative_location(*files[index]));
            if (!content || content->size() > editable_limit)
                continue; // Unreadable, grown past the limit, or not UTF-8 text: skipped, as the tree promised.
            own_pattern.find_all(*content, found[index], limit + 1);
            counted += found[index].size();
        }
    };
    {
        // Each thread has its own pattern: one shared RE2 would make the threads queue for its cache.
        auto const threads
            = std::min<std::size_t>(files.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < threads; ++i) {
            helpers.emplace_back([&] {
                if (auto own = SearchPattern::compile(query))
                    search_files(*own);
            });
        }
        search_files(*pattern);
    }

    std::size_t total = 0;
    bool truncated = false;
    for (std::size_t index = 0; index < files.size() && !truncated; ++index) {
        auto& matches = found[index];
        if (matches.size() > limit - total) {
            matches.resize(limit - total);
            truncated = true;
        }
        if (matches.empty())
            continue;
        auto list = nlohmann::json::array();
        for (auto const& match : matches) {
            list.push_back({ { "line", match.line }, { "column", match.column }, { "end_column", match.end_column },
                { "preview", match.preview } });
        }
        reply["files"].push_back({ { "path", files[index]->path }, { "matches", std::move(list) } });
        total += matches.size();
    }
    reply["total_matches"] = total;
    reply["truncated"] = truncated;
    return reply;
}

}
