#include "platform/linux/desktop/window_region.h"

#include <algorithm>

namespace fenk::desktop {
namespace {

// The client area's top-left corner relative to the outer corner, in GTK's units.
std::pair<int, int> client_offset(GtkWindow* window)
{
    auto* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk || !gtk_widget_get_realized(GTK_WIDGET(window)))
        return { 0, 0 };
    GdkRectangle frame {};
    gdk_window_get_frame_extents(gdk, &frame);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    return { x - frame.x, y - frame.y };
}

cairo_region_t* rasterise(GtkWindow* window, std::vector<platform::RegionPolygon> const& polygons)
{
    int const scale = std::max(gtk_widget_get_scale_factor(GTK_WIDGET(window)), 1);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    auto const [frame_x, frame_y] = client_offset(window);

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, std::max(width, 1), std::max(height, 1));
    cairo_t* cr = cairo_create(mask);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // Physical window coordinates to the client area's logical ones.
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    cairo_translate(cr, -double(frame_x) * scale, -double(frame_y) * scale);
    for (auto const& polygon : polygons) {
        if (polygon.size() < 3)
            continue;
        cairo_move_to(cr, polygon.front().x, polygon.front().y);
        for (std::size_t i = 1; i < polygon.size(); ++i)
            cairo_line_to(cr, polygon[i].x, polygon[i].y);
        cairo_close_path(cr);
    }
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
    cairo_surface_destroy(mask);
    return region;
}

} // namespace

void apply_window_region(GtkWindow* window, std::optional<std::vector<platform::RegionPolygon>> const& polygons)
{
    auto* widget = GTK_WIDGET(window);
    if (!polygons) {
        gtk_widget_shape_combine_region(widget, nullptr);
        gtk_widget_input_shape_combine_region(widget, nullptr);
        return;
    }
    cairo_region_t* region = rasterise(window, *polygons);
    gtk_widget_shape_combine_region(widget, region);
    gtk_widget_input_shape_combine_region(widget, region);
    cairo_region_destroy(region);
}

} // namespace fenk::desktop
