#include "host/app_paths.h"
#include "host/fake/fake_host.h"
#include "menu/app_menu.h"
#include <fstream>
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

TEST(AppMenu, a_link_that_cannot_be_opened_writes_one_error_line_and_nothing_else)
{
    char pattern[] = "/tmp/fenk-menu-XXXXXX";
    std::filesystem::path const folder = ::mkdtemp(pattern);
    AppPaths paths;
    paths.log_dir = folder / "logs";
    start_logging(paths);
    FakeHost host;
    host.fake_opener.fail_with = "no default browser";
    handle_menu_event(host, "link:docs");

    std::ifstream in(paths.log_dir / "fenk.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[fenk_desktop_lib::menu][ERROR] [menu] failed to open https://"), std::string::npos)
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with(": no default browser")) << lines[0];
    EXPECT_TRUE(host.events().empty());
    std::filesystem::remove_all(folder);
}
