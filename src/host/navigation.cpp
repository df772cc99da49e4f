/*
 * Decides, for each URI the web view would open, whether it loads there, goes to the system
 * browser, is quietly ignored or is blocked.
 */
#include "host/navigation.h"
#include "host/app_page.h"

namespace fenk {

namespace {

bool stays_in_app(std::string_view uri)
{
    return is_app_page(uri) || uri == "about:blank" || uri == "about:srcdoc"
        || uri.starts_with("blob:fenk-app://localhost/");
}

bool is_external_web_address(std::string_view uri)
{
    return uri.starts_with("http://") || uri.starts_with("https://") || uri.starts_with("mailto:")
        || uri.starts_with("tel:");
}

}

NavigationOutcome decide_navigation(Navigation const& navigation, HostPermissionTable const& permissions)
{
    if (!navigation.new_window && stays_in_app(navigation.uri))
        return NavigationOutcome::Load;
    // Only http, https, mailto and tel addresses go on, and only from a new window or a user's
    // request; then the opener's scope decides.
    if (!is_external_web_address(navigation.uri) || !(navigation.new_window || navigation.asked_by_user))
        return NavigationOutcome::Block;
    return permissions.opener_allows(navigation.uri) ? NavigationOutcome::OpenInBrowser : NavigationOutcome::Ignore;
}

}
