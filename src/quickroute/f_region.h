#pragma once

// Cutting the quick-route window to the floating F's shapes, and keeping the F still
// on screen while its place inside the window changes. On the UI thread.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ipc/app.h"
#include "platform/desktop.h"
#include "quickroute/f_layout.h"
#include "quickroute/f_recovery.h"

namespace fenk::quickroute {

using FShape = std::vector<Point>;

// The layout's shapes in physical pixels of the client area, in this order: the F
// outline, the companion, the theme pill, the drag handle, the panel. Fails with
// "Window scale factor must be positive and finite", "Overlay F polygon is
// malformed", "Overlay companion outline is malformed" or "Overlay rectangle has
// invalid dimensions".
std::expected<std::vector<FShape>, std::string> f_region_shapes(FLayout const& layout, double scale);

// The shapes moved by the client offset and converted to window points, each
// coordinate saturating at the 32-bit limits.
std::vector<platform::RegionPolygon> offset_region_points(
    std::vector<FShape> const& shapes, platform::PhysicalPosition offset);

// Sets the region of `layout` on the window and keeps the F on a work area. On
// failure the recovery runs, and its answer (a fallback, or its error text) is the
// answer here.
std::expected<FPlacementResult, std::string> update_f_region(
    App const& app, platform::Window& window, FLayout const& layout);

// Moves a visible window so that the F outline stays where it is on screen when its
// top-left corner inside the window moved from `previous` to `layout`. Best effort.
void keep_f_anchored(platform::Window& window, std::optional<FLayout> const& previous, FLayout const& layout);

} // namespace fenk::quickroute
