#pragma once
// Outside files dropped on the web view go to the shell, never to WebKit, which would navigate to them. A drag
// that starts inside the page (its own HTML drag and drop) stays WebKit's.
#include <filesystem>
#include <functional>
#include <gtk/gtk.h>
#include <vector>

namespace fenk {

struct DropPosition {
    double x = 0, y = 0; // Device pixels from the web view's top left corner.
};

class GtkDropTarget {
public:
    using Deliver = std::function<void(std::vector<std::filesystem::path>, DropPosition)>;

    explicit GtkDropTarget(Deliver deliver)
        : m_deliver(std::move(deliver))
    {
    }
    GtkDropTarget(GtkDropTarget const&) = delete;
    GtkDropTarget& operator=(GtkDropTarget const&) = delete;

    // Main thread. Takes the widget's drags of outside files until detach().
    void attach(GtkWidget*);
    void detach(GtkWidget*);

private:
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
    static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
    static void on_drag_data_received(
        GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info, guint time, gpointer self);

    Deliver m_deliver;
    bool m_dropping = false; // A drop of outside files is waiting for its data.
    double m_drop_x = 0, m_drop_y = 0;
};

}
