#pragma once

#include <optional>
#include <vector>

#include "platform/desktop.h"
#include "platform/linux/desktop/gtk_compat.h"

namespace fenk::desktop {

// Cuts `window` to the union of `polygons` (physical pixels relative to its outer
// top-left corner), both where it paints and where it takes the pointer, or gives it
// its whole rectangle back when there are none. On the UI thread.
//
// X Shape regions are rectangle lists, so the polygons are rasterised into a
// one-bit mask the size of the client area (anything beyond the window is clipped)
// and GDK turns the mask into the region.
void apply_window_region(GtkWindow* window, std::optional<std::vector<platform::RegionPolygon>> const& polygons);

} // namespace fenk::desktop
