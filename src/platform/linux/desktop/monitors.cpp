/*
 * Turns GDK's monitors into the program's own descriptions, with coordinates scaled to physical
 * pixels. Listing and point lookup both end in monitor_description, which works out the names of
 * the whole display on each call, so both give a monitor the same name while the display's
 * monitors stay unchanged. Nothing is kept between calls, and a null display gives an empty list
 * or no monitor.
 */
#include "platform/linux/desktop/monitors.h"

#include <algorithm>

#include <fmt/format.h>

namespace fenk::desktop {
namespace {

std::string base_name(GdkMonitor* monitor, int index)
{
    // On X11 the model is the RandR output's name ("DP-1", "HDMI-1").
    char const* model = gdk_monitor_get_model(monitor);
    return model && *model ? std::string(model) : fmt::format("Monitor-{}", index + 1);
}

} // namespace

std::vector<std::string> unique_monitor_names(std::vector<std::string> const& bases)
{
    auto const contains = [](std::vector<std::string> const& list, std::string const& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    std::vector<std::string> names;
    for (auto const& base : bases) {
        std::string name = base;
        // Later monitors of a name take the first suffix that no monitor bears.
        for (int copy = 2; contains(names, name); ++copy) {
            name = fmt::format("{} ({})", base, copy);
            // A suffixed name that another monitor bears as its own is given up: going back to the
            // base, which is already taken, keeps the loop running. From "DP-1", "DP-1", "DP-1
            // (2)" the second becomes "DP-1 (3)" and the third keeps its name.
            if (contains(bases, name))
                name = base;
        }
        names.push_back(std::move(name));
    }
    return names;
}

std::optional<platform::Monitor> monitor_description(GdkDisplay* display, GdkMonitor* monitor)
{
    if (!display || !monitor)
        return std::nullopt;
    int const count = gdk_display_get_n_monitors(display);
    int index = -1;
    for (int i = 0; i < count; ++i)
        if (gdk_display_get_monitor(display, i) == monitor)
            index = i;
    // A monitor the display does not list has no index, and so no place in the list of names built
    // below.
    if (index < 0)
        return std::nullopt;
    std::vector<std::string> bases;
    for (int i = 0; i < count; ++i)
        bases.push_back(base_name(gdk_display_get_monitor(display, i), i));
    std::string name = unique_monitor_names(bases)[static_cast<std::size_t>(index)];

    GdkRectangle area {};
    gdk_monitor_get_workarea(monitor, &area);
    int const scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
    return platform::Monitor {
        .name = name,
        .work_area = { area.x * scale, area.y * scale, static_cast<std::uint32_t>(std::max(area.width, 0) * scale),
            static_cast<std::uint32_t>(std::max(area.height, 0) * scale) },
        .scale_factor = static_cast<double>(scale),
    };
}

std::vector<platform::Monitor> all_monitors(GdkDisplay* display)
{
    std::vector<platform::Monitor> monitors;
    int const count = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < count; ++i)
        if (auto described = monitor_description(display, gdk_display_get_monitor(display, i)))
            monitors.push_back(std::move(*described));
    return monitors;
}

std::optional<platform::Monitor> monitor_at_point(GdkDisplay* display, platform::PhysicalPosition point)
{
    int const count = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < count; ++i) {
        auto* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle screen {};
        gdk_monitor_get_geometry(monitor, &screen);
        // The 64-bit scale widens the products below, which could overflow an int. At scale 2 a
        // screen at x 1920, 1920 wide, holds x from 3840 to 7679; 7680 is left to a neighbour, so
        // adjoining screens never share a point.
        std::int64_t const scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
        if (point.x >= screen.x * scale && point.y >= screen.y * scale
            && point.x < (std::int64_t(screen.x) + std::max(screen.width, 0)) * scale
            && point.y < (std::int64_t(screen.y) + std::max(screen.height, 0)) * scale)
            return monitor_description(display, monitor);
    }
    return std::nullopt;
}

} // namespace fenk::desktop
