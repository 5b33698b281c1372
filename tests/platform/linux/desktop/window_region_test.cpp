// A real window cut by the region code, read back from the X server. Needs an X
// display (Xvfb will do); skipped without one.

#include <cstdint>
#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

#include "platform/linux/desktop/window_region.h"

// Xlib's macros (None, Status) would break our headers: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace fenk::desktop {
namespace {

void settle_events()
{
    for (int i = 0; i < 50; ++i) {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        g_usleep(2000);
    }
}

// Whether the window's shape of `kind` holds the point, and whether it is shaped at all.
bool shape_holds(GtkWindow* window, int kind, int x, int y)
{
    auto* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk));
    int count = 0;
    int ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(display, gdk_x11_window_get_xid(gdk), kind, &count, &ordering);
    bool inside = false;
    for (int i = 0; i < count; ++i) {
        auto const& r = rectangles[i];
        inside = inside || (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height);
    }
    XFree(rectangles);
    return inside;
}

TEST(WindowRegion, cuts_a_real_window_to_its_polygons_and_gives_it_back)
{
    if (!std::getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr))
        GTEST_SKIP() << "needs an X display";
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_default_size(window, 200, 200);
    gtk_widget_show_all(GTK_WIDGET(window));
    settle_events();

    // A triangle over the top-left half and a square near the bottom-right corner;
    // the square reaches beyond the window and is clipped.
    std::vector<platform::RegionPolygon> const polygons {
        { { 0, 0 }, { 200, 0 }, { 0, 200 } },
        { { 150, 150 }, { 260, 150 }, { 260, 260 }, { 150, 260 } },
    };
    apply_window_region(window, polygons);
    settle_events();
    struct Point {
        int x;
        int y;
        bool inside;
    };
    Point const probes[] = { { 10, 10, true }, { 150, 20, true }, { 150, 100, false }, { 120, 120, false },
        { 170, 170, true }, { 199, 199, true } };
    for (int const kind : { ShapeBounding, ShapeInput })
        for (auto const& probe : probes)
            EXPECT_EQ(shape_holds(window, kind, probe.x, probe.y), probe.inside)
                << (kind == ShapeBounding ? "bounding" : "input") << " shape at " << probe.x << "," << probe.y;

    // Page coordinates far beyond the window reach the region as the 32-bit limits;
    // the shape within the window is still the polygon's.
    constexpr int far = std::numeric_limits<std::int32_t>::max();
    constexpr int near = std::numeric_limits<std::int32_t>::min();
    std::vector<platform::RegionPolygon> const huge {
        { { 150, 150 }, { far, 150 }, { far, far }, { 150, far } },
        { { near, near }, { 50, near }, { 50, 50 }, { near, 50 } },
    };
    apply_window_region(window, huge);
    settle_events();
    Point const huge_probes[] = { { 10, 10, true }, { 49, 49, true }, { 100, 100, false }, { 120, 170, false },
        { 170, 170, true }, { 199, 199, true } };
    for (int const kind : { ShapeBounding, ShapeInput })
        for (auto const& probe : huge_probes)
            EXPECT_EQ(shape_holds(window, kind, probe.x, probe.y), probe.inside)
                << (kind == ShapeBounding ? "bounding" : "input") << " shape at " << probe.x << "," << probe.y
                << " with far corners";

    apply_window_region(window, std::nullopt);
    settle_events();
    for (int const kind : { ShapeBounding, ShapeInput })
        EXPECT_TRUE(shape_holds(window, kind, 150, 100)) << "the whole rectangle again";
    gtk_widget_destroy(GTK_WIDGET(window));
    settle_events();
}

} // namespace
} // namespace fenk::desktop
