#pragma once

// Where the floating F lies inside its window and on which monitor it belongs: pure
// geometry on physical pixels, shared by the region update, the placement near the
// pointer and the saved position.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "quickroute/f_layout.h"

namespace fenk::quickroute {

// Edges of a screen rectangle; `right` and `bottom` lie just outside it.
struct ScreenRect {
    std::int32_t left { 0 };
    std::int32_t top { 0 };
    std::int32_t right { 0 };
    std::int32_t bottom { 0 };
    bool operator==(ScreenRect const&) const = default;
};

// The rectangle moved by an offset, each edge saturating.
ScreenRect offset_rect(ScreenRect const& rect, platform::PhysicalPosition by);

// One monitor as the F's placement sees it.
struct MonitorArea {
    std::string name; // empty when the desktop reports none
    ScreenRect work_area;
    double scale { 1.0 };
    bool operator==(MonitorArea const&) const = default;
};

MonitorArea monitor_area(platform::Monitor const& monitor);

enum class PanelSide { None, Left, Right };
std::string_view panel_side_word(PanelSide side); // "left" or "right"

// The F inside its window at one scale, relative to the window's outer corner.
struct FGeometry {
    ScreenRect body; // the F's outline
    ScreenRect bounds; // everything the window shows
    std::int32_t panel_reach { 0 };
    PanelSide panel_side { PanelSide::None };
    bool operator==(FGeometry const&) const = default;
};

// What the measurement needs of the window, read once by its caller: the client
// area's offset inside the window and the window's own rectangle, which stands in
// for the F when the layout gives no shape.
struct FWindowFrame {
    platform::PhysicalPosition client_offset;
    ScreenRect outer;
};

// Which rectangle stands for the outline when the outline is unusable: the bounds
// just measured, or the window's own rectangle.
enum class BodyFallback { Bounds, WindowRect };

FGeometry f_bounds_at_scale(FWindowFrame const& frame, std::optional<FLayout> const& layout, double scale,
    BodyFallback fallback = BodyFallback::WindowRect);

// The monitor whose work area overlaps `rect` most (ties go to the later one), else
// the nearest (ties to the earlier one). Monitors with an empty work area never
// count; none when no monitor is left.
MonitorArea const* best_monitor_for_rect(ScreenRect const& rect, std::span<MonitorArea const> monitors);

struct ClampResult {
    MonitorArea monitor;
    platform::PhysicalPosition position; // of the window's outer corner
    PanelSide side_change { PanelSide::None };
    bool operator==(ClampResult const&) const = default;
};

// Moves the window's corner, proposed at `anchor`, so that the F lies in the work
// area, and decides whether its panel must open on the other side.
ClampResult clamp_f_into_work_area(
    platform::PhysicalPosition anchor, FGeometry const& geometry, MonitorArea const& monitor);

} // namespace fenk::quickroute
