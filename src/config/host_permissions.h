#pragma once
// Which host plugin operations ("plugin:dialog|open") the renderer may call, for which window and page, and
// which URLs the opener accepts. The application's own commands are not governed here.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fenk {

enum class PageContext { Local, Remote }; // Local: a page served from the stored renderer assets.

struct PermissionGrant {
    PageContext context = PageContext::Local;
    std::vector<std::string> windows; // Glob patterns over window labels.
};

struct UrlScope {
    std::vector<std::string> allow; // Glob patterns; "*" matches any run of characters.
    std::vector<std::string> deny;
};

struct HostPermissionTable {
    std::map<std::string, std::vector<PermissionGrant>, std::less<>> allowed; // Keyed by the full operation name.
    UrlScope opener_scope;

    bool allows(std::string_view operation, std::string_view window_label, PageContext) const;
    bool opener_allows(std::string_view url) const;
};

// "*" matches any run of characters (also none), "?" any one character; everything else matches itself.
bool glob_match(std::string_view pattern, std::string_view text);

// "Command plugin:window|set_title not allowed by ACL"
std::string not_allowed_text(std::string_view operation);

}
