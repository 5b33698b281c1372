/*
 * Checks with tables of numbers where the compact and the full window are placed. The compact
 * window goes to a saved offset or to the bottom-right corner of the work area, and a change of
 * height keeps its bottom edge where it can. The full window takes a saved rectangle or a centred
 * default. Positions are signed and sizes unsigned, so several cases probe the limits of these
 * types.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "shell/presentation/geometry.h"

namespace fenk::shell {
namespace {

// NaN makes each ordered comparison false, so a plain range check can let it through; it has cases
// of its own.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(CompactWindowRect, height_and_scale_rules)
{
    struct Case {
        char const* name;
        double scale;
        double height;
        Rect expected;
    };
    Rect const work { 0, 0, 1920, 1040 };
    // At scale 1 the window is 440 wide with a margin of 12, so x is 1920 - 440 - 12 = 1468 and y
    // is 1040 - 150 - 12 = 878 for a height of 150. Heights are held between 52 and 360. Scale 1.5
    // turns 440, 200 and 12 into 660, 300 and 18, giving x 1242 and y 722.
    Case const cases[] = {
        { "a NaN height is 150", 1.0, nan, { 1920 - 440 - 12, 1040 - 150 - 12, 440, 150 } },
        { "a low height is 52", 1.0, 10, { 1468, 1040 - 52 - 12, 440, 52 } },
        { "a high height is 360", 1.0, 1000, { 1468, 1040 - 360 - 12, 440, 360 } },
        { "scale 1.5 scales width, height and margin", 1.5, 200, { 1920 - 660 - 18, 1040 - 300 - 18, 660, 300 } },
        { "scale 0 counts as 1", 0.0, 150, { 1468, 878, 440, 150 } },
        { "a negative scale counts as 1", -2.0, 150, { 1468, 878, 440, 150 } },
        { "an infinite scale counts as 1", inf, 150, { 1468, 878, 440, 150 } },
        { "a NaN scale counts as 1", nan, 150, { 1468, 878, 440, 150 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(compact_window_rect(work, "M", c.scale, c.height, std::nullopt), c.expected) << c.name;
}

TEST(CompactWindowRect, a_saved_position_is_used_only_on_its_monitor_and_inside_the_work_area)
{
    // An origin away from zero shows that the saved offset is added to it: 10, 20 becomes 110, 70.
    Rect const work { 100, 50, 1000, 700 };
    Rect const corner { 100 + 1000 - 440 - 12, 50 + 700 - 150 - 12, 440, 150 };
    struct Case {
        char const* name;
        SavedCompactPos saved;
        Rect expected;
    };
    // The largest offsets that fit are 1000 - 440 = 560 and 700 - 150 = 550; one more on either
    // axis falls back to the corner. In the overflow case the sum of origin and offset exceeds 32
    // bits and must not wrap round into the work area.
    Case const cases[] = {
        { "same monitor, inside", { "M", 10, 20 }, { 110, 70, 440, 150 } },
        { "another monitor's name", { "N", 10, 20 }, corner },
        { "a name that only starts alike", { "M2", 10, 20 }, corner },
        { "a negative dx", { "M", -1, 20 }, corner },
        { "a negative dy", { "M", 10, -1 }, corner },
        { "past the right edge", { "M", 561, 0 }, corner },
        { "flush with the right and bottom edges", { "M", 560, 550 }, { 660, 600, 440, 150 } },
        { "past the bottom edge", { "M", 0, 551 }, corner },
        { "an offset that would overflow", { "M", std::numeric_limits<std::int32_t>::max(), 0 }, corner },
    };
    for (auto const& c : cases)
        EXPECT_EQ(compact_window_rect(work, "M", 1.0, 150, c.saved), c.expected) << c.name;
}

TEST(CompactWindowRect, a_work_area_narrower_than_the_window_puts_it_at_the_left_and_top_edges)
{
    // The corner would lie at 300 - 440 - 12, left of the work area. The position stops at the
    // edge while the size stays as it is.
    EXPECT_EQ(compact_window_rect({ 5, 7, 300, 100 }, "M", 1.0, 150, std::nullopt), (Rect { 5, 7, 440, 150 }));
}

TEST(ClampIntoWorkArea, keeps_the_bottom_edge_and_the_window_inside)
{
    Rect const work { 0, 0, 1000, 800 };
    struct Case {
        char const* name;
        Rect rect;
        std::uint32_t height;
        Rect expected;
    };
    // The bottom edge is y plus the old height: 500 + 100 = 600, so a height of 200 puts y at 400.
    // With y at 20 the result would be -80 and is raised to 0. When the window is larger than the
    // work area, its left and top edges win and it sticks out on the far side.
    Case const cases[] = {
        { "growing keeps the bottom edge", { 100, 500, 440, 100 }, 200, { 100, 400, 440, 200 } },
        { "growing past the top is pulled down", { 100, 20, 440, 100 }, 200, { 100, 0, 440, 200 } },
        { "a window past the right edge is pulled in", { 900, 500, 440, 100 }, 100, { 560, 500, 440, 100 } },
        { "a window wider than the work area sits at its left", { 300, 500, 1200, 100 }, 100, { 0, 500, 1200, 100 } },
        { "a height equal to the work area's", { 100, 500, 440, 100 }, 800, { 100, 0, 440, 800 } },
        { "a height above the work area's", { 100, 500, 440, 100 }, 900, { 100, 0, 440, 900 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(clamp_into_work_area(c.rect, c.height, work), c.expected) << c.name;
}

TEST(CompactOffsetOnMonitor, saturates_at_the_limits)
{
    EXPECT_EQ(compact_offset_on_monitor(150, 90, 100, 50, "M"), (SavedCompactPos { "M", 50, 40 }));
    auto const min = std::numeric_limits<std::int32_t>::min();
    auto const max = std::numeric_limits<std::int32_t>::max();
    // Both differences, min - 1 and max + 1, lie just outside 32 bits and stop at the nearest
    // limit.
    EXPECT_EQ(compact_offset_on_monitor(min, max, 1, -1, "M"), (SavedCompactPos { "M", min, max }));
}

TEST(FullWindowRect, restores_a_saved_rectangle_only_where_half_of_it_is_on_a_monitor)
{
    Rect const work { 0, 0, 1920, 1040 };
    std::vector<Rect> const areas { work, { 1920, 0, 1920, 1040 } };
    // The default is 1280 by 800, centred: (1920 - 1280) / 2 = 320 and (1040 - 800) / 2 = 120.
    Rect const centred { 320, 120, 1280, 800 };
    struct Case {
        char const* name;
        std::optional<SavedFull> saved;
        std::vector<Rect> areas;
        Rect expected;
    };
    // At x -400 a width of 800 leaves 400 columns visible, exactly half, which is enough; at -401
    // only 399 remain. A zero width has no area, so half of it would be covered anywhere, and it
    // needs a refusal of its own.
    Case const cases[] = {
        { "nothing saved gives the centred default", std::nullopt, areas, centred },
        { "a rectangle on the second monitor", SavedFull { { 2000, 100, 800, 600 } }, areas, { 2000, 100, 800, 600 } },
        { "exactly half on a monitor", SavedFull { { -400, 0, 800, 600 } }, { work }, { -400, 0, 800, 600 } },
        { "less than half on a monitor", SavedFull { { -401, 0, 800, 600 } }, { work }, centred },
        { "on a monitor that is gone", SavedFull { { 5000, 0, 800, 600 } }, areas, centred },
        { "a zero width is never restored", SavedFull { { 10, 10, 0, 600 } }, areas, centred },
        { "no work areas listed", SavedFull { { 10, 10, 800, 600 } }, {}, centred },
    };
    for (auto const& c : cases)
        EXPECT_EQ(full_window_rect(work, 1.0, c.saved, c.areas), c.expected) << c.name;
}

TEST(FullWindowRect, a_saved_rectangle_too_large_for_any_screen_is_invalid)
{
    Rect const work { 0, 0, 1920, 1040 };
    Rect const centred = full_window_rect(work, 1.0, std::nullopt, { work });
    constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    for (Rect const saved :
        { Rect { 0, 0, most, most }, Rect { -2147483647 - 1, 0, 2147483648u, 2 }, Rect { 0, 0, 1, most } }) {
        // The second area spans nearly the whole coordinate range and fully contains the second
        // rectangle. That one is thus refused for its width of 2147483648, one more than a signed
        // 32-bit number holds, and not for lying off screen.
        EXPECT_EQ(full_window_rect(work, 1.0, SavedFull { saved, false },
                      { work, { -2147483647 - 1, -2147483647 - 1, most, most } }),
            centred)
            << saved.x << " " << saved.w << " x " << saved.h;
    }
}

TEST(FullWindowRect, the_default_never_exceeds_the_work_area)
{
    // 1280 by 800 fits on neither axis, so both are cut to the work area. At scale 2 below, the
    // default doubles to 2560 by 1600 and is centred at 640, 280.
    EXPECT_EQ(full_window_rect({ 0, 0, 1200, 700 }, 1.0, std::nullopt, {}), (Rect { 0, 0, 1200, 700 }));
    EXPECT_EQ(full_window_rect({ 0, 0, 3840, 2160 }, 2.0, std::nullopt, {}), (Rect { 640, 280, 2560, 1600 }));
}

TEST(SaturatingU32, rounds_half_away_from_zero_and_saturates)
{
    // Exactly one half goes up. Negative numbers and NaN become 0, and too large ones the maximum,
    // since converting them directly would be undefined.
    EXPECT_EQ(saturating_u32(2.5), 3u);
    EXPECT_EQ(saturating_u32(2.4999), 2u);
    EXPECT_EQ(saturating_u32(-3.0), 0u);
    EXPECT_EQ(saturating_u32(nan), 0u);
    EXPECT_EQ(saturating_u32(1e12), std::numeric_limits<std::uint32_t>::max());
}

} // namespace
} // namespace fenk::shell
