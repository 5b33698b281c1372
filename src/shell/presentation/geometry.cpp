/*
 * Works out where the compact and the full window go, as plain arithmetic on physical pixels.
 * Logical sizes are scaled and rounded to unsigned 32 bits; edges are then summed in signed 64
 * bits, where adding a width cannot wrap, and narrowed with saturation at the end. A saved place
 * is used only while it still fits the present work areas; otherwise a default is derived from the
 * work area.
 */
#include "shell/presentation/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fenk::shell {
namespace {

std::int32_t saturating_i32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// NaN, infinity, zero and negative scales count as 1.0.
double normalised_scale(double scale) { return std::isfinite(scale) && scale > 0.0 ? scale : 1.0; }

std::uint32_t saturating_u32(double value)
{
    if (std::isnan(value) || value <= 0.0)
        return 0;
    double const rounded = std::round(value); // halves away from zero
    // Compared before the cast, since converting a double outside the target's range is undefined;
    // infinity ends here too.
    if (rounded >= 4294967295.0)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(rounded);
}

std::uint32_t to_physical(double logical, double scale) { return saturating_u32(logical * normalised_scale(scale)); }

double clamp_compact_height(double height)
{
    // NaN would pass through std::clamp, and saturating_u32 would then make it a height of 0.
    if (std::isnan(height))
        return compact_default_height;
    return std::clamp(height, compact_min_height, compact_max_height);
}

Rect compact_window_rect(
    Rect work, std::string_view monitor_name, double scale, double height, std::optional<SavedCompactPos> const& saved)
{
    double const s = normalised_scale(scale);
    std::uint32_t const width = to_physical(compact_width_logical, s);
    std::uint32_t const physical_height = to_physical(clamp_compact_height(height), s);

    // The offset is relative to the work area, so it follows a monitor that moved: dx 100 on an
    // area starting at 1920 gives x 2020.
    if (saved && saved->monitor == monitor_name) {
        std::int32_t const x = saturating_i32(std::int64_t(work.x) + saved->dx);
        std::int32_t const y = saturating_i32(std::int64_t(work.y) + saved->dy);
        // The whole window has to fit, touching edges allowed; after a change of scale or
        // resolution this can fail, and the corner below is used.
        bool const inside = x >= work.x && y >= work.y && std::int64_t(x) + width <= std::int64_t(work.x) + work.w
            && std::int64_t(y) + physical_height <= std::int64_t(work.y) + work.h;
        if (inside)
            return { x, y, width, physical_height };
    }

    std::int64_t const margin = to_physical(compact_margin_logical, s);
    // Bottom right corner, a margin from both edges: in an area from 0 to 1920, width 480 and
    // margin 24 give x 1416. A window too large for that starts at the area's own left or top
    // edge.
    std::int64_t const x = std::max<std::int64_t>(work.x, std::int64_t(work.x) + work.w - width - margin);
    std::int64_t const y = std::max<std::int64_t>(work.y, std::int64_t(work.y) + work.h - physical_height - margin);
    return { saturating_i32(x), saturating_i32(y), width, physical_height };
}

Rect clamp_into_work_area(Rect rect, std::uint32_t new_height, Rect work)
{
    std::int64_t x = work.x;
    // std::clamp needs a lower bound no greater than the upper one, which the test ensures.
    if (rect.w < work.w)
        x = std::clamp<std::int64_t>(rect.x, work.x, std::int64_t(work.x) + work.w - rect.w);
    std::int64_t y = work.y;
    if (new_height < work.h) {
        // The bottom edge stays where it was: y 100 with height 600 shrunk to 200 gives y 500, and
        // both end at 700.
        std::int64_t const bottom_kept = std::int64_t(rect.y) + rect.h - new_height;
        y = std::clamp<std::int64_t>(bottom_kept, work.y, std::int64_t(work.y) + work.h - new_height);
    }
    return { saturating_i32(x), saturating_i32(y), rect.w, new_height };
}

SavedCompactPos compact_offset_on_monitor(
    std::int32_t x, std::int32_t y, std::int32_t work_x, std::int32_t work_y, std::string_view monitor_name)
{
    return { std::string(monitor_name), saturating_i32(std::int64_t(x) - work_x),
        saturating_i32(std::int64_t(y) - work_y) };
}

Rect full_window_rect(
    Rect work, double scale, std::optional<SavedFull> const& saved, std::vector<Rect> const& work_areas)
{
    if (saved) {
        Rect const& r = saved->rect;
        // No window is larger than the virtual screen, whose coordinates are 32-bit
        // signed; a larger side (a hand-edited file) makes the rectangle invalid and
        // keeps the area and the doubled overlap below within 64 bits.
        constexpr std::uint32_t largest_side = std::numeric_limits<std::int32_t>::max();
        bool const plausible = r.w <= largest_side && r.h <= largest_side;
        // Zero stands for an implausible or an empty rectangle; both fall through to the default.
        std::int64_t const area = plausible ? std::int64_t(r.w) * r.h : 0;
        if (area > 0) {
            for (auto const& candidate : work_areas) {
                std::int64_t const left = std::max<std::int64_t>(r.x, candidate.x);
                std::int64_t const top = std::max<std::int64_t>(r.y, candidate.y);
                std::int64_t const right
                    = std::min<std::int64_t>(std::int64_t(r.x) + r.w, std::int64_t(candidate.x) + candidate.w);
                std::int64_t const bottom
                    = std::min<std::int64_t>(std::int64_t(r.y) + r.h, std::int64_t(candidate.y) + candidate.h);
                std::int64_t const overlap = (right <= left || bottom <= top) ? 0 : (right - left) * (bottom - top);
                // At least half must lie on one work area; parts on several are not added up. A
                // window 1000 by 800 that hangs 500 over the left edge of the only area covers
                // 400000 of 800000 and is kept.
                if (2 * overlap >= area)
                    return r;
            }
        }
    }
    double const s = normalised_scale(scale);
    std::uint32_t const width = std::min(to_physical(full_default_width, s), work.w);
    std::uint32_t const height = std::min(to_physical(full_default_height, s), work.h);
    // Centred: 1200 in 1920 leaves 720, so 360 on the left. The size was capped to the area above,
    // so the difference is never negative.
    std::int64_t const x = std::int64_t(work.x) + (std::int64_t(work.w) - width) / 2;
    std::int64_t const y = std::int64_t(work.y) + (std::int64_t(work.h) - height) / 2;
    return { saturating_i32(x), saturating_i32(y), width, height };
}

} // namespace fenk::shell
