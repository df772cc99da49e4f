#include "agent/unified_diff.h"
#include <algorithm>
#include <cstdint>
#include <vector>

namespace fenk::engine {

namespace {

constexpr std::size_t context_lines = 3;
// Above this many cells the changed middle is shown as removed and added whole rather than matched line by line.
constexpr std::size_t table_limit = 4'000'000;

struct Line {
    std::string_view text; // Without its line feed.
    bool ends_file_without_newline = false;
};

std::vector<Line> split_lines(std::string_view text)
{
    std::vector<Line> lines;
    while (!text.empty()) {
        auto const end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back({ text, true });
            break;
        }
        lines.push_back({ text.substr(0, end), false });
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool same(Line const& a, Line const& b)
{
    return a.text == b.text && a.ends_file_without_newline == b.ends_file_without_newline;
}

enum class Op { Equal, Remove, Add };

struct Step {
    Op op;
    std::size_t before; // Index in the old lines (Equal, Remove).
    std::size_t after; // Index in the new lines (Equal, Add).
};

// The steps that turn old[from_a, to_a) into new[from_b, to_b): longest common subsequence by table.
void match_middle(std::vector<Line> const& a, std::vector<Line> const& b, std::size_t from_a, std::size_t to_a,
    std::size_t from_b, std::size_t to_b, std::vector<Step>& steps)
{
    std::size_t const n = to_a - from_a, m = to_b - from_b;
    if (n == 0 || m == 0 || n * m > table_limit) {
        for (std::size_t i = from_a; i < to_a; ++i)
            steps.push_back({ Op::Remove, i, from_b });
        for (std::size_t j = from_b; j < to_b; ++j)
            steps.push_back({ Op::Add, to_a, j });
        return;
    }
    // length[i][j]: the common subsequence of old[i..] and new[j..].
    std::vector<std::uint32_t> length((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return length[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            at(i, j) = same(a[from_a + i], b[from_b + j]) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && same(a[from_a + i], b[from_b + j])) {
            steps.push_back({ Op::Equal, from_a + i, from_b + j });
            ++i, ++j;
        } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
            steps.push_back({ Op::Remove, from_a + i, from_b + j }); // Removals first, as diff shows them.
            ++i;
        } else {
            steps.push_back({ Op::Add, from_a + i, from_b + j });
            ++j;
        }
    }
}

void append_line(std::string& out, char mark, Line const& line)
{
    out += mark;
    out += line.text;
    out += '\n';
    if (line.ends_file_without_newline)
        out += "\\ No newline at end of file\n";
}

// At most `lines` lines and `characters` characters of `text`, ending at a line end.
std::string whole_lines(std::string const& text, std::size_t lines, std::size_t characters)
{
    std::size_t end = 0;
    for (std::size_t count = 0; count < lines;) {
        auto const next = text.find('\n', end);
        if (next == std::string::npos || next + 1 > characters)
            break;
        end = next + 1;
        ++count;
    }
    return text.substr(0, end);
}

std::string range(std::size_t start, std::size_t count)
{
    // A range of no lines names the line before it.
    auto const first = count == 0 ? start : start + 1;
    return std::to_string(first) + (count == 1 ? "" : "," + std::to_string(count));
}

}

UnifiedDiff unified_diff(
    std::string_view path, std::string_view before, std::string_view after, bool created, DiffLimits limits)
{
    auto const a = split_lines(before);
    auto const b = split_lines(after);
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && same(a[prefix], b[prefix]))
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix
        && same(a[a.size() - 1 - suffix], b[b.size() - 1 - suffix]))
        ++suffix;

    std::vector<Step> steps;
    for (std::size_t i = 0; i < prefix; ++i)
        steps.push_back({ Op::Equal, i, i });
    match_middle(a, b, prefix, a.size() - suffix, prefix, b.size() - suffix, steps);
    for (std::size_t k = suffix; k > 0; --k)
        steps.push_back({ Op::Equal, a.size() - k, b.size() - k });

    UnifiedDiff diff;
    diff.unified = (created ? std::string("--- /dev/null\n") : "--- a/" + std::string(path) + "\n") + "+++ b/"
        + std::string(path) + "\n";
    std::size_t shown_lines = 0;
    for (std::size_t s = 0; s < steps.size();) {
        if (steps[s].op == Op::Equal) {
            ++s;
            continue;
        }
        // A hunk: from the context before this change to the context after the last change closer than two contexts.
        std::size_t const start = s >= context_lines ? s - context_lines : 0;
        std::size_t end = s;
        std::size_t equal_run = 0;
        for (std::size_t k = s; k < steps.size(); ++k) {
            if (steps[k].op == Op::Equal) {
                if (++equal_run > 2 * context_lines)
                    break;
            } else {
                equal_run = 0;
                end = k + 1;
            }
        }
        end = std::min(steps.size(), end + context_lines);
        std::string body;
        std::size_t old_count = 0, new_count = 0, lines = 0;
        for (std::size_t k = start; k < end; ++k) {
            auto const& step = steps[k];
            ++lines;
            switch (step.op) {
            case Op::Equal:
                append_line(body, ' ', a[step.before]);
                ++old_count, ++new_count;
                break;
            case Op::Remove:
                append_line(body, '-', a[step.before]);
                ++old_count;
                ++diff.removed_lines;
                break;
            case Op::Add:
                append_line(body, '+', b[step.after]);
                ++new_count;
                ++diff.added_lines;
                break;
            }
        }
        auto const old_start = steps[start].before;
        auto const new_start = steps[start].after;
        auto const header = "@@ -" + range(old_start, old_count) + " +" + range(new_start, new_count) + " @@\n";
        bool const fits = shown_lines + lines <= limits.lines
            && diff.unified.size() + header.size() + body.size() <= limits.characters;
        if (!diff.truncated && (fits || shown_lines == 0)) {
            diff.unified += header + (fits ? body : whole_lines(body, limits.lines, limits.characters));
            shown_lines += lines;
            diff.truncated = !fits;
        } else {
            diff.truncated = true;
        }
        s = end;
    }
    return diff;
}

}
