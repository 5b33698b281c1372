/*
 * Checks resize_edge_at against a table of points in one window size: each row holds a point and
 * the edge it must give, or nothing, and the loop reports a failing row by its name.
 */
#include <gtest/gtest.h>

#include "platform/linux/desktop/resize_edges.h"

namespace fenk::desktop {
namespace {

// The rows fix the limits: x 5.9 lies in the left band and 6 does not, while 985, 599 counts as a
// corner although it is 15 pixels from the right side.
TEST(ResizeEdges, the_outer_band_resizes_and_its_corners_both_ways)
{
    struct Case {
        char const* name;
        double x;
        double y;
        std::optional<ResizeEdge> expected;
    };
    // A 1000 × 600 window.
    Case const cases[] = {
        { "inside", 500, 300, std::nullopt },
        { "just inside the band", 6, 300, std::nullopt },
        { "left band", 5.9, 300, ResizeEdge::West },
        { "right band", 999, 300, ResizeEdge::East },
        { "top band", 500, 0, ResizeEdge::North },
        { "bottom band", 500, 595, ResizeEdge::South },
        { "the corner itself", 0, 0, ResizeEdge::NorthWest },
        { "top band near the right corner", 990, 2, ResizeEdge::NorthEast },
        { "left band near the bottom corner", 1, 590, ResizeEdge::SouthWest },
        { "bottom band near the right corner", 985, 599, ResizeEdge::SouthEast },
        { "near a corner but not in the band", 10, 10, std::nullopt },
        { "outside the window", -1, 300, std::nullopt },
        { "past the right side", 1000, 300, std::nullopt },
    };
    for (auto const& row : cases)
        EXPECT_EQ(resize_edge_at(row.x, row.y, 1000, 600), row.expected) << row.name;
}

} // namespace
} // namespace fenk::desktop
