/*
 * Turns GTK's drag signals on a window's web view into "dragDrop" messages for its page. Motion
 * over the view tells an enter and then overs, a drop asks the source for its list of files, and
 * the arriving data tells the drop with the paths. One DropState per view carries the progress of
 * a drag between the handlers, which all run on the UI thread. Drags without a file list, and
 * those begun in the program, go on to the view's own handlers.
 */
#include "platform/linux/desktop/file_drops.h"

#include "platform/linux/desktop/gtk_desktop.h"
#include "platform/linux/desktop/host_window.h"
#include "platform/linux/uri_list.h"
#include "support/json_value.h"

namespace fenk::desktop {
namespace {

// Belongs to the view and lives as long as it does; the weak pointer keeps it from prolonging the
// window's life.
struct DropState {
    GtkDesktop* desktop;
    std::weak_ptr<HostWindow> window;
    bool inside { false };
    bool dropping { false };
};

bool carries_files(GtkWidget* widget, GdkDragContext* context)
{
    if (gtk_drag_get_source_widget(context))
        return false; // a drag inside the program
    // Atoms are interned, so equal names give equal atoms and comparing them is enough.
    GdkAtom const uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list)
            return true;
    (void)widget;
    return false;
}

void tell(DropState& state, std::string const& type, int x, int y, int scale, Json paths = Json())
{
    auto const window = state.window.lock();
    if (!window)
        return;
    Json drag = { { "type", type } };
    if (!paths.is_null())
        drag["paths"] = std::move(paths);
    // GTK counts in logical pixels, the page is told physical ones: 100, 40 at scale 2 becomes
    // 200, 80. A leave has no position.
    if (type != "leave")
        drag["position"] = { { "x", x * scale }, { "y", y * scale } };
    window->deliver(json_compact(Json { { "kind", "dragDrop" }, { "drag", drag } }));
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data)
{
    auto& state = *static_cast<DropState*>(data);
    if (!carries_files(widget, context))
        return FALSE;
    tell(state, state.inside ? "over" : "enter", x, y, gtk_widget_get_scale_factor(widget));
    // Set after the telling, so the first motion is an "enter" and the later ones are "over".
    state.inside = true;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

gboolean leave_unless_dropped(gpointer data)
{
    auto& state = *static_cast<DropState*>(data);
    // A drop still waiting for its data has `dropping` set; one already told has cleared `inside`.
    // Neither is followed by a leave.
    if (state.inside && !state.dropping) {
        state.inside = false;
        tell(state, "leave", 0, 0, 1);
    }
    return G_SOURCE_REMOVE;
}

// GTK sends a leave right before every drop: the leave is told only when no drop
// follows it.
void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data)
{
    if (carries_files(widget, context))
        g_idle_add(&leave_unless_dropped, data);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data)
{
    auto& state = *static_cast<DropState*>(data);
    if (!carries_files(widget, context))
        return FALSE;
    // Set before the data is asked for, because on_data ignores data that no drop announced.
    state.dropping = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* selection, guint, guint time,
    gpointer data)
{
    auto& state = *static_cast<DropState*>(data);
    if (!state.dropping)
        return;
    // Keeps the view's own handler from taking the same data as a browser drop.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    state.dropping = false;
    state.inside = false;
    std::string_view uri_list;
    gint length = 0;
    auto const* bytes = gtk_selection_data_get_data_with_length(selection, &length);
    // A failed transfer has a negative length. The list then stays empty and the page still gets
    // its "drop", with no paths, which ends the drag there.
    if (gtk_selection_data_get_data_type(selection) == gdk_atom_intern_static_string("text/uri-list") && bytes
        && length > 0)
        uri_list = { reinterpret_cast<char const*>(bytes), static_cast<std::size_t>(length) };
    Json paths = Json::array();
    // Only files of this machine have paths: a file of another machine would name
    // whatever lies at its path here.
    for (auto& path : platform::parse_file_list(uri_list, platform::FileListFormat::UriList).local_paths)
        paths.push_back(std::move(path));
    tell(state, "drop", x, y, gtk_widget_get_scale_factor(widget), std::move(paths));
    gtk_drag_finish(context, TRUE, FALSE, time);
}

} // namespace

void connect_file_drops(GtkDesktop& desktop, std::shared_ptr<HostWindow> const& window)
{
    auto* view = GTK_WIDGET(window->web_view());
    auto* state = new DropState { &desktop, window };
    // The view frees the state when it is finalized.
    g_object_set_data_full(
        G_OBJECT(view), "fenk-drop-state", state, [](gpointer data) { delete static_cast<DropState*>(data); });
    connect_signal(view, "drag-motion", &on_motion, state);
    connect_signal(view, "drag-leave", &on_leave, state);
    connect_signal(view, "drag-drop", &on_drop, state);
    connect_signal(view, "drag-data-received", &on_data, state);
}

} // namespace fenk::desktop
