/*
 * Turns JSON into an FLayout, decides whether it replaces the stored one, and measures it. The
 * decoder checks types, lengths and required fields but neither finiteness nor size; rect_polygon
 * and the box functions do that when the numbers are used, answering an error or none. Screen
 * values pass through a clamp to 32 bits, so an extreme coordinate ends at the edge of the range
 * instead of wrapping. No state is kept here: merge_f_layout writes to the optional its caller
 * owns.
 */
#include "quickroute/f_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "support/json_value.h"
#include "support/result.h"

namespace fenk::quickroute {

FLayout merge_f_layout(std::optional<FLayout>& stored, FLayout const& incoming)
{
    // Sequence numbers compare only within one epoch. With seq 7 stored, an incoming 5 of the same
    // epoch loses, while 5 of another epoch wins, so a page that starts counting again is not
    // locked out. An equal seq replaces the stored layout.
    if (stored && stored->epoch == incoming.epoch && incoming.seq < stored->seq)
        return *stored;
    stored = incoming;
    return incoming;
}

std::int32_t saturate_i32(double value)
{
    // std::clamp lets NaN through, and casting NaN to an integer is undefined, so it has to be
    // caught first.
    if (std::isnan(value))
        return 0;
    // A double holds both 32-bit limits exactly, so clamping to them makes the cast below defined
    // for infinities too. The cast drops a fraction, which is why callers wanting the nearest
    // pixel round first.
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(value, low, high));
}

std::int32_t scaled_i32(double logical, double scale) { return saturate_i32(std::round(logical * scale)); }

namespace {

std::int32_t clamp_i64(std::int64_t value)
{
    // The sum or difference of two 32-bit values fits in 64 bits, so the clamp sees the true
    // result.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// One operand is widened before the addition; adding in 32 bits would overflow before the clamp
// could act. 2147483647 + 1 gives 2147483647.
std::int32_t add_sat(std::int32_t a, std::int32_t b) { return clamp_i64(std::int64_t(a) + b); }
std::int32_t sub_sat(std::int32_t a, std::int32_t b) { return clamp_i64(std::int64_t(a) - b); }

double usable_scale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }

std::expected<std::array<Point, 4>, std::string> rect_polygon(FRect const& box, double scale)
{
    bool const finite
        = std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) && std::isfinite(box.height);
    // Only the box is checked here. f_region_shapes refuses an unusable scale before it calls
    // this.
    if (!finite || box.width <= 0 || box.height <= 0)
        return std::unexpected(std::string("Overlay rectangle has invalid dimensions"));
    double const left = std::round(box.x * scale);
    double const top = std::round(box.y * scale);
    // The far edge is rounded from the sum, not built from a rounded width, so adjoining boxes
    // share an edge. At scale 1.25 a box with x 1 and width 1 spans 1 to 3 (2.5 rounds up), and a
    // neighbour at x 2 also starts at 3.
    double const right = std::round((box.x + box.width) * scale);
    double const bottom = std::round((box.y + box.height) * scale);
    return std::array<Point, 4> { Point { left, top }, Point { right, top }, Point { right, bottom },
        Point { left, bottom } };
}

namespace {

std::optional<FRect> bounding_box(std::vector<Point> const& points)
{
    if (points.empty())
        return std::nullopt;
    // Starting from the first point rather than from zero keeps the origin out of the box when no
    // point lies there.
    double min_x = points.front().x;
    double max_x = min_x;
    double min_y = points.front().y;
    double max_y = min_y;
    for (auto const& point : points) {
        // One bad coordinate voids the whole box. Without this test std::min and std::max would
        // silently pass over a NaN.
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            return std::nullopt;
        min_x = std::min(min_x, point.x);
        max_x = std::max(max_x, point.x);
        min_y = std::min(min_y, point.y);
        max_y = std::max(max_y, point.y);
    }
    // Points on one horizontal or vertical line, or a single point, have no area and count as no
    // box.
    if (!(max_x > min_x && max_y > min_y))
        return std::nullopt;
    return FRect { min_x, min_y, max_x - min_x, max_y - min_y };
}

void add_corners(std::vector<Point>& points, FRect const& box)
{
    // Two opposite corners are enough, since bounding_box looks only at the extremes. The box
    // itself is not validated here.
    points.push_back({ box.x, box.y });
    points.push_back({ box.x + box.width, box.y + box.height });
}

} // namespace

std::optional<FRect> f_outline_bounds(std::vector<Point> const& outline) { return bounding_box(outline); }

std::optional<FRect> f_layout_bounds(FLayout const& layout)
{
    std::vector<Point> points = layout.x;
    // A companion outline takes the place of `bot` entirely: the box is then ignored, even where
    // it reaches further than the outline.
    if (layout.bot_shape)
        points.insert(points.end(), layout.bot_shape->begin(), layout.bot_shape->end());
    else
        add_corners(points, layout.bot);
    for (auto const* box : { &layout.popover, &layout.drag_handle, &layout.theme_pill })
        if (*box)
            add_corners(points, **box);
    return bounding_box(points);
}

} // namespace fenk::quickroute

