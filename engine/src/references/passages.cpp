/*
 * Cuts a page's text into passages in two passes. The first splits it at blank lines into
 * paragraphs, collapses each one's white space and cuts any paragraph over the limit with
 * cut_point. The second joins the pieces in order, flushing what it has gathered once that reaches
 * 40 bytes or the next piece would push it past the limit.
 */
#include "references/passages.h"
#include "references/latex_text.h"

namespace fenk::engine {

namespace {

std::string collapsed(std::string_view text)
{
    std::string out;
    append_collapsed(out, text);
    return out;
}

// Where to cut a text longer than `limit`: after the last sentence end within it, else the last blank, else at
// `limit` itself (moved back to a UTF-8 character boundary).
std::size_t cut_point(std::string_view text, std::size_t limit)
{
    // The text is longer than `limit` here, so text[limit] is in range; the search goes back only
    // to half the limit, so with limit 200 it tries cuts at 200 down to 101.
    for (auto at = limit; at > limit / 2; --at)
        if ((text[at - 1] == '.' || text[at - 1] == '?' || text[at - 1] == '!') && text[at] == ' ')
            return at;
    if (auto const blank = text.rfind(' ', limit); blank != std::string_view::npos && blank > 0)
        return blank;
    auto at = limit;
    // Backs up over continuation bytes (10xxxxxx) so a multi-byte character moves whole into the
    // next piece; if only continuation bytes lie before, it cuts at limit.
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at > 0 ? at : limit;
}

}

std::vector<std::string> split_passages(std::string_view page_text, std::size_t limit)
{
    std::vector<std::string> paragraphs;
    std::size_t at = 0;
    while (at < page_text.size()) {
        // A blank line: a line break, blanks, and another line break.
        auto end = at;
        // end stops on the first break of a blank line, and `at = end + 1` resumes right after it.
        while (end < page_text.size()) {
            if (page_text[end] == '\n') {
                auto next = end + 1;
                while (next < page_text.size()
                    && (page_text[next] == ' ' || page_text[next] == '\t' || page_text[next] == '\r'))
                    ++next;
                if (next < page_text.size() && page_text[next] == '\n')
                    break;
            }
            ++end;
        }
        auto paragraph = collapsed(page_text.substr(at, end - at));
        while (paragraph.size() > limit) {
            auto const cut = cut_point(paragraph, limit);
            paragraphs.push_back(paragraph.substr(0, cut));
            auto rest = paragraph.find_first_not_of(' ', cut);
            paragraph = rest == std::string::npos ? std::string() : paragraph.substr(rest);
        }
        if (!paragraph.empty())
            paragraphs.push_back(std::move(paragraph));
        at = end + 1;
    }
    std::vector<std::string> passages;
    std::string pending;
    for (auto& paragraph : paragraphs) {
        if (!pending.empty() && pending.size() + 1 + paragraph.size() <= limit) {
            pending += ' ' + paragraph;
        } else {
            if (!pending.empty())
                passages.push_back(std::move(pending));
            pending = std::move(paragraph);
        }
        // A piece of 40 bytes or more is flushed at once, so only a short one waits to take the
        // next: "Title" (5 bytes) waits and goes out joined with the paragraph after it.
        if (pending.size() >= 40) {
            passages.push_back(std::move(pending));
            // Cleared because a moved-from string need not be empty, and the join test above
            // relies on it.
            pending.clear();
        }
    }
    if (!pending.empty())
        passages.push_back(std::move(pending));
    return passages;
}

}
