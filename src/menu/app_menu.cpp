#include "menu/app_menu.h"
#include "host/host.h"
#include "lib/log.h"

namespace fenk {

namespace {

constexpr char const* docs_url = "https://fenk.app/docs";
constexpr char const* feedback_url = "https://fenk.app/feedback";

MenuItem standard(StandardItem item) { return MenuItem { MenuItem::Kind::Standard, "", "", std::nullopt, item }; }

MenuItem link(std::string id, std::string label)
{
    return MenuItem { MenuItem::Kind::Link, "link:" + std::move(id), std::move(label), std::nullopt,
        StandardItem::Separator };
}

MenuItem const separator = standard(StandardItem::Separator);

}

MenuItem command_menu_item(
    std::string const& command_id, std::string const& label, std::optional<std::string> accelerator)
{
    return MenuItem { MenuItem::Kind::Command, "cmd:" + command_id, label, std::move(accelerator),
        StandardItem::Separator };
}

Result<MenuBar> build_app_menu()
{
    auto cmd = command_menu_item;
    return MenuBar {
        { "File",
            { cmd("new-manuscript", "New Manuscript…", "CmdOrCtrl+N"),
                cmd("open-manuscript", "Open Manuscript…", "CmdOrCtrl+O"), separator,
                cmd("import-references", "Import References…", "CmdOrCtrl+I"), separator,
                cmd("settings", "Settings…", "Ctrl+,"), separator, standard(StandardItem::Quit) } },
        { "Edit",
            { standard(StandardItem::Undo), standard(StandardItem::Redo), separator, standard(StandardItem::Cut),
                standard(StandardItem::Copy), standard(StandardItem::Paste), standard(StandardItem::SelectAll) } },
        { "View",
            { cmd("command-palette", "Command Palette…", "CmdOrCtrl+K"), separator,
                cmd("nav-plan", "Go to Plan", "CmdOrCtrl+1"), cmd("nav-references", "Go to Library", "CmdOrCtrl+2"),
                cmd("nav-venues", "Go to Venues", "CmdOrCtrl+3"), cmd("nav-reviews", "Go to Reviews", "CmdOrCtrl+4"),
                cmd("nav-workspace", "Go to Workspace", "CmdOrCtrl+5"), separator,
                cmd("toggle-left-panel", "Toggle Left Panel", "CmdOrCtrl+B"),
                cmd("toggle-right-panel", "Toggle Right Panel", "CmdOrCtrl+Alt+B"), separator,
                cmd("zoom-reset", "Actual Size", "CmdOrCtrl+0"), cmd("zoom-in", "Zoom In", "CmdOrCtrl+="),
                cmd("zoom-out", "Zoom Out", "CmdOrCtrl+-"), separator, standard(StandardItem::ToggleFullScreen) } },
        { "Window",
            { standard(StandardItem::Minimize), standard(StandardItem::Maximize), separator,
                standard(StandardItem::CloseWindow) } },
        { "Help",
            { cmd("shortcuts", "Keyboard Shortcuts", "CmdOrCtrl+/"),
                cmd("setup-checklist", "Setup Checklist", std::nullopt), separator,
                link("feedback-suggest", "Suggest a Feature…"), link("feedback-report", "Report an Issue…"),
                link("docs", "Fenk Documentation") } },
    };
}

void handle_menu_event(Host& host, std::string const& item_id)
{
    if (item_id.size() > 3 && item_id.starts_with("cmd:")) {
        host.emit("menu:command", item_id.substr(4));
        return;
    }
    char const* url = nullptr;
    if (item_id == "link:docs")
        url = docs_url;
    else if (item_id == "link:feedback-report" || item_id == "link:feedback-suggest")
        url = feedback_url;
    if (!url)
        return; // The platform performs standard items itself.
    if (auto opened = host.opener().open_url(url); !opened)
        log_error("fenk_desktop_lib::menu", std::string("[menu] failed to open ") + url + ": " + opened.error().text);
}

}
