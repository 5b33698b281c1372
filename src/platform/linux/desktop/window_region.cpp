#include "platform/linux/desktop/window_region.h"

#include <algorithm>

// Xlib's macros (None, Status) would break the headers above: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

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

struct Vertex {
    double x;
    double y;
};

// The polygon cut to the box from `low` to `high` on both axes, one side at a time
// (Sutherland-Hodgman). Cairo holds coordinates as 24.8 fixed point and wraps those
// beyond about 8 million pixels, so far corners are cut off before they reach it.
// Cutting at one side keeps the winding of every point on its inner side, and with
// it the nonzero fill inside the box.
std::vector<Vertex> cut_to_box(std::vector<Vertex> polygon, Vertex low, Vertex high)
{
    for (int side = 0; side < 4 && !polygon.empty(); ++side) {
        bool const vertical = side % 2 == 1;
        bool const upper = side >= 2;
        auto const along = [vertical](Vertex const& v) { return vertical ? v.y : v.x; };
        double const limit = along(upper ? high : low);
        auto const inside = [&](Vertex const& v) { return upper ? along(v) <= limit : along(v) >= limit; };
        std::vector<Vertex> cut;
        cut.reserve(polygon.size() + 4);
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            auto const& a = polygon[i];
            auto const& b = polygon[(i + 1) % polygon.size()];
            if (inside(a))
                cut.push_back(a);
            if (inside(a) != inside(b)) {
                double const t = (limit - along(a)) / (along(b) - along(a));
                cut.push_back({ a.x + t * (b.x - a.x), a.y + t * (b.y - a.y) });
            }
        }
        polygon = std::move(cut);
    }
    return polygon;
}

// The polygons filled into a one-bit mask of the client area and read back as a
// region, in GTK's units (`device` false) or in the X server's pixels.
cairo_region_t* rasterise(GtkWindow* window, std::vector<platform::RegionPolygon> const& polygons, bool device)
{
    int const scale = std::max(gtk_widget_get_scale_factor(GTK_WIDGET(window)), 1);
    int const unit = device ? 1 : scale; // physical pixels per pixel of the mask
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    auto const [frame_x, frame_y] = client_offset(window);
    int const mask_scale = device ? scale : 1;
    int const mask_width = std::max(width * mask_scale, 1);
    int const mask_height = std::max(height * mask_scale, 1);

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, mask_width, mask_height);
    cairo_t* cr = cairo_create(mask);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // Physical window coordinates to the mask's, cut a little beyond its edges.
    auto const in_mask = [&](platform::PhysicalPosition point) {
        return Vertex { (double(point.x) - double(frame_x) * scale) / unit,
            (double(point.y) - double(frame_y) * scale) / unit };
    };
    Vertex const low { -1, -1 };
    Vertex const high { double(mask_width) + 1, double(mask_height) + 1 };
    for (auto const& polygon : polygons) {
        if (polygon.size() < 3)
            continue;
        std::vector<Vertex> vertices;
        vertices.reserve(polygon.size());
        for (auto const& point : polygon)
            vertices.push_back(in_mask(point));
        auto const cut = cut_to_box(std::move(vertices), low, high);
        if (cut.size() < 3)
            continue;
        cairo_move_to(cr, cut.front().x, cut.front().y);
        for (std::size_t i = 1; i < cut.size(); ++i)
            cairo_line_to(cr, cut[i].x, cut[i].y);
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

// GDK 3.24 drops the first bounding shape set on a mapped toplevel that had none
// (seen under Xvfb: the input shape took, the bounding one stayed the whole window),
// so on X11 both shapes are set on the window directly.
void set_x11_shapes(GdkWindow* gdk, cairo_region_t const* region)
{
    Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk));
    auto const xid = gdk_x11_window_get_xid(gdk);
    for (int const kind : { ShapeBounding, ShapeInput }) {
        if (!region) {
            XShapeCombineMask(display, xid, kind, 0, 0, 0, ShapeSet);
            continue;
        }
        int const count = cairo_region_num_rectangles(region);
        std::vector<XRectangle> rectangles;
        rectangles.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region, i, &r);
            rectangles.push_back({ static_cast<short>(r.x), static_cast<short>(r.y),
                static_cast<unsigned short>(r.width), static_cast<unsigned short>(r.height) });
        }
        XShapeCombineRectangles(display, xid, kind, 0, 0, rectangles.data(), count, ShapeSet, YXBanded);
    }
    XFlush(display);
}

} // namespace

void apply_window_region(GtkWindow* window, std::optional<std::vector<platform::RegionPolygon>> const& polygons)
{
    auto* widget = GTK_WIDGET(window);
    auto* gdk = gtk_widget_get_window(widget);
    if (gdk && gtk_widget_get_realized(widget) && GDK_IS_X11_WINDOW(gdk)) {
        cairo_region_t* region = polygons ? rasterise(window, *polygons, true) : nullptr;
        set_x11_shapes(gdk, region);
        if (region)
            cairo_region_destroy(region);
        return;
    }
    // Not shown yet, or not on X11: GTK keeps the shape and sets it when it can.
    cairo_region_t* region = polygons ? rasterise(window, *polygons, false) : nullptr;
    gtk_widget_shape_combine_region(widget, region);
    gtk_widget_input_shape_combine_region(widget, region);
    if (region)
        cairo_region_destroy(region);
}

} // namespace fenk::desktop
