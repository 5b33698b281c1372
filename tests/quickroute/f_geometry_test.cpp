/*
 * Checks the screen arithmetic that places the window: choosing a monitor for a rectangle,
 * measuring a layout in screen pixels, and clamping the result into a work area. The tables pass
 * plain values in and compare plain values out, so no window or desktop is needed. ScreenRect
 * holds left, top, right and bottom edges, while FRect and the platform's work area hold a
 * position with a width and height; mixing the two up is the easiest mistake to make when adding
 * rows.
 */
#include <limits>

#include <gtest/gtest.h>

#include "quickroute/f_geometry.h"

namespace fenk::quickroute {
namespace {

MonitorArea monitor(std::string name, ScreenRect work, double scale = 1.0)
{
    return MonitorArea { std::move(name), work, scale };
}

// Without a panel the body and the bounds are the same rectangle, the reach is 0 and there is no
// side to turn.
FGeometry without_panel(ScreenRect bounds) { return FGeometry { bounds, bounds, 0, PanelSide::None }; }

// The body is what gets fitted, not the bounds with the panel. In the first row 1920 - 400 = 1520
// and 1040 - 600 = 440 are the furthest positions that still fit. A window larger than the area
// cannot satisfy both edges, and there the left and top edges win, giving 0, 0.
TEST(FGeometryClamp, fits_the_window_or_turns_the_panel)
{
    auto const work = monitor("A", { 0, 0, 1920, 1040 });
    struct Case {
        char const* name;
        platform::PhysicalPosition anchor;
        FGeometry geometry;
        platform::PhysicalPosition position;
        // The side the panel has to change to; None means that it stays where it is, not that
        // there is no panel.
        PanelSide side_change;
    };
    Case const cases[] = {
        { "worked example without a panel", { 1800, 900 }, without_panel({ 0, 0, 400, 600 }), { 1520, 440 },
            PanelSide::None },
        { "already inside", { 100, 100 }, without_panel({ 0, 0, 400, 600 }), { 100, 100 }, PanelSide::None },
        { "larger than the work area keeps its near edges", { 500, -50 }, without_panel({ 0, 0, 3000, 2000 }), { 0, 0 },
            PanelSide::None },
        { "too little room on the right turns the panel left", { 1500, 100 },
            FGeometry { { 10, 10, 370, 370 }, { 10, 10, 700, 370 }, 300, PanelSide::Right }, { 1500, 100 },
            PanelSide::Left },
        { "room equal to the reach keeps the panel right", { 1250, 100 },
            FGeometry { { 10, 10, 370, 370 }, { 10, 10, 670, 370 }, 300, PanelSide::Right }, { 1250, 100 },
            PanelSide::None },
        { "equal room on both sides wants the right", { -10, 100 },
            FGeometry { { 10, 10, 1910, 370 }, { 10, 10, 2000, 370 }, 300, PanelSide::Left }, { -10, 100 },
            PanelSide::Right },
        { "a left panel that still fits stays; the outline is fitted first", { 1600, 100 },
            FGeometry { { 300, 10, 400, 370 }, { 0, 10, 400, 370 }, 300, PanelSide::Left }, { 1520, 100 },
            PanelSide::None },
        { "a left panel turns right whenever the right has room", { 100, 100 },
            FGeometry { { 300, 10, 400, 370 }, { 0, 10, 400, 370 }, 300, PanelSide::Left }, { 100, 100 },
            PanelSide::Right },
    };
    for (auto const& row : cases) {
        // The side is judged after the fit. At x 1500 the body ends at 1870, which leaves 50
        // pixels for a reach of 300, so the panel turns left. At 1250 it ends at 1620 and exactly
        // 300 remain, which is enough. At 1600 the body would end at 2000, so the window first
        // goes back to 1520, and with nothing left on the right the left panel stays.
        auto const result = clamp_f_into_work_area(row.anchor, row.geometry, work);
        EXPECT_EQ(result.position, row.position) << row.name;
        EXPECT_EQ(result.side_change, row.side_change) << row.name;
        EXPECT_EQ(result.monitor, work) << row.name;
    }
}

// Ties go opposite ways: equal overlap takes the later monitor, equal distance the earlier one.
// The rectangle 900 to 1200 shares 100 columns with "left" and 200 with "right". The flat one at y
// 1500 lies 500 below "left" and 500 above "below".
TEST(FGeometryBestMonitor, overlap_then_nearest)
{
    std::vector<MonitorArea> const monitors {
        monitor("left", { 0, 0, 1000, 1000 }),
        monitor("right", { 1000, 0, 2000, 1000 }),
        monitor("empty", { 5000, 0, 5000, 1000 }),
        monitor("below", { 0, 2000, 1000, 3000 }),
    };
    struct Case {
        char const* name;
        ScreenRect rect;
        char const* expected;
    };
    Case const cases[] = {
        { "most overlap", { 900, 0, 1200, 100 }, "right" },
        { "equal overlap: the later one", { 900, 0, 1100, 100 }, "right" },
        { "no overlap: the nearest", { 0, 1200, 100, 1300 }, "left" },
        { "equally near: the earlier one", { 0, 1500, 100, 1500 }, "left" },
        { "an empty work area is never chosen", { 5000, 0, 5100, 100 }, "right" },
    };
    for (auto const& row : cases) {
        auto const* best = best_monitor_for_rect(row.rect, monitors);
        ASSERT_TRUE(best) << row.name;
        EXPECT_EQ(best->name, row.expected) << row.name;
    }
    // With no monitor of a usable size the answer is a null pointer, so a caller has to test it
    // before reading the name.
    std::vector<MonitorArea> const only_empty { monitor("empty", { 0, 0, 0, 100 }) };
    EXPECT_EQ(best_monitor_for_rect({ 0, 0, 10, 10 }, only_empty), nullptr);
    EXPECT_EQ(best_monitor_for_rect({ 0, 0, 10, 10 }, {}), nullptr);
}

FLayout f_with_panel(FRect panel)
{
    FLayout layout;
    layout.x = { { 100, 0 }, { 200, 0 }, { 200, 100 }, { 100, 100 } };
    layout.bot = { 120, 110, 60, 40 };
    layout.popover = panel;
    return layout;
}

// Layout coordinates are scaled first and then moved by the frame's inner offset of 8, 31. At
// scale 1.5 the body's left edge is 100 * 1.5 + 8 = 158 and its right edge 200 * 1.5 + 8 = 308.
// The panel ends at 360 * 1.5 + 8 = 548, so it reaches 548 - 308 = 240 beyond the body.
TEST(FGeometryMeasure, scales_the_layout_and_finds_the_panel_side)
{
    FWindowFrame const frame { { 8, 31 }, { 0, 0, 600, 400 } };
    struct Case {
        char const* name;
        std::optional<FLayout> layout;
        double scale;
        FGeometry expected;
    };
    Case const cases[] = {
        { "no layout: the window's rectangle", std::nullopt, 1.0,
            FGeometry { { 0, 0, 600, 400 }, { 0, 0, 600, 400 }, 0, PanelSide::None } },
        { "panel on the right at scale 1.5", f_with_panel({ 210, 0, 150, 200 }), 1.5,
            FGeometry { { 158, 31, 308, 181 }, { 158, 31, 548, 331 }, 240, PanelSide::Right } },
        { "panel on the left", f_with_panel({ 0, 0, 90, 50 }), 1.0,
            FGeometry { { 108, 31, 208, 131 }, { 8, 31, 208, 181 }, 100, PanelSide::Left } },
        { "panel centred on the F counts as right", f_with_panel({ 50, 0, 200, 50 }), 1.0,
            FGeometry { { 108, 31, 208, 131 }, { 58, 31, 258, 181 }, 50, PanelSide::Right } },
        { "panel inside the F's extent has no side", f_with_panel({ 120, 0, 20, 50 }), 1.0,
            FGeometry { { 108, 31, 208, 131 }, { 108, 31, 208, 181 }, 0, PanelSide::None } },
    };
    for (auto const& row : cases)
        EXPECT_EQ(f_bounds_at_scale(frame, row.layout, row.scale), row.expected) << row.name;

    // A flat outline: the body falls back to the bounds or to the window's rectangle.
    FLayout flat = f_with_panel({ 210, 0, 150, 200 });
    // Both points have the same horizontal coordinate, so the outline has no width and cannot
    // serve as a body.
    flat.x = { { 100, 0 }, { 100, 50 } };
    auto const kept = f_bounds_at_scale(frame, flat, 1.0, BodyFallback::Bounds);
    EXPECT_EQ(kept.body, kept.bounds);
    EXPECT_EQ(kept.panel_side, PanelSide::None);
    EXPECT_EQ(f_bounds_at_scale(frame, flat, 1.0, BodyFallback::WindowRect).body, frame.outer);
}

// Left plus width would be 4,000,000,000, beyond the 32-bit range, so the right edge stops at the
// largest value instead of wrapping to a negative one. The bottom edge is an ordinary 10 + 20 =
// 30, and a monitor without a name gets an empty one.
TEST(FGeometryMonitors, work_area_edges_are_capped)
{
    platform::Monitor const huge {
        .name = std::nullopt, .work_area = { 2'000'000'000, 10, 2'000'000'000u, 20 }, .scale_factor = 2.0
    };
    auto const area = monitor_area(huge);
    EXPECT_EQ(area.name, "");
    EXPECT_EQ(area.work_area, (ScreenRect { 2'000'000'000, 10, std::numeric_limits<std::int32_t>::max(), 30 }));
    EXPECT_EQ(area.scale, 2.0);
}

} // namespace
} // namespace fenk::quickroute
