/*
 * Checks decide_navigation case by case against a table whose opener scope allows web, mail and
 * phone addresses but denies one host.
 */
#include "host/navigation.h"
#include <gtest/gtest.h>

using namespace fenk;

TEST(Navigation, keeps_the_app_in_the_view_and_sends_asked_web_addresses_to_the_browser)
{
    HostPermissionTable table;
    table.opener_scope.allow = { "mailto:*", "tel:*", "http://*", "https://*" };
    table.opener_scope.deny = { "https://denied.example/*" };

    using enum NavigationOutcome;
    struct Case {
        Navigation navigation;
        NavigationOutcome expected;
    };
    // Each case lists the URI, then whether it asks for a new window and whether the user asked;
    // omitted flags are false.
    Case const cases[] = {
        { { "fenk-app://localhost/index.html" }, Load },
        { { "fenk-app://localhost" }, Load },
        { { "about:blank" }, Load },
        { { "about:srcdoc" }, Load },
        { { "blob:fenk-app://localhost/5e1b" }, Load },
        { { "fenk-app://localhost/index.html", true, true }, Block }, // one window only
        { { "fenk-app://localhost.example/" }, Block },
        { { "blob:https://example.org/5e1b" }, Block },
        { { "https://example.org/paper", false, true }, OpenInBrowser },
        { { "http://example.org/", false, true }, OpenInBrowser },
        { { "mailto:someone@example.org", false, true }, OpenInBrowser },
        { { "tel:+100", false, true }, OpenInBrowser },
        { { "https://example.org/", true, false }, OpenInBrowser }, // a new window counts as asked
        { { "https://example.org/", false, false }, Block }, // a redirect or a script, not the user
        { { "https://denied.example/x", false, true }, Ignore },
        { { "file:///etc/passwd", false, true }, Block },
        { { "javascript:alert(1)", true, true }, Block },
        { { "ftp://example.org/", false, true }, Block },
    };
    for (auto const& c : cases)
        EXPECT_EQ(decide_navigation(c.navigation, table), c.expected) << c.navigation.uri;
}

TEST(Navigation, an_empty_opener_scope_opens_nothing)
{
    // A default table allows no address, so a user's web link is ignored rather than opened.
    EXPECT_EQ(
        decide_navigation({ "https://example.org/", false, true }, HostPermissionTable {}), NavigationOutcome::Ignore);
}
