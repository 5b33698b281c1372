#include "platform/linux/desktop/monitors.h"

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

std::optional<platform::Monitor> monitor_description(GdkDisplay* display, GdkMonitor* monitor)
{
    if (!display || !monitor)
        return std::nullopt;
    int const count = gdk_display_get_n_monitors(display);
    int index = -1;
    int same_name_before = 0;
    std::string name;
    for (int i = 0; i < count; ++i) {
        if (gdk_display_get_monitor(display, i) == monitor) {
            index = i;
            name = base_name(monitor, i);
            break;
        }
    }
    if (index < 0)
        return std::nullopt;
    for (int i = 0; i < index; ++i)
        same_name_before += base_name(gdk_display_get_monitor(display, i), i) == name;
    if (same_name_before > 0)
        name += fmt::format(" ({})", same_name_before + 1);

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

} // namespace fenk::desktop
