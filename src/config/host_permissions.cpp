/*
 * Implements the checks declared for the host permission table. Operation grants are decided by
 * glob_match over the window label, opener URLs by glob_match over the whole URL, and
 * not_allowed_text formats the refusal message.
 */
#include "config/host_permissions.h"
#include <algorithm>

namespace fenk {

bool glob_match(std::string_view pattern, std::string_view text)
{
    // Iterative matcher with one backtrack point: linear in practice, no recursion on hostile patterns.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            // On a mismatch after a star, the star absorbs one more text character and matching
            // restarts just after it. For "**a" against "bba", the second star is the backtrack
            // point and retries at t = 1 and then t = 2, where 'a' matches.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // With the text consumed, only trailing stars may remain, each matching nothing.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool HostPermissionTable::allows(std::string_view operation, std::string_view window_label, PageContext context) const
{
    auto const entry = allowed.find(operation);
    if (entry == allowed.end())
        return false;
    return std::any_of(entry->second.begin(), entry->second.end(), [&](PermissionGrant const& grant) {
        return grant.context == context
            && std::any_of(grant.windows.begin(), grant.windows.end(),
                [&](std::string const& pattern) { return glob_match(pattern, window_label); });
    });
}

bool HostPermissionTable::opener_allows(std::string_view url) const
{
    auto const matches = [&](std::string const& pattern) { return glob_match(pattern, url); };
    // A URL passes only when some allow pattern matches and no deny pattern does; an empty allow
    // list refuses everything.
    return std::any_of(opener_scope.allow.begin(), opener_scope.allow.end(), matches)
        && std::none_of(opener_scope.deny.begin(), opener_scope.deny.end(), matches);
}

std::string not_allowed_text(std::string_view operation)
{
    return "Command " + std::string(operation) + " not allowed by ACL";
}

}
