#pragma once

#include <optional>
#include <vector>

#include "platform/desktop.h"
#include "platform/linux/desktop/gtk_compat.h"

namespace fenk::desktop {

// A monitor as the core sees it: its name (the output's connector, made unique by
// order when two share one), its work area in physical pixels and its scale.
std::optional<platform::Monitor> monitor_description(GdkDisplay* display, GdkMonitor* monitor);
std::vector<platform::Monitor> all_monitors(GdkDisplay* display);

} // namespace fenk::desktop
