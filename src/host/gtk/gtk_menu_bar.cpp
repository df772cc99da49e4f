// The window's menu bar, built from the menu model. Command and link items call on_menu; standard items do the
// platform's action. An accelerator that fires is consumed by GTK before the web view sees the key, so one key
// press acts once. The editing items only show their usual keys: the page handles those itself (its editor
// keeps its own undo history), and binding them here would take the keys from it.
#include "host/accelerator.h"
#include "host/gtk/gtk_host.h"
#include "lib/log.h"

namespace fenk {

namespace {

struct StandardItemText {
    char const* label;
    char const* accelerator; // Shown, or bound when `bound`.
    bool bound;
};

StandardItemText standard_text(StandardItem item)
{
    switch (item) {
    case StandardItem::Separator:
        return { "", nullptr, false };
    case StandardItem::Undo:
        return { "Undo", "<Control>z", false };
    case StandardItem::Redo:
        return { "Redo", "<Control><Shift>z", false };
    case StandardItem::Cut:
        return { "Cut", "<Control>x", false };
    case StandardItem::Copy:
        return { "Copy", "<Control>c", false };
    case StandardItem::Paste:
        return { "Paste", "<Control>v", false };
    case StandardItem::SelectAll:
        return { "Select All", "<Control>a", false };
    case StandardItem::Minimize:
        return { "Minimize", nullptr, false };
    case StandardItem::Maximize:
        return { "Maximize", nullptr, false };
    case StandardItem::CloseWindow:
        return { "Close", nullptr, false };
    case StandardItem::Quit:
        return { "Quit", "<Control>q", true };
    case StandardItem::ToggleFullScreen:
        return { "Toggle Full Screen", "F11", true };
    }
    return { "", nullptr, false };
}

struct ItemAction {
    GtkHost* host;
    MenuItem item;
};

}

Result<void> GtkHost::set_menu(MenuBar const& menus)
{
    if (!m_window)
        return Error { "the window \"main\" does not exist" };
    if (m_menu_bar)
        gtk_widget_destroy(m_menu_bar);
    m_menu_bar = gtk_menu_bar_new();
    for (auto const& menu : menus) {
        GtkWidget* top = gtk_menu_item_new_with_label(menu.label.c_str());
        GtkWidget* submenu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(submenu), m_accelerators.get());
        for (auto const& item : menu.items) {
            if (item.kind == MenuItem::Kind::Standard && item.standard == StandardItem::Separator) {
                gtk_menu_shell_append(GTK_MENU_SHELL(submenu), gtk_separator_menu_item_new());
                continue;
            }
            bool const standard = item.kind == MenuItem::Kind::Standard;
            auto const text = standard ? standard_text(item.standard) : StandardItemText {};
            GtkWidget* widget = gtk_menu_item_new_with_label(standard ? text.label : item.label.c_str());
            std::optional<std::string> accelerator;
            if (standard && text.accelerator)
                accelerator = text.accelerator;
            else if (!standard && item.accelerator)
                accelerator = gtk_accelerator(*item.accelerator); // Unparsable: no accelerator, as the model says.
            if (accelerator) {
                guint key = 0;
                GdkModifierType modifiers {};
                gtk_accelerator_parse(accelerator->c_str(), &key, &modifiers);
                if (key == 0)
                    log_warn("fenk_desktop_lib::host", "[host] cannot bind accelerator " + *accelerator);
                else if (!standard || text.bound)
                    gtk_widget_add_accelerator(
                        widget, "activate", m_accelerators.get(), key, modifiers, GTK_ACCEL_VISIBLE);
                else
                    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))), key, modifiers);
            }
            g_signal_connect_data(
                widget, "activate", G_CALLBACK(+[](GtkMenuItem*, ItemAction* action) {
                    auto* host = action->host;
                    if (action->item.kind == MenuItem::Kind::Standard)
                        return host->run_standard_item(action->item.standard);
                    // The command reaches the page ahead of keys typed before it that still wait in the web view
                    // (its accelerator never went through that queue): the page runs it once this marker comes.
                    if (action->item.kind == MenuItem::Kind::Command)
                        host->send_typed_keys_marker();
                    if (host->on_menu)
                        host->on_menu(action->item.id);
                }),
                new ItemAction { this, item }, [](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); },
                GConnectFlags(0));
            gtk_menu_shell_append(GTK_MENU_SHELL(submenu), widget);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), submenu);
        gtk_menu_shell_append(GTK_MENU_SHELL(m_menu_bar), top);
    }
    gtk_box_pack_start(GTK_BOX(m_box), m_menu_bar, FALSE, FALSE, 0);
    gtk_widget_show_all(m_menu_bar);
    return {};
}

void GtkHost::run_standard_item(StandardItem item)
{
    auto const edit = [this](char const* command) {
        if (m_view)
            webkit_web_view_execute_editing_command(m_view, command);
    };
    switch (item) {
    case StandardItem::Separator:
        return;
    case StandardItem::Undo:
        return edit(WEBKIT_EDITING_COMMAND_UNDO);
    case StandardItem::Redo:
        return edit(WEBKIT_EDITING_COMMAND_REDO);
    case StandardItem::Cut:
        return edit(WEBKIT_EDITING_COMMAND_CUT);
    case StandardItem::Copy:
        return edit(WEBKIT_EDITING_COMMAND_COPY);
    case StandardItem::Paste:
        return edit(WEBKIT_EDITING_COMMAND_PASTE);
    case StandardItem::SelectAll:
        return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case StandardItem::Minimize:
        if (m_window)
            gtk_window_iconify(GTK_WINDOW(m_window));
        return;
    case StandardItem::Maximize:
        if (m_window) {
            if (gtk_window_is_maximized(GTK_WINDOW(m_window)))
                gtk_window_unmaximize(GTK_WINDOW(m_window));
            else
                gtk_window_maximize(GTK_WINDOW(m_window));
        }
        return;
    case StandardItem::CloseWindow:
        if (m_window)
            gtk_window_close(GTK_WINDOW(m_window));
        return;
    case StandardItem::Quit:
        return request_quit();
    case StandardItem::ToggleFullScreen:
        if (m_window) {
            if (m_fullscreen)
                gtk_window_unfullscreen(GTK_WINDOW(m_window));
            else
                gtk_window_fullscreen(GTK_WINDOW(m_window));
        }
        return;
    }
}

}
