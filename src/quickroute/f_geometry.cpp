/*
 * Works out where the floating F should stand, in physical pixels, without touching a window.
 * f_bounds_at_scale turns a layout into rectangles relative to the window's anchor,
 * best_monitor_for_rect picks a monitor for a screen rectangle, and clamp_f_into_work_area moves
 * the anchor until the rectangles fit. Coordinates are added with saturation, so extreme values
 * stop at the 32-bit limits instead of wrapping.
 */
#include "quickroute/f_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fenk::quickroute {

ScreenRect offset_rect(ScreenRect const& rect, platform::PhysicalPosition by)
{
    return { add_sat(rect.left, by.x), add_sat(rect.top, by.y), add_sat(rect.right, by.x), add_sat(rect.bottom, by.y) };
}

MonitorArea monitor_area(platform::Monitor const& monitor)
{
    // The far edges are summed in 64 bits and then capped: x 2147483000 with width 1000 gives
    // 2147484000, which becomes 2147483647.
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    auto const& area = monitor.work_area;
    return MonitorArea {
        .name = monitor.name.value_or(""),
        .work_area
        = { area.x, area.y, static_cast<std::int32_t>(std::min<std::int64_t>(area.x + std::int64_t(area.width), high)),
            static_cast<std::int32_t>(std::min<std::int64_t>(area.y + std::int64_t(area.height), high)) },
        .scale = monitor.scale_factor,
    };
}

// Any side other than Left, None included, reads as "right".
std::string_view panel_side_word(PanelSide side) { return side == PanelSide::Left ? "left" : "right"; }

FGeometry f_bounds_at_scale(
    FWindowFrame const& frame, std::optional<FLayout> const& layout, double scale, BodyFallback fallback)
{
    auto const [ox, oy] = frame.client_offset;
    auto const client = [&](double lx, double ly) {
        return platform::PhysicalPosition { add_sat(ox, scaled_i32(lx, scale)), add_sat(oy, scaled_i32(ly, scale)) };
    };
    // Both corners are scaled, not the size, so boxes with a common edge value meet at the same
    // pixel however scaling rounds.
    auto const client_rect = [&](FRect const& box) {
        auto const near = client(box.x, box.y);
        auto const far = client(box.x + box.width, box.y + box.height);
        return ScreenRect { near.x, near.y, far.x, far.y };
    };

    FGeometry geometry;
    auto const shown = layout ? f_layout_bounds(*layout) : std::nullopt;
    // Without a layout, or when it has no bounds, the whole outer frame counts as shown.
    geometry.bounds = shown ? client_rect(*shown) : frame.outer;

    auto const outline = layout ? f_outline_bounds(layout->x) : std::nullopt;
    if (outline)
        geometry.body = client_rect(*outline);
    else
        geometry.body = fallback == BodyFallback::Bounds ? geometry.bounds : frame.outer;

    // The panel's side follows from comparing centres, with a tie going right. An outline from 100
    // to 160 has its centre at 130; a panel at 170 with width 200 has its centre at 270, so it
    // lies right and reaches 370 - 160 = 210 beyond the outline, or 315 pixels at scale 1.5. A
    // panel that does not stick out, or has no finite reach, leaves side and reach at their
    // defaults.
    if (outline && layout->popover) {
        auto const& panel = *layout->popover;
        double const min_x = outline->x;
        double const max_x = outline->x + outline->width;
        double const f_centre = min_x + (max_x - min_x) / 2;
        double const panel_centre = panel.x + panel.width / 2;
        bool const right = f_centre <= panel_centre;
        double const reach = right ? panel.x + panel.width - max_x : min_x - panel.x;
        if (std::isfinite(reach) && reach > 0) {
            geometry.panel_side = right ? PanelSide::Right : PanelSide::Left;
            geometry.panel_reach = scaled_i32(reach, scale);
        }
    }
    return geometry;
}

