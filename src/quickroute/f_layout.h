#pragma once

// The floating F's geometry as its page sends it, the rule that keeps the newest
// layout when calls overtake one another, and the arithmetic every F operation
// shares. Layout coordinates are logical pixels of the window's client area;
// screen coordinates are physical pixels held as signed 32-bit integers.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ipc/json_decode.h"

namespace fenk::quickroute {

struct Point {
    double x { 0 };
    double y { 0 };
    bool operator==(Point const&) const = default;
};

struct FRect {
    double x { 0 };
    double y { 0 };
    double width { 0 };
    double height { 0 };
    bool operator==(FRect const&) const = default;
};

struct FLayout {
    std::vector<Point> x; // the F's outline, one closed polygon
    FRect bot; // the companion figure's box
    std::optional<FRect> popover;
    std::optional<FRect> drag_handle;
    std::optional<FRect> theme_pill;
    std::optional<std::vector<Point>> bot_shape; // the companion's outline, inside `bot`
    std::uint64_t seq { 0 };
    std::string epoch;
    bool operator==(FLayout const&) const = default;
};

// The layout to work with: `incoming`, which also becomes the stored one, unless it
// belongs to the stored layout's page instance (`epoch`) and is older (lower `seq`);
// then the stored layout stays and a copy of it is answered. The caller holds the
// layout lock.
FLayout merge_f_layout(std::optional<FLayout>& stored, FLayout const& incoming);

// The four corners of `box` scaled to physical pixels, clockwise from the top left,
// each edge rounded on its own. Fails with "Overlay rectangle has invalid
// dimensions" for a box that is not finite or has no positive width and height.
std::expected<std::array<Point, 4>, std::string> rect_polygon(FRect const& box, double scale);

// The logical box of everything the layout shows; none when it has no extent in
// both directions or a coordinate is not finite.
std::optional<FRect> f_layout_bounds(FLayout const& layout);

// The box of the outline `x` alone, when it is non-empty, finite and has an extent
// in both directions.
std::optional<FRect> f_outline_bounds(std::vector<Point> const& outline);

// Arithmetic of screen positions: rounding halves away from zero, conversion to
// 32 bits with saturation (NaN gives 0), and saturating sums and differences.
std::int32_t saturate_i32(double value);
std::int32_t scaled_i32(double logical, double scale); // logical × scale, rounded
std::int32_t add_sat(std::int32_t a, std::int32_t b);
std::int32_t sub_sat(std::int32_t a, std::int32_t b);
// A scale factor that is not a finite number above zero counts as 1.0.
double usable_scale(double scale);

} // namespace fenk::quickroute

namespace fenk {

// Reads the `layout` argument: an object with the fields' keys (unknown keys such as
// `arms` skipped) or an array of the field values in order. A refusal names the
// field that does not fit.
template <> struct JsonDecoder<quickroute::FLayout> {
    static std::expected<quickroute::FLayout, std::string> decode(Json const& value);
};

} // namespace fenk
