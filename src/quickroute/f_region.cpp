/*
 * Cuts the quick-route window to the shapes of a layout and keeps the F in place on the screen.
 * update_f_region scales the layout into polygons, shifts them from client to window coordinates
 * and sets them as the region, then moves the window if the F leaves its work area. A failure
 * before or while setting the region goes to recovery, while one afterwards is only logged.
 * keep_f_anchored is a separate step that compares two layouts and moves the window against the
 * outline's shift.
 */
#include "quickroute/f_region.h"

#include <cmath>

#include <fmt/format.h>

#include "quickroute/f_window.h"
#include "support/log.h"

namespace fenk::quickroute {
namespace {

constexpr std::string_view log_target = "app_lib::f_overlay";
constexpr std::size_t fewest_points = 3;
constexpr std::size_t most_points = 256;

bool is_usable_outline(std::vector<Point> const& points)
{
    // Fewer than three points enclose no area. Both limits are inclusive, so 3 and 256 points
    // pass.
    if (points.size() < fewest_points || points.size() > most_points)
        return false;
    for (auto const& point : points)
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            return false;
    return true;
}

FShape scaled(std::vector<Point> const& points, double scale)
{
    FShape shape;
    shape.reserve(points.size());
    // Values are rounded here but stay doubles; the narrowing to 32 bits waits until
    // offset_region_points has added the offset.
    for (auto const& point : points)
        shape.push_back({ std::round(point.x * scale), std::round(point.y * scale) });
    return shape;
}

std::expected<FShape, std::string> box_shape(FRect const& box, double scale)
{
    auto const corners = TRY(rect_polygon(box, scale));
    return FShape(corners.begin(), corners.end());
}

// Keeps the F on the work area of the monitor that holds it, after the region was
// set. Failures only warn: the region stays.
std::expected<void, std::string> keep_on_work_area(App const& app, platform::Window& window, FLayout const& layout)
{
    auto const scale = window.scale_factor();
    if (!scale)
        return std::unexpected(window_error_text(scale.error()));
    auto const geometry = TRY(measure_f_geometry(window, layout, *scale));
    auto const outer = window.outer_position();
    if (!outer)
        return std::unexpected(window_error_text(outer.error()));
    auto const monitors = list_monitor_areas(app);
    // The body is relative to the window's corner, so it is moved to screen coordinates before it
    // is compared with the monitors. The body is used rather than the bounds, so an open panel
    // does not decide which monitor is chosen.
    auto const* monitor = best_monitor_for_rect(offset_rect(geometry.body, *outer), monitors);
    if (!monitor)
        return std::unexpected(std::string("no monitor is available for the F"));
    auto const clamped = clamp_f_into_work_area(*outer, geometry, *monitor);
    // The side change is sent even when the window itself need not move.
    if (clamped.side_change != PanelSide::None)
        emit_f_panel_side(app, window, clamped.side_change);
    if (clamped.position != *outer)
        if (auto moved = window.set_position(clamped.position); !moved)
            return std::unexpected(window_error_text(moved.error()));
    return {};
}

std::expected<void, std::string> set_f_region(platform::Window& window, FLayout const& layout)
{
    auto const scale = window.scale_factor();
    if (!scale)
        return std::unexpected(window_error_text(scale.error()));
    // The shapes and the offset are ready before the window is changed, so a malformed layout
    // fails without reaching set_region.
    auto const shapes = TRY(f_region_shapes(layout, *scale));
    // Layout points count from the client area but a window region counts from the window's outer
    // corner, hence the offset.
    auto const offset = TRY(read_f_window_frame(window));
    if (auto set = window.set_region(offset_region_points(shapes, offset)); !set)
        return std::unexpected(
            set.error().kind() == ErrorKind::Unavailable ? set.error().message() : std::string("SetWindowRgn failed"));
    return {};
}

} // namespace

std::expected<std::vector<FShape>, std::string> f_region_shapes(FLayout const& layout, double scale)
{
    // A bad scale is an error here and is not replaced by 1.0 as usable_scale would do.
    if (!std::isfinite(scale) || scale <= 0)
        return std::unexpected(std::string("Window scale factor must be positive and finite"));
    if (!is_usable_outline(layout.x))
        return std::unexpected(std::string("Overlay F polygon is malformed"));
    FShape companion;
    if (layout.bot_shape) {
        // A malformed companion outline fails the whole layout; there is no falling back to `bot`,
        // which serves only when no outline was sent.
        if (!is_usable_outline(*layout.bot_shape))
            return std::unexpected(std::string("Overlay companion outline is malformed"));
        companion = scaled(*layout.bot_shape, scale);
    } else {
        companion = TRY(box_shape(layout.bot, scale));
    }
    std::vector<FShape> shapes { scaled(layout.x, scale), std::move(companion) };
    // The outline and the companion come first, then the boxes that are present, giving two to
    // five shapes. A present box with invalid dimensions fails the whole region.
    for (auto const* box : { &layout.theme_pill, &layout.drag_handle, &layout.popover })
        if (*box)
            shapes.push_back(TRY(box_shape(**box, scale)));
    return shapes;
}

std::vector<platform::RegionPolygon> offset_region_points(
    std::vector<FShape> const& shapes, platform::PhysicalPosition offset)
{
    std::vector<platform::RegionPolygon> polygons;
    polygons.reserve(shapes.size());
    for (auto const& shape : shapes) {
        platform::RegionPolygon polygon;
        polygon.reserve(shape.size());
        // The sum is formed in doubles and then saturated, so it cannot overflow. An x of 10.4 at
        // scale 1.5 was rounded to 16, and an offset of 8 makes it 24.
        for (auto const& point : shape)
            polygon.push_back({ saturate_i32(point.x + offset.x), saturate_i32(point.y + offset.y) });
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

std::expected<FPlacementResult, std::string> update_f_region(
    App const& app, platform::Window& window, FLayout const& layout)
{
    if (auto set = set_f_region(window, layout); !set) {
        log::error(log_target, fmt::format("F overlay region update failed: {}", set.error()));
        // The answer is then the fallback that took place, or an error if no window could be
        // shown; the work-area step is skipped.
        return recover_from_f_failure("F region update", set.error(), window, app);
    }
    if (auto kept = keep_on_work_area(app, window, layout); !kept)
        log::warn(log_target, fmt::format("F could not be kept on the work area: {}", kept.error()));
    return FRegionApplied {};
}

void keep_f_anchored(platform::Window& window, std::optional<FLayout> const& previous, FLayout const& layout)
{
    if (!window.is_visible())
        return;
    auto const scale = window.scale_factor();
    if (!scale || !previous)
        return;
    // Only the outline is compared, so a popover that opens or closes does not move the window by
    // itself. Without two usable outlines there is nothing to align and the window stays.
    auto const before = f_outline_bounds(previous->x);
    auto const after = f_outline_bounds(layout.x);
    if (!before || !after)
        return;
    // The window moves by the opposite of the outline's shift. If the outline's left edge goes
    // from 20 to 60 at scale 1.5, dx is 60 and a window at 500 moves to 440; the edge stays at 530
    // on the screen, as 500 + 30 and as 440 + 90.
    auto const dx = saturate_i32(std::round((after->x - before->x) * *scale));
    auto const dy = saturate_i32(std::round((after->y - before->y) * *scale));
    if (dx == 0 && dy == 0)
        return;
    auto const outer = window.outer_position();
    if (!outer)
        return;
    (void)window.set_position({ sub_sat(outer->x, dx), sub_sat(outer->y, dy) });
}

} // namespace fenk::quickroute
