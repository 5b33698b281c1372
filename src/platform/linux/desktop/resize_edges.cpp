/*
 * Maps a pointer position to the side or corner of the window it would resize, and that edge to a
 * cursor name; both functions are pure and keep no state.
 */
#include "platform/linux/desktop/resize_edges.h"

namespace fenk::desktop {

std::optional<ResizeEdge> resize_edge_at(double x, double y, double width, double height)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return std::nullopt;
    bool const left = x < resize_border;
    bool const right = x >= width - resize_border;
    bool const top = y < resize_border;
    bool const bottom = y >= height - resize_border;
    if (!left && !right && !top && !bottom)
        return std::nullopt;
    // Near a corner the band resizes both ways.
    bool const near_left = x < resize_corner;
    bool const near_right = x >= width - resize_corner;
    bool const near_top = y < resize_corner;
    bool const near_bottom = y >= height - resize_corner;
    // Corners are tested before plain sides because their points also satisfy a side's test. In an
    // 800 × 600 area, (10, 2) is in the top band and within 16 of both the top and the left, so it
    // gives NorthWest, while (20, 2) gives North. (10, 10) was already turned away, being outside
    // the 6 pixel band.
    if ((top || left) && near_top && near_left)
        return ResizeEdge::NorthWest;
    if ((top || right) && near_top && near_right)
        return ResizeEdge::NorthEast;
    if ((bottom || left) && near_bottom && near_left)
        return ResizeEdge::SouthWest;
    if ((bottom || right) && near_bottom && near_right)
        return ResizeEdge::SouthEast;
    if (top)
        return ResizeEdge::North;
    if (bottom)
        return ResizeEdge::South;
    // Neither top nor bottom holds here, so left or right must.
    return left ? ResizeEdge::West : ResizeEdge::East;
}

char const* resize_cursor_name(ResizeEdge edge)
{
    switch (edge) {
    case ResizeEdge::NorthWest:
        return "nw-resize";
    case ResizeEdge::North:
        return "n-resize";
    case ResizeEdge::NorthEast:
        return "ne-resize";
    case ResizeEdge::West:
        return "w-resize";
    case ResizeEdge::East:
        return "e-resize";
    case ResizeEdge::SouthWest:
        return "sw-resize";
    case ResizeEdge::South:
        return "s-resize";
    case ResizeEdge::SouthEast:
        return "se-resize";
    }
    return "default";
}

} // namespace fenk::desktop
