// Test helper: a small window whose button drags the files named on the command line, as a file manager would.
#include <gtk/gtk.h>

// NULL-terminated list of file URIs, built once in main and given to every drop for the life of
// the process.
static char** uris;

static void on_data_get(
    GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time, gpointer user)
{
    (void)widget;
    (void)context;
    (void)info;
    (void)time;
    (void)user;
    gtk_selection_data_set_uris(data, uris);
}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    // argc slots for argc - 1 names: g_new0 zeroes the memory, so the last slot stays NULL and
    // ends the list gtk_selection_data_set_uris reads.
    uris = g_new0(char*, argc);
    for (int i = 1; i < argc; ++i)
        uris[i - 1] = g_filename_to_uri(argv[i], NULL, NULL);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag-source");
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 60);
    gtk_window_move(GTK_WINDOW(window), 0, 380);
    GtkWidget* button = gtk_button_new_with_label("drag");
    GtkTargetEntry targets[] = { { "text/uri-list", 0, 0 } };
    // Only a left-button drag starts, and it offers the files as a text/uri-list copy; on_data_get
    // fills in the URIs when the target asks.
    gtk_drag_source_set(button, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
    g_signal_connect(button, "drag-data-get", G_CALLBACK(on_data_get), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_container_add(GTK_CONTAINER(window), button);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
