/*
 * Draws the icon with cairo at a given pixel size and hands it out as a pixbuf, a list of pixbufs
 * or PNG files. One function holds all the shapes, scaled from the size; whoever calls it owns the
 * surface and destroys it after converting or writing it.
 */
#include "platform/linux/desktop/app_icon.h"

#include <cmath>
#include <string>
#include <system_error>

namespace fenk::desktop {
namespace {

void rounded_square(cairo_t* cr, double size, double radius)
{
    // Starts a fresh path so no line runs in from an earlier point; cairo joins the four corner
    // arcs with the straight sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, size - radius, radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, size - radius, size - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, radius, size - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

cairo_surface_t* draw_surface(int size)
{
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    auto* cr = cairo_create(surface);
    double const s = size;
    // The tile: the accent blue (#3b5bfd) of the title bar's mark.
    rounded_square(cr, s, s * 0.2);
    cairo_set_source_rgb(cr, 0x3b / 255.0, 0x5b / 255.0, 0xfd / 255.0);
    cairo_fill(cr);
    // The letter: a stem, the top arm and a shorter middle arm, on whole pixels.
    double const stroke = std::max(1.0, std::round(s * 0.13));
    double const height = std::round(s * 0.52);
    double const width = std::round(s * 0.36);
    double const left = std::round((s - width) / 2 + s * 0.02);
    double const top = std::round((s - height) / 2);
    cairo_rectangle(cr, left, top, stroke, height);
    cairo_rectangle(cr, left, top, width, stroke);
    cairo_rectangle(cr, left, top + std::round(height * 0.42), std::round(width * 0.82), stroke);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    return surface;
}

bool write_png(std::filesystem::path const& file, int size)
{
    auto* surface = draw_surface(size);
    bool const written = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

} // namespace

GdkPixbuf* draw_app_icon(int size)
{
    auto* surface = draw_surface(size);
    auto* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
    // The pixbuf holds its own copy of the pixels, so the surface can go.
    cairo_surface_destroy(surface);
    return pixbuf;
}

GList* draw_app_icon_list()
{
    GList* list = nullptr;
    for (int const size : app_icon_sizes)
        if (GdkPixbuf* icon = draw_app_icon(size))
            list = g_list_append(list, icon);
    return list;
}

bool write_app_icons(std::filesystem::path const& folder, char const* name)
{
    std::string const file_name = std::string(name) + ".png";
    // Only this file decides the result, and its folder must already exist. The sized copies below
    // are best effort: one that fails is skipped and the rest are still tried.
    if (!write_png(folder / file_name, 64))
        return false;
    for (int const size : app_icon_sizes) {
        auto const sized = folder / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::error_code error;
        std::filesystem::create_directories(sized, error);
        if (!error)
            (void)write_png(sized / file_name, size);
    }
    return true;
}

} // namespace fenk::desktop
