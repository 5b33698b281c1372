/*
 * Reads the window and the desktop into the plain rectangles and offsets that the F's placement
 * works with, and uses them to open the F beside the pointer. Measuring combines a window read
 * with the layout at a given scale. Placement finds the pointer's monitor, measures at its scale,
 * clamps, moves the window and then reports a changed panel side. Each failing step returns before
 * the move, so an error leaves the window in place.
 */
#include "quickroute/f_window.h"

#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace fenk::quickroute {
namespace {

constexpr std::int32_t pointer_gap = 28;

// Window sizes are unsigned while rectangles are signed. A length of 3000000000 becomes 2147483647
// instead of turning negative.
std::int32_t capped(std::uint32_t length)
{
    return static_cast<std::int32_t>(std::min<std::uint32_t>(length, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

std::string window_error_text(Error const& error) { return error.message(); }

std::expected<platform::PhysicalPosition, std::string> read_f_window_frame(platform::Window const& window)
{
    // An Unavailable error keeps its own text, so the caller can tell it from a frame that could
    // not be read; other kinds share one fixed message.
    auto const failed = [](Error const& error) {
        return error.kind() == ErrorKind::Unavailable ? error.message()
                                                      : std::string("Could not read the F window frame");
    };
    auto const outer = window.outer_position();
    if (!outer)
        return std::unexpected(failed(outer.error()));
    auto const inner = window.inner_position();
    if (!inner)
        return std::unexpected(failed(inner.error()));
    // With the outer corner at (100, 100) and the client area at (108, 131), the offset is (8,
    // 31).
    return platform::PhysicalPosition { sub_sat(inner->x, outer->x), sub_sat(inner->y, outer->y) };
}

std::vector<MonitorArea> list_monitor_areas(App const& app)
{
    std::vector<MonitorArea> areas;
    auto const monitors = app.desktop().monitors();
    if (!monitors)
        return areas;
    for (auto const& monitor : *monitors)
        areas.push_back(monitor_area(monitor));
    return areas;
}

std::expected<ScreenRect, std::string> f_window_rect(platform::Window const& window)
{
    // The quick-route window has no frame, so its outer size is its client size.
    auto const size = window.inner_size();
    if (!size)
        return std::unexpected(window_error_text(size.error()));
    return ScreenRect { 0, 0, capped(size->width), capped(size->height) };
}

std::expected<FGeometry, std::string> measure_f_geometry(
    platform::Window const& window, std::optional<FLayout> const& layout, double scale)
{
    FWindowFrame frame;
    // Only the read that the geometry needs is made, so a failure of the other cannot fail the
    // measurement. A layout without bounds is treated like no layout at all.
    if (layout && f_layout_bounds(*layout)) {
        frame.client_offset = TRY(read_f_window_frame(window));
    } else {
        frame.outer = TRY(f_window_rect(window));
    }
    return f_bounds_at_scale(frame, layout, scale, BodyFallback::Bounds);
}

void emit_f_panel_side(App const& app, platform::Window const& window, PanelSide side)
{
    // Delivery to a page is queued by the desktop and cannot fail here.
    app.emit_to(window.label(), "f-panel-side", Json(std::string(panel_side_word(side))));
}

std::expected<double, std::string> place_f_near_pointer(
    App const& app, platform::Window& window, std::optional<FLayout> const& layout)
{
    auto const pointer = app.desktop().pointer_position();
    if (!pointer)
        return std::unexpected(std::string("Could not read the current pointer position"));
    // Two levels of result: a failed query ends here, while a successful one may still hold no
    // monitor.
    auto const at_pointer = app.desktop().monitor_at(*pointer);
    if (!at_pointer)
        return std::unexpected(std::string("Could not read the monitor work area"));
    std::optional<MonitorArea> monitor;
    if (*at_pointer) {
        monitor = monitor_area(**at_pointer);
    } else {
        // Off every monitor: the nearest one.
        auto const areas = list_monitor_areas(app);
        // The pointer is widened to a rectangle of one pixel, because the search takes an area:
        // (-5, 40) becomes -5, 40, -4, 41.
        if (auto const* nearest
            = best_monitor_for_rect({ pointer->x, pointer->y, add_sat(pointer->x, 1), add_sat(pointer->y, 1) }, areas))
            monitor = *nearest;
    }
    if (!monitor)
        return std::unexpected(std::string("Could not find the monitor for the F"));
    monitor->name.clear();
    double const scale = usable_scale(monitor->scale);
    // Stored back so that the clamp works with the same scale as the measurement and the returned
    // height.
    monitor->scale = scale;

    auto const geometry = TRY(measure_f_geometry(window, layout, scale));
    // The gap applies to the window's corner, not the outline's: a pointer at (500, 300) aims at
    // (528, 328), which the clamp may then change.
    platform::PhysicalPosition const anchor { add_sat(pointer->x, pointer_gap), add_sat(pointer->y, pointer_gap) };
    auto const clamped = clamp_f_into_work_area(anchor, geometry, *monitor);
    if (auto moved = window.set_position(clamped.position); !moved)
        return std::unexpected(window_error_text(moved.error()));
    if (clamped.side_change != PanelSide::None)
        emit_f_panel_side(app, window, clamped.side_change);
    auto const& work = monitor->work_area;
    return double(sub_sat(work.bottom, work.top)) / scale;
}

} // namespace fenk::quickroute
