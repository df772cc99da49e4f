#include "host/fake/fake_host.h"
#include "menu/app_menu.h"
#include <gtest/gtest.h>

using namespace fenk;

namespace {

MenuItem const* find_item(MenuBar const& bar, std::string const& id)
{
    for (auto const& menu : bar)
        for (auto const& item : menu.items)
            if (item.id == id)
                return &item;
    return nullptr;
}

}

TEST(AppMenu, has_five_menus_with_the_command_ids_labels_and_accelerators)
{
    auto bar = build_app_menu();
    ASSERT_TRUE(bar);
    std::vector<std::string> labels;
    for (auto const& menu : *bar)
        labels.push_back(menu.label);
    EXPECT_EQ(labels, (std::vector<std::string> { "File", "Edit", "View", "Window", "Help" }));

    struct Case {
        std::string id;
        std::string label;
        std::optional<std::string> accelerator;
    };
    Case const cases[] = {
        { "cmd:new-manuscript", "New Manuscript…", "CmdOrCtrl+N" },
        { "cmd:settings", "Settings…", "Ctrl+," },
        { "cmd:nav-references", "Go to Library", "CmdOrCtrl+2" },
        { "cmd:toggle-left-panel", "Toggle Left Panel", "CmdOrCtrl+B" },
        { "cmd:toggle-right-panel", "Toggle Right Panel", "CmdOrCtrl+Alt+B" },
        { "cmd:zoom-in", "Zoom In", "CmdOrCtrl+=" },
        { "cmd:shortcuts", "Keyboard Shortcuts", "CmdOrCtrl+/" },
        { "cmd:setup-checklist", "Setup Checklist", std::nullopt },
        { "link:feedback-report", "Report an Issue…", std::nullopt },
    };
    for (auto const& c : cases) {
        auto const* item = find_item(*bar, c.id);
        ASSERT_TRUE(item) << c.id;
        EXPECT_EQ(item->label, c.label);
        EXPECT_EQ(item->accelerator, c.accelerator) << c.id;
    }
}

TEST(AppMenu, command_items_reach_every_web_view_and_links_open_in_the_browser)
{
    FakeHost host;
    handle_menu_event(host, "cmd:nav-references");
    handle_menu_event(host, "link:feedback-report");
    handle_menu_event(host, "link:feedback-suggest");
    handle_menu_event(host, "cmd");
    handle_menu_event(host, "something-else");
    auto events = host.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "menu:command");
    EXPECT_EQ(events[0].window_label, "");
    EXPECT_EQ(events[0].payload, "nav-references");
    ASSERT_EQ(host.fake_opener.opened_urls.size(), 2u);
    EXPECT_EQ(host.fake_opener.opened_urls[0], host.fake_opener.opened_urls[1]);
}