namespace {

bool is_empty(ScreenRect const& area) { return area.right <= area.left || area.bottom <= area.top; }

std::int64_t overlap_area(ScreenRect const& a, ScreenRect const& b)
{
    // The edges are widened before subtracting, since the difference of two 32-bit values may not
    // fit 32 bits. Rectangles that merely touch overlap by 0.
    std::int64_t const width = std::int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
    std::int64_t const height = std::int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

std::int64_t gap(std::int32_t near, std::int32_t far, std::int32_t area_near, std::int32_t area_far)
{
    // Intervals that overlap or touch have no gap. For 1950 to 2050 beside an area from 0 to 1920
    // it is 30.
    if (far < area_near)
        return std::int64_t(area_near) - far;
    if (near > area_far)
        return std::int64_t(near) - area_far;
    return 0;
}

// The anchor on one axis after the shift that fits [near, far] into the area.
std::int32_t fit_axis(
    std::int32_t anchor, std::int32_t near, std::int32_t far, std::int32_t area_near, std::int32_t area_far)
{
    // With anchor 1800, a span of 0 to 300 and an area of 0 to 1920, the far edge at 2100 gives a
    // shift of -180 and the result 1620. The near edge is checked last and wins when the span is
    // too large: with 0 to 2000 the anchor ends at 0.
    std::int32_t shift = 0;
    if (add_sat(anchor, far) > area_far)
        shift = sub_sat(area_far, add_sat(anchor, far));
    if (add_sat(add_sat(anchor, near), shift) < area_near)
        shift = sub_sat(area_near, add_sat(anchor, near));
    return add_sat(anchor, shift);
}

platform::PhysicalPosition fit(platform::PhysicalPosition anchor, ScreenRect const& rect, ScreenRect const& area)
{
    return { fit_axis(anchor.x, rect.left, rect.right, area.left, area.right),
        fit_axis(anchor.y, rect.top, rect.bottom, area.top, area.bottom) };
}

} // namespace

// The result points into the caller's span and is null when the span holds no monitor with a
// non-empty work area.
MonitorArea const* best_monitor_for_rect(ScreenRect const& rect, std::span<MonitorArea const> monitors)
{
    MonitorArea const* best = nullptr;
    std::int64_t best_overlap = -1;
    for (auto const& monitor : monitors) {
        if (is_empty(monitor.work_area))
            continue;
        auto const overlap = overlap_area(rect, monitor.work_area);
        // On equal overlap the later monitor wins.
        if (overlap >= best_overlap) {
            best = &monitor;
            best_overlap = overlap;
        }
    }
    // With no overlap anywhere, the nearest monitor is searched for instead.
    if (best && best_overlap > 0)
        return best;

    best = nullptr;
    std::uint64_t best_distance = 0;
    for (auto const& monitor : monitors) {
        if (is_empty(monitor.work_area))
            continue;
        auto const& area = monitor.work_area;
        auto const dx = gap(rect.left, rect.right, area.left, area.right);
        auto const dy = gap(rect.top, rect.bottom, area.top, area.bottom);
        // A gap stays below 2^32, so each square fits 64 unsigned bits; their sum
        // saturates.
        std::uint64_t const squares[]
            = { std::uint64_t(dx) * std::uint64_t(dx), std::uint64_t(dy) * std::uint64_t(dy) };
        std::uint64_t const distance = squares[0] > std::numeric_limits<std::uint64_t>::max() - squares[1]
            ? std::numeric_limits<std::uint64_t>::max()
            : squares[0] + squares[1];
        // Squared distances order monitors as true distances would, so no root is needed. Here the
        // earlier monitor wins a tie.
        if (!best || distance < best_distance) {
            best = &monitor;
            best_distance = distance;
        }
    }
    return best;
}

ClampResult clamp_f_into_work_area(
    platform::PhysicalPosition anchor, FGeometry const& geometry, MonitorArea const& monitor)
{
    auto const& work = monitor.work_area;
    if (geometry.panel_side == PanelSide::None)
        return { monitor, fit(anchor, geometry.bounds, work), PanelSide::None };

    // The body is fitted without the panel first, to measure the room beside it. In a work area
    // from 0 to 1920, a body from 1740 to 1800 has 120 on the right and 1740 on the left, so a
    // reach of 315 asks for the left. If neither side is wide enough, the roomier one is taken,
    // and right on a tie.
    auto const outline_fitted = fit(anchor, geometry.body, work);
    auto const room_right = sub_sat(work.right, add_sat(outline_fitted.x, geometry.body.right));
    PanelSide wanted = PanelSide::Right;
    if (room_right < geometry.panel_reach) {
        auto const room_left = sub_sat(add_sat(outline_fitted.x, geometry.body.left), work.left);
        wanted = room_left > room_right ? PanelSide::Left : PanelSide::Right;
    }
    // The bounds still describe the panel on its old side, so just the body is fitted and the
    // wanted side is returned.
    if (wanted != geometry.panel_side)
        return { monitor, outline_fitted, wanted };
    // The panel is already on the wanted side, so the full bounds are fitted and None reports that
    // no change of side is needed.
    return { monitor, fit(outline_fitted, geometry.bounds, work), PanelSide::None };
}

} // namespace fenk::quickroute
