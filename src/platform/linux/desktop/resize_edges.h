#pragma once

#include <optional>

namespace fenk::desktop {

// The window has no frame of the window manager's, so its own outer band lets the
// user resize it: a press there starts the window manager's resize, and the pointer
// shows the matching arrows.
enum class ResizeEdge { NorthWest, North, NorthEast, West, East, SouthWest, South, SouthEast };

// Logical pixels of the band along each side, and how far from a corner the band
// still resizes both ways.
inline constexpr double resize_border = 6;
inline constexpr double resize_corner = 16;

// The edge under a point of a `width` × `height` area, or none inside the band.
std::optional<ResizeEdge> resize_edge_at(double x, double y, double width, double height);

// The cursor name of CSS (and GDK) that shows resizing at `edge`.
char const* resize_cursor_name(ResizeEdge edge);

} // namespace fenk::desktop
