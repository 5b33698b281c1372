/*
 * Covers a page layout from its JSON text to whole screen pixels: decoding it, choosing between a
 * stored and an incoming one, and computing its rectangles and bounds. Decoding reports a refusal
 * as text that names the field, the geometry helpers refuse shapes without a usable size, and the
 * integer helpers saturate instead of overflowing. The tests are independent of each other and
 * share just the small builders at the top.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quickroute/f_layout.h"

namespace fenk::quickroute {
namespace {

// NaN makes every ordered comparison false, so a test such as width <= 0 lets it through; the
// geometry tests feed it in separately for that reason.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

FLayout layout_of(std::string_view epoch, std::uint64_t seq)
{
    FLayout layout;
    layout.x = { { 0, 0 }, { 10, 0 }, { 10, 10 } };
    layout.bot = { 0, 20, 10, 10 };
    layout.epoch = epoch;
    layout.seq = seq;
    return layout;
}

// The stored layout survives just when both epochs are equal and its seq is higher. A different
// epoch replaces it whatever the numbers say, as with 9 in "A" giving way to 0 in "B". Equal
// numbers also replace, so sending the same layout again is harmless to the order.
TEST(FLayoutMerge, keeps_the_newest_layout_of_a_page_instance)
{
    struct Case {
        char const* name;
        std::optional<FLayout> stored;
        FLayout incoming;
        std::uint64_t answered_seq;
        std::string answered_epoch;
    };
    Case const cases[] = {
        { "nothing stored", std::nullopt, layout_of("A", 3), 3, "A" },
        { "older of the same epoch", layout_of("A", 5), layout_of("A", 4), 5, "A" },
        { "equal seq replaces", layout_of("A", 5), layout_of("A", 5), 5, "A" },
        { "higher seq replaces", layout_of("A", 5), layout_of("A", 6), 6, "A" },
        { "another page instance", layout_of("A", 9), layout_of("B", 0), 0, "B" },
        { "no epochs: ordered by seq", layout_of("", 2), layout_of("", 1), 2, "" },
        { "no seq never overtakes", layout_of("A", 1), layout_of("A", 0), 1, "A" },
        { "unsigned comparison", layout_of("A", 1), layout_of("A", std::numeric_limits<std::uint64_t>::max()),
            std::numeric_limits<std::uint64_t>::max(), "A" },
    };
    for (auto const& row : cases) {
        // A copy, because merge_f_layout changes its first argument in place and the row is const.
        auto stored = row.stored;
        auto const answer = merge_f_layout(stored, row.incoming);
        EXPECT_EQ(answer.seq, row.answered_seq) << row.name;
        EXPECT_EQ(answer.epoch, row.answered_epoch) << row.name;
        ASSERT_TRUE(stored) << row.name;
        EXPECT_EQ(*stored, answer) << row.name << ": the stored layout is the answered one";
    }
}

// Json::parse throws on malformed text, so the rows have to be valid JSON; the refusals under test
// come from the decoder, not from the parser.
std::expected<FLayout, std::string> decode(std::string_view text)
{
    return JsonDecoder<FLayout>::decode(Json::parse(text));
}

// Points and rectangles may be objects or plain arrays, even mixed within one list, and unknown
// keys are ignored. An explicit null is accepted for an optional shape such as popover. The layout
// itself may also be an array, read by position: the sixth element is the bot shape and the
// seventh is seq.
TEST(FLayoutDecoding, accepts_the_page_forms)
{
    auto const full = decode(R"({"x":[{"x":1,"y":2},[3,4],{"x":5,"y":6,"z":0}],"bot":[0,10,20,30],
        "popover":null,"themePill":{"x":1,"y":1,"width":2,"height":3,"extra":true},"botShape":null,
        "seq":7,"epoch":"k3-ab","arms":{"destinations":[1,2,3]},"unknown":null})");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->x, (std::vector<Point> { { 1, 2 }, { 3, 4 }, { 5, 6 } }));
    EXPECT_EQ(full->bot, (FRect { 0, 10, 20, 30 }));
    EXPECT_FALSE(full->popover);
    EXPECT_FALSE(full->bot_shape);
    EXPECT_EQ(full->theme_pill, (FRect { 1, 1, 2, 3 }));
    EXPECT_EQ(full->seq, 7u);
    EXPECT_EQ(full->epoch, "k3-ab");

    auto const defaults = decode(R"({"x":[],"bot":{"x":0,"y":0,"width":1,"height":1}})");
    ASSERT_TRUE(defaults) << defaults.error();
    EXPECT_EQ(defaults->seq, 0u);
    EXPECT_EQ(defaults->epoch, "");

    auto const as_array = decode(R"([[[0,0],[1,0],[1,1]],[0,0,1,1],null,null,null,[[0,0],[1,1],[0,1]],4])");
    ASSERT_TRUE(as_array) << as_array.error();
    EXPECT_EQ(as_array->seq, 4u);
    EXPECT_EQ(as_array->bot_shape->size(), 3u);
}

// The default of seq stands in for an absent key, not for a null one, so null is refused. In the
// array form eight elements are the limit, which is why the row with nine fails, and a single one
// fails because bot has no default.
TEST(FLayoutDecoding, refusals_name_the_field)
{
    struct Case {
        char const* json;
        char const* contains;
    };
    Case const cases[] = {
        { R"({"x":[],"bot":[0,0,1,1],"seq":1.5})", "`seq`: invalid type: floating point" },
        { R"({"x":[],"bot":[0,0,1,1],"seq":-1})", "`seq`: invalid value: integer `-1`" },
        { R"({"x":[],"bot":[0,0,1,1],"seq":null})", "`seq`: invalid type: null" },
        { R"({"x":null,"bot":[0,0,1,1]})", "`x`: invalid type: null, expected a sequence" },
        { R"({"x":[]})", "missing field `bot`" },
        { R"({"x":[],"bot":null})", "`bot`: invalid type: null" },
        { R"({"x":[[10]],"bot":[0,0,1,1]})", "`x[0]`: invalid length 1" },
        { R"({"x":[[10,20,30]],"bot":[0,0,1,1]})", "`x[0]`: invalid length 3" },
        { R"({"x":[{"x":1}],"bot":[0,0,1,1]})", "missing field `y`" },
        { R"({"x":[],"bot":[0,0,1,1],"epoch":5})", "`epoch`: invalid type" },
        { R"([[],[0,0,1,1],null,null,null,null,0,"",1])", "invalid length 9, expected fewer elements in array" },
        { R"([[]])", "invalid length 1" },
        { R"("layout")", "expected struct FLayout" },
    };
    for (auto const& row : cases) {
        auto const decoded = decode(row.json);
        ASSERT_FALSE(decoded) << row.json;
        EXPECT_NE(decoded.error().find(row.contains), std::string::npos) << row.json << " gave " << decoded.error();
    }
}

// The edges are scaled from their own coordinates: left 10 * 1.25 = 12.5 becomes 13, right 110.3 *
// 1.25 = 137.875 becomes 138, and bottom 70 * 1.25 = 87.5 becomes 88. The corners run from the top
// left to the top right, bottom right and bottom left.
TEST(FLayoutGeometry, rect_polygon_rounds_each_edge_on_its_own)
{
    auto const corners = rect_polygon({ 10, 20, 100.3, 50 }, 1.25);
    ASSERT_TRUE(corners);
    EXPECT_EQ(
        *corners, (std::array<Point, 4> { Point { 13, 25 }, Point { 138, 25 }, Point { 138, 88 }, Point { 13, 88 } }));

    for (auto const& box : { FRect { 0, 0, 0, 10 }, FRect { 0, 0, 10, -1 }, FRect { nan, 0, 10, 10 },
             FRect { 0, 0, std::numeric_limits<double>::infinity(), 10 } }) {
        auto const refused = rect_polygon(box, 1.0);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "Overlay rectangle has invalid dimensions");
    }
}

// The bounds grow as shapes are added: bot ends at 20 + 10 = 30, then the popover pushes the right
// edge to 12 + 100 = 112 and the bottom to 40, and a bot shape point at -5 moves the left edge. A
// result without width, or a NaN in a single point, gives no bounds.
TEST(FLayoutGeometry, layout_bounds_cover_every_shape_shown)
{
    auto layout = layout_of("A", 0);
    EXPECT_EQ(f_layout_bounds(layout), (FRect { 0, 0, 10, 30 }));
    layout.popover = FRect { 12, 0, 100, 40 };
    EXPECT_EQ(f_layout_bounds(layout), (FRect { 0, 0, 112, 40 }));
    layout.bot_shape = std::vector<Point> { { -5, 3 }, { 1, 1 }, { 2, 2 } };
    EXPECT_EQ(f_layout_bounds(layout)->x, -5);

    FLayout flat;
    flat.x = { { 4, 0 }, { 4, 10 } };
    flat.bot_shape = std::vector<Point> { { 4, 11 }, { 4, 20 } };
    EXPECT_FALSE(f_layout_bounds(flat)) << "all points share one x";
    layout.x.push_back({ nan, 0 });
    EXPECT_FALSE(f_layout_bounds(layout));
}

// Halves round away from zero, so 87.5 becomes 88 and -0.5 becomes -1. NaN has no nearest integer
// and becomes 0, while a scale of 0 or NaN is replaced by 1.0 so that sizes do not collapse.
TEST(FLayoutGeometry, screen_arithmetic_saturates)
{
    EXPECT_EQ(scaled_i32(87.5, 1.0), 88);
    EXPECT_EQ(scaled_i32(-0.5, 1.0), -1);
    EXPECT_EQ(saturate_i32(nan), 0);
    EXPECT_EQ(saturate_i32(1e12), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(saturate_i32(-1e12), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(add_sat(std::numeric_limits<std::int32_t>::max(), 1), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(sub_sat(std::numeric_limits<std::int32_t>::min(), 1), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(usable_scale(0), 1.0);
    EXPECT_EQ(usable_scale(nan), 1.0);
    EXPECT_EQ(usable_scale(1.5), 1.5);
}

} // namespace
} // namespace fenk::quickroute
