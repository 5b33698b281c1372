/*
 * Checks how monitors are named and which monitor a point belongs to. The naming test is pure
 * data, while the other needs an X display and is skipped without one. It first writes the
 * properties of a window manager with a top panel over its own Xlib connection, then starts GTK,
 * which reads them over another. That order, and keeping the first connection open, is what makes
 * the panel visible to the code under test.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/linux/desktop/monitors.h"

// Xlib's macros (None, Status) would break our headers: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fenk::desktop {
namespace {

TEST(MonitorNames, every_monitor_gets_a_name_no_other_bears)
{
    using Names = std::vector<std::string>;
    struct Case {
        char const* name;
        Names bases;
        Names expected;
    };
    // In the third row the second A would become A (2), but a later monitor already bears that
    // name, so it moves on to A (3).
    Case const cases[] = {
        { "distinct names stay", { "DP-1", "HDMI-1" }, { "DP-1", "HDMI-1" } },
        { "a shared name is numbered", { "DP-1", "DP-1", "DP-1" }, { "DP-1", "DP-1 (2)", "DP-1 (3)" } },
        { "a number another monitor bears is skipped", { "A", "A", "A (2)" }, { "A", "A (3)", "A (2)" } },
        { "unnamed monitors keep their place names", { "Monitor-1", "Monitor-2" }, { "Monitor-1", "Monitor-2" } },
    };
    for (auto const& row : cases)
        EXPECT_EQ(unique_monitor_names(row.bases), row.expected) << row.name;
}

// Xlib expects data of format 32 as an array of long, even where long has 64 bits, hence the
// element type.
void set_cardinals(Display* display, Window window, char const* property, Atom type, std::vector<long> const& values)
{
    XChangeProperty(display, window, XInternAtom(display, property, False), type, 32, PropModeReplace,
        reinterpret_cast<unsigned char const*>(values.data()), static_cast<int>(values.size()));
}

// Plays a window manager that keeps a panel of `panel` pixels along the top of the
// screen, as GNOME's top bar does: the desktop's work area starts below it.
void announce_top_panel(Display* display, long panel)
{
    Window const root = DefaultRootWindow(display);
    Window const manager = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    // The root names the manager's window and that window names itself, which is how clients tell
    // a running window manager from a property left behind.
    set_cardinals(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, { long(manager) });
    set_cardinals(display, manager, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, { long(manager) });
    set_cardinals(display, root, "_NET_SUPPORTED", XA_ATOM,
        { long(XInternAtom(display, "_NET_WORKAREA", False)),
            long(XInternAtom(display, "_NET_CURRENT_DESKTOP", False)) });
    set_cardinals(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, { 0 });
    long const width = DisplayWidth(display, DefaultScreen(display));
    long const height = DisplayHeight(display, DefaultScreen(display));
    // The values are x, y, width and height: a screen of 1024 by 768 with a panel of 27 gives 0,
    // 27, 1024, 741.
    set_cardinals(display, root, "_NET_WORKAREA", XA_CARDINAL, { 0, panel, width, height - panel });
    // Waits until the server has handled the properties, so that GTK's connection cannot read too
    // early.
    XSync(display, False);
}

TEST(MonitorAtPoint, a_point_over_a_panel_is_on_the_panels_monitor)
{
    Display* x = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    if (!x)
        GTEST_SKIP() << "needs an X display";
    // The manager's window lives as long as this connection: it stays open to the end.
    announce_top_panel(x, 27);
    if (!gtk_init_check(nullptr, nullptr))
        GTEST_SKIP() << "needs an X display";
    auto* display = gdk_display_get_default();
    auto const monitors = all_monitors(display);
    ASSERT_EQ(monitors.size(), 1u);
    ASSERT_EQ(monitors[0].work_area.y, 27) << "the panel was not announced";
    auto const width = std::int32_t(monitors[0].work_area.width);
    // The first row of pixels below the screen, so the last one inside is bottom - 1, and likewise
    // width - 1 to the right.
    auto const bottom = monitors[0].work_area.y + std::int32_t(monitors[0].work_area.height);

    struct Row {
        char const* name;
        platform::PhysicalPosition point;
        bool on_the_monitor;
    };
    Row const rows[] = {
        { "over the panel", { 100, 10 }, true },
        { "the screen's top-left corner", { 0, 0 }, true },
        { "in the work area", { 100, 400 }, true },
        { "its last pixel", { width - 1, bottom - 1 }, true },
        { "above the screen", { 100, -1 }, false },
        { "right of the screen", { width, 10 }, false },
        { "below the screen", { 100, bottom }, false },
    };
    for (auto const& row : rows) {
        auto const found = monitor_at_point(display, row.point);
        EXPECT_EQ(found.has_value(), row.on_the_monitor) << row.name;
        if (found) {
            EXPECT_EQ(found->name, monitors[0].name) << row.name;
        }
    }
    XCloseDisplay(x);
}

} // namespace
} // namespace fenk::desktop
