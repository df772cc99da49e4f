#include "manuscripts/bibliography_file.h"
#include <algorithm>
#include <cctype>

namespace fenk::engine {

namespace {

std::string with_crlf_line_ends(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Where the item opened by the delimiter at `open` ends (one past its closing delimiter), counting braces; an
// item in parentheses ends at the ")" outside braces.
std::size_t item_end(std::string_view content, std::size_t open)
{
    char const closing = content[open] == '(' ? ')' : '}';
    int depth = 0;
    for (std::size_t at = open + 1; at < content.size(); ++at) {
        char const c = content[at];
        if (c == '{')
            ++depth;
        else if (c == '}' && depth > 0)
            --depth;
        else if (c == closing && depth == 0)
            return at + 1;
    }
    return content.size();
}

}

bool written_by_fenk(std::string_view content)
{
    return trimmed(content.substr(0, content.find('\n'))) == bibliography_header;
}

std::vector<BibChunk> split_bibliography(std::string_view content)
{
    std::vector<BibChunk> chunks;
    std::size_t free_start = 0;
    std::size_t at = 0;
    while ((at = content.find('@', at)) != std::string_view::npos) {
        auto cursor = at + 1;
        while (cursor < content.size() && is_blank(content[cursor]))
            ++cursor;
        auto const type_start = cursor;
        while (cursor < content.size()
            && (std::isalnum(static_cast<unsigned char>(content[cursor])) || content[cursor] == '_'
                || content[cursor] == '-'))
            ++cursor;
        auto const type = lower(content.substr(type_start, cursor - type_start));
        while (cursor < content.size() && is_blank(content[cursor]))
            ++cursor;
        if (type.empty() || cursor >= content.size() || (content[cursor] != '{' && content[cursor] != '(')) {
            ++at; // An "@" in free text, such as an e-mail address.
            continue;
        }
        if (at > free_start)
            chunks.push_back({ std::string(content.substr(free_start, at - free_start)), {}, false });
        auto const end = item_end(content, cursor);
        BibChunk chunk { std::string(content.substr(at, end - at)), {}, false };
        if (type != "string" && type != "preamble" && type != "comment") {
            auto const body = content.substr(cursor + 1, end - cursor - 1);
            auto const comma = body.find_first_of(",}\n");
            chunk.key = std::string(trimmed(body.substr(0, comma)));
            chunk.is_entry = true;
        }
        chunks.push_back(std::move(chunk));
        at = free_start = end;
    }
    if (free_start < content.size())
        chunks.push_back({ std::string(content.substr(free_start)), {}, false });
    return chunks;
}

ComposedBibliography compose_bibliography(std::vector<std::pair<std::string, std::string>> const& generated,
    std::string_view existing, std::set<std::string> const& generated_before)
{
    std::vector<BibChunk> kept;
    std::set<std::string> user_keys;
    for (auto& chunk : split_bibliography(existing)) {
        if (chunk.is_entry && generated_before.contains(chunk.key))
            continue;
        if (!chunk.is_entry && generated_before.contains(std::string(trimmed(chunk.text))))
            continue; // A @preamble written with the generated entries.
        if (!chunk.is_entry) {
            // Free text loses only the header line this engine wrote, and blank lines around it.
            std::string text;
            std::size_t from = 0;
            while (from < chunk.text.size()) {
                auto end = chunk.text.find('\n', from);
                end = end == std::string::npos ? chunk.text.size() : end + 1;
                auto const line = std::string_view(chunk.text).substr(from, end - from);
                if (trimmed(line) != bibliography_header)
                    text += line;
                from = end;
            }
            if (trimmed(text).empty())
                continue;
            chunk.text = std::move(text);
            user_keys.insert(std::string(trimmed(chunk.text)));
        } else {
            user_keys.insert(chunk.key);
        }
        kept.push_back(std::move(chunk));
    }

    ComposedBibliography composed;
    composed.content = std::string(bibliography_header) + "\n";
    for (auto const& [key, entry] : generated) {
        if (user_keys.contains(key))
            continue;
        composed.content += "\n" + std::string(trimmed(entry)) + "\n";
        composed.generated_keys.insert(key);
        composed.entries += key.starts_with('@') ? 0 : 1;
    }
    for (auto const& chunk : kept) {
        composed.content += "\n" + std::string(trimmed(chunk.text)) + "\n";
        composed.entries += chunk.is_entry ? 1 : 0;
    }
    // A file written with CRLF line ends (on Windows, by a reference manager) keeps them, every line alike.
    auto const first_end = existing.find('\n');
    if (first_end != std::string_view::npos && first_end > 0 && existing[first_end - 1] == '\r')
        composed.content = with_crlf_line_ends(composed.content);
    return composed;
}

}
