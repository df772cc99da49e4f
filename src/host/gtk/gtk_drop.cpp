/*
 * Sends drags of files from outside the application onto a widget to a callback, keeping them from
 * the widget's own handling. attach connects four drag signals, with the object as their data. A
 * drop records its position and asks for the URI list. data-received turns the URIs into local
 * paths, finishes the drag and passes the paths on, scaled to device pixels. Drags that start
 * inside the process fall through to the widget.
 */
#include "host/gtk/gtk_drop.h"
#include "host/gtk/gobject_ptr.h"

namespace fenk {

namespace {

bool carries_outside_files(GdkDragContext* context)
{
    // A source widget exists only for drags that began in this process, so those are left alone.
    if (gtk_drag_get_source_widget(context))
        return false;
    GdkAtom const uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list)
            return true;
    return false;
}

}

void GtkDropTarget::attach(GtkWidget* widget)
{
    g_signal_connect(widget, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(widget, "drag-leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
}

void GtkDropTarget::detach(GtkWidget* widget) { g_signal_handlers_disconnect_by_data(widget, this); }

gboolean GtkDropTarget::on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer)
{
    if (!carries_outside_files(context))
        return FALSE;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void GtkDropTarget::on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer)
{
    // Stopping the emission keeps the widget's own drag-leave handling away from a drag it never
    // took.
    if (carries_outside_files(context))
        g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean GtkDropTarget::on_drag_drop(
    GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self)
{
    if (!carries_outside_files(context))
        return FALSE;
    auto* target = static_cast<GtkDropTarget*>(self);
    target->m_dropping = true;
    target->m_drop_x = x;
    target->m_drop_y = y;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

void GtkDropTarget::on_drag_data_received(
    GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time, gpointer self)
{
    auto* target = static_cast<GtkDropTarget*>(self);
    // m_dropping is set only by on_drag_drop, so data this object did not request is ignored.
    if (!target->m_dropping || !carries_outside_files(context))
        return;
    target->m_dropping = false;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::vector<std::filesystem::path> paths;
    if (char** uris = gtk_selection_data_get_uris(data)) {
        for (char** uri = uris; *uri; ++uri)
            if (GCharPtr file { g_filename_from_uri(*uri, nullptr, nullptr) })
                paths.emplace_back(file.get());
        g_strfreev(uris);
    }
    // The drop counts as a success only when at least one path was converted.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    if (paths.empty())
        return;
    // For example, a drop at (100, 40) with scale 2 is delivered as (200, 80).
    double const scale = gtk_widget_get_scale_factor(widget);
    target->m_deliver(std::move(paths), { target->m_drop_x * scale, target->m_drop_y * scale });
}

}
