#include "platform/linux/desktop/app_icon.h"

#include <cmath>

namespace fenk::desktop {
namespace {

cairo_surface_t* draw_surface(int size)
{
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    auto* cr = cairo_create(surface);
    double const s = size;
    double const radius = s * 0.22;
    // The rounded navy square.
    cairo_new_sub_path(cr);
    cairo_arc(cr, s - radius, radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, s - radius, s - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, radius, s - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.05, 0.09, 0.20);
    cairo_fill(cr);
    // The cross: a wide faint stroke for the glow, then the bright one.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    double const inset = s * 0.28;
    for (auto const& [width, alpha] : { std::pair { 0.22, 0.30 }, std::pair { 0.11, 1.0 } }) {
        cairo_set_line_width(cr, s * width);
        cairo_set_source_rgba(cr, 0.26, 0.56, 1.0, alpha);
        cairo_move_to(cr, inset, inset);
        cairo_line_to(cr, s - inset, s - inset);
        cairo_move_to(cr, s - inset, inset);
        cairo_line_to(cr, inset, s - inset);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return surface;
}

} // namespace

GdkPixbuf* draw_app_icon(int size)
{
    auto* surface = draw_surface(size);
    auto* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
    cairo_surface_destroy(surface);
    return pixbuf;
}

bool write_app_icon(std::filesystem::path const& file, int size)
{
    auto* surface = draw_surface(size);
    bool const written = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

} // namespace fenk::desktop
