#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/linux/desktop/gtk_compat.h"

namespace fenk::desktop {

// A monitor as the core sees it: its name (the output's connector, made unique by
// order when two share one), its work area in physical pixels and its scale.
// Names made unique in the display's order: the first monitor of a name keeps it,
// later ones get " (2)", " (3)"... skipping any name another monitor bears.
std::vector<std::string> unique_monitor_names(std::vector<std::string> const& bases);

std::optional<platform::Monitor> monitor_description(GdkDisplay* display, GdkMonitor* monitor);
std::vector<platform::Monitor> all_monitors(GdkDisplay* display);

// The monitor whose whole screen, panels and docks included, holds `point` (physical
// pixels), or none: a pointer over a panel is on that panel's monitor.
std::optional<platform::Monitor> monitor_at_point(GdkDisplay* display, platform::PhysicalPosition point);

} // namespace fenk::desktop