namespace fenk {
namespace {

using quickroute::FLayout;
using quickroute::FRect;
using quickroute::Point;
using Decoded = std::expected<void, std::string>;

std::string at(std::string_view field, std::string const& message) { return fmt::format("`{}`: {}", field, message); }

std::expected<double, std::string> number(Json const& value, std::string_view field)
{
    // Integers are accepted as well and become doubles.
    if (!value.is_number())
        return std::unexpected(at(field, invalid_type(value, "f64")));
    return value.get<double>();
}

// An object with all of `keys` (others skipped) or an array of exactly their values.
std::expected<std::vector<double>, std::string> numbers_of(
    Json const& value, std::string_view field, std::initializer_list<char const*> keys, std::string_view type)
{
    std::vector<double> numbers;
    if (value.is_object()) {
        // Walking the wanted keys, not the object's members, puts the numbers in key order however
        // the object is sorted; point_of and rect_of index the result by that order.
        for (auto const* key : keys) {
            auto const it = value.find(key);
            if (it == value.end())
                return std::unexpected(at(field, fmt::format("missing field `{}`", key)));
            numbers.push_back(TRY(number(*it, fmt::format("{}.{}", field, key))));
        }
        return numbers;
    }
    if (value.is_array()) {
        // Array values have no names, so a missing or extra one could not be told apart, and the
        // length must match exactly.
        if (value.size() != keys.size())
            return std::unexpected(at(field,
                fmt::format(
                    "invalid length {}, expected struct {} with {} elements", value.size(), type, keys.size())));
        for (std::size_t i = 0; i < value.size(); ++i)
            numbers.push_back(TRY(number(value[i], fmt::format("{}[{}]", field, i))));
        return numbers;
    }
    return std::unexpected(at(field, invalid_type(value, fmt::format("struct {}", type))));
}

std::expected<Point, std::string> point_of(Json const& value, std::string_view field)
{
    // Success means exactly two numbers, so the indexing needs no check of its own; rect_of relies
    // on the same for its four.
    auto const n = TRY(numbers_of(value, field, { "x", "y" }, "Point"));
    return Point { n[0], n[1] };
}

std::expected<FRect, std::string> rect_of(Json const& value, std::string_view field)
{
    auto const n = TRY(numbers_of(value, field, { "x", "y", "width", "height" }, "FRect"));
    return FRect { n[0], n[1], n[2], n[3] };
}

std::expected<std::vector<Point>, std::string> points_of(Json const& value, std::string_view field)
{
    if (!value.is_array())
        return std::unexpected(at(field, invalid_type(value, "a sequence")));
    std::vector<Point> points;
    points.reserve(value.size());
    // The index becomes part of the field's path: a bad y in the third point of `x` is reported as
    // `x[2].y`, or as `x[2][1]` when the point is an array.
    for (std::size_t i = 0; i < value.size(); ++i)
        points.push_back(TRY(point_of(value[i], fmt::format("{}[{}]", field, i))));
    return points;
}

template <typename T, typename Read>
std::expected<std::optional<T>, std::string> optional_of(Json const& value, std::string_view field, Read read)
{
    // An explicit null means the same as an absent key: the field stays empty.
    if (value.is_null())
        return std::optional<T> {};
    return std::optional<T> { TRY(read(value, field)) };
}

// Reads one field by its position in declaration order.
Decoded read_field(FLayout& layout, std::size_t index, Json const& value)
{
    // The case numbers are positions in field_keys and, for the array form, positions in the
    // array. A new field needs the same place in both.
    switch (index) {
    case 0:
        layout.x = TRY(points_of(value, "x"));
        break;
    case 1:
        layout.bot = TRY(rect_of(value, "bot"));
        break;
    case 2:
        layout.popover = TRY(optional_of<FRect>(value, "popover", rect_of));
        break;
    case 3:
        layout.drag_handle = TRY(optional_of<FRect>(value, "dragHandle", rect_of));
        break;
    case 4:
        layout.theme_pill = TRY(optional_of<FRect>(value, "themePill", rect_of));
        break;
    case 5:
        layout.bot_shape = TRY(optional_of<std::vector<Point>>(value, "botShape", points_of));
        break;
    case 6: {
        auto seq = JsonDecoder<std::uint64_t>::decode(value);
        if (!seq)
            return std::unexpected(at("seq", seq.error()));
        layout.seq = *seq;
        break;
    }
    case 7: {
        auto epoch = JsonDecoder<std::string>::decode(value);
        if (!epoch)
            return std::unexpected(at("epoch", epoch.error()));
        layout.epoch = std::move(*epoch);
        break;
    }
    default:
        break;
    }
    return {};
}

// The order is part of the format, because an array layout is read by position; reordering the
// keys would change what such an array means.
constexpr std::array<char const*, 8> field_keys { "x", "bot", "popover", "dragHandle", "themePill", "botShape", "seq",
    "epoch" };
// Counts from the front of field_keys, so required fields must stand before the optional ones.
constexpr std::size_t required_fields = 2;

} // namespace

std::expected<FLayout, std::string> JsonDecoder<FLayout>::decode(Json const& value)
{
    // Fields that are not sent keep the defaults of this object, for example seq 0 and no popover.
    FLayout layout;
    if (value.is_object()) {
        for (std::size_t i = 0; i < field_keys.size(); ++i) {
            auto const it = value.find(field_keys[i]);
            if (it == value.end()) {
                if (i < required_fields)
                    return std::unexpected(fmt::format("missing field `{}`", field_keys[i]));
                continue;
            }
            TRY(read_field(layout, i, *it));
        }
        return layout;
    }
    if (value.is_array()) {
        // An array may stop early but not run over: 2 to 8 elements pass, and three give `x`,
        // `bot` and `popover`.
        if (value.size() > field_keys.size())
            return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
        if (value.size() < required_fields)
            return std::unexpected(
                fmt::format("invalid length {}, expected struct FLayout with 8 elements", value.size()));
        for (std::size_t i = 0; i < value.size(); ++i)
            TRY(read_field(layout, i, value[i]));
        return layout;
    }
    return std::unexpected(invalid_type(value, "struct FLayout"));
}

} // namespace fenk
