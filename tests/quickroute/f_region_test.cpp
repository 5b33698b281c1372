/*
 * Checks how a measured layout becomes the native region of the quick-route window, and what
 * happens when that goes wrong. The first test feeds f_region_shapes directly and covers the order
 * of the polygons, rounding and refusals. The others run update_f_region and keep_f_anchored on a
 * simulated window, then read back the recorded region, the events and the window position.
 * Layouts start from the fixture's 100-pixel square with its companion below, so expected numbers
 * follow from that square, the monitor's scale factor and the window's position.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quickroute/f_region.h"
#include "quickroute/f_window_test_support.h"

namespace fenk::quickroute {
namespace {

using testing::FWindowFixture;

TEST(FRegionShapes, shapes_in_order_and_refusals)
{
    // The square and its companion give two polygons; setting the popover adds a third.
    auto layout = FWindowFixture::square_f();
    layout.popover = FRect { 110, 0, 200, 300 };
    auto const three = f_region_shapes(layout, 1.0);
    ASSERT_TRUE(three) << three.error();
    ASSERT_EQ(three->size(), 3u) << "F outline, companion, panel";
    EXPECT_EQ((*three)[2].front(), (Point { 110, 0 }));

    // The pill goes in at index 2 and pushes the panel to index 3, so code that finds a polygon by
    // its index depends on which optional parts are set.
    layout.theme_pill = FRect { 5, 5, 10, 10 };
    auto const four = f_region_shapes(layout, 1.0);
    ASSERT_EQ(four->size(), 4u);
    EXPECT_EQ((*four)[2].front(), (Point { 5, 5 })) << "the pill comes before the panel";

    auto const rounded = f_region_shapes(
        [] {
            auto l = FWindowFixture::square_f();
            // At scale 1.25 this corner becomes (0.25, 12.75), and rounding to nearest gives (0,
            // 13). Truncation would give 12 for y, and rounding up would give 1 for x.
            l.x[0] = { 0.2, 10.2 };
            return l;
        }(),
        1.25);
    EXPECT_EQ((*rounded)[0][0], (Point { 0, 13 }));

    // One refusal: a valid layout at the given scale, the change that spoils it, and the exact
    // error. The lambdas capture nothing, which is what lets them convert to a plain function
    // pointer.
    struct Case {
        char const* name;
        double scale;
        void (*change)(FLayout&);
        char const* error;
    };
    Case const cases[] = {
        { "scale 0", 0.0, [](FLayout&) {}, "Window scale factor must be positive and finite" },
        { "outline of 2 points", 1.0, [](FLayout& l) { l.x.resize(2); }, "Overlay F polygon is malformed" },
        { "outline of 257 points", 1.0,
            [](FLayout& l) {
                // The square already has 4 points, so this appends 253 copies to reach 257, one
                // above the largest accepted outline.
                l.x.resize(257, Point { 1, 1 });
            },
            "Overlay F polygon is malformed" },
        { "outline with a NaN", 1.0, [](FLayout& l) { l.x[1].y = std::nan(""); }, "Overlay F polygon is malformed" },
        { "companion of 2 points", 1.0,
            [](FLayout& l) {
                l.bot_shape = std::vector<Point> { { 0, 0 }, { 1, 1 } };
            },
            "Overlay companion outline is malformed" },
        { "companion box of width 0", 1.0, [](FLayout& l) { l.bot.width = 0; },
            "Overlay rectangle has invalid dimensions" },
        { "a pill of height 0 fails the whole region", 1.0,
            [](FLayout& l) {
                // The pill is optional, but once set it has to be valid: a bad one is not just
                // left out of the region.
                l.theme_pill = FRect { 0, 0, 10, 0 };
            },
            "Overlay rectangle has invalid dimensions" },
    };
    for (auto const& row : cases) {
        // A fresh layout for each row, so that the row's own change is the one thing that can
        // cause the refusal.
        auto changed = FWindowFixture::square_f();
        row.change(changed);
        auto const refused = f_region_shapes(changed, row.scale);
        ASSERT_FALSE(refused) << row.name;
        EXPECT_EQ(refused.error(), row.error) << row.name;
    }
    auto bounds = FWindowFixture::square_f();
    // The accepted end of both limits: 256 passes where 257 was refused, and 3 passes where 2 was
    // refused. Repeated points are no reason to refuse.
    bounds.x.resize(256, Point { 50, 50 });
    EXPECT_TRUE(f_region_shapes(bounds, 1.0)) << "256 points are accepted";
    bounds.x.resize(3);
    EXPECT_TRUE(f_region_shapes(bounds, 1.0)) << "3 points are accepted";
}

class FRegionUpdate : public ::testing::Test, public FWindowFixture {
protected:
    Json last_region()
    {
        // Stays null when no region was set. Later calls overwrite earlier ones, so the result is
        // the polygons of the last set_region call.
        Json region;
        for (auto const& [call, arguments] : desktop().calls())
            if (call == "quick-route:set_region")
                region = arguments["polygons"];
        return region;
    }
};

TEST_F(FRegionUpdate, cuts_the_window_in_window_coordinates)
{
    // Scale and frame offset are both non-trivial here, so leaving out either one, or scaling the
    // offset as well, gives a different corner.
    desktop().change_screen([](auto& screen) { screen.monitors[0].scale_factor = 1.5; });
    f_window().change([](auto& s) { s.frame = { -8, -31 }; }); // the client area lies (8, 31) into the window
    auto layout = square_f(10, 10);
    auto const result = update_f_region(app(), f_window(), layout);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(std::holds_alternative<FRegionApplied>(*result));
    // The corner (10, 10) times 1.5 is (15, 15); adding the client area's offset (8, 31), which is
    // already in physical pixels, gives (23, 46).
    EXPECT_EQ(last_region()[0][0], Json::parse("[23,46]"));
    EXPECT_EQ(last_region().size(), 2u);
}

TEST_F(FRegionUpdate, failures_fall_back_and_say_why)
{
    // One failure and the answer it leads to. The fallbacks run in a fixed order: the rectangular
    // window first, then the main window, and an error when neither can be shown. The text
    // collects the reason of each step that failed on the way.
    struct Case {
        char const* name;
        std::vector<std::string> failing;
        bool no_main_window;
        bool broken_layout;
        char const* state; // of the answer, or "error"
        char const* text;
    };
    // A broken layout fails before any region is set, so clearing the region still works and the
    // rectangular window can appear. A refused set_region also blocks the clearing, which is why
    // those rows go past the rectangular window. A refused hide alone does not change the state;
    // it only lengthens the message.
    Case const cases[] = {
        { "a malformed outline: the rectangular window", {}, false, true, "rectangularFallback",
            "F region update failed (Overlay F polygon is malformed); native region cleared and rectangular "
            "QuickRoute shown" },
        { "the hide fails too", { "hide" }, false, true, "rectangularFallback",
            "F region update failed (Overlay F polygon is malformed); native region cleared and rectangular "
            "QuickRoute shown; overlay hide also failed (the window refused hide)" },
        { "no region at all: the main window", { "set_region" }, false, false, "mainWindowFallback",
            "F region update failed (SetWindowRgn failed); rectangular QuickRoute recovery failed (Could not restore "
            "the rectangular QuickRoute window); main window shown" },
        { "the window cannot be shown again", { "show" }, false, true, "mainWindowFallback",
            "F region update failed (Overlay F polygon is malformed); rectangular QuickRoute recovery failed (the "
            "window refused show); main window shown" },
        { "nothing can be shown", { "set_region", "hide" }, true, false, "error",
            "F region update failed (SetWindowRgn failed); rectangular QuickRoute recovery failed (Could not restore "
            "the rectangular QuickRoute window); main-window recovery failed (main window is unavailable); overlay "
            "hide failed (the window refused hide)" },
    };
    for (auto const& row : cases) {
        // Each row needs its own desktop, because refused calls and a removed main window would
        // carry over into the next row.
        FWindowFixture fixture;
        fixture.f_window().change([&](auto& s) {
            s.visible = true;
            s.failing = { row.failing.begin(), row.failing.end() };
        });
        if (row.no_main_window)
            fixture.desktop().remove_window("main");
        auto layout = square_f();
        if (row.broken_layout)
            layout.x.resize(2);
        auto const result = update_f_region(fixture.app(), fixture.f_window(), layout);
        // Compared as a string_view, since == on two char pointers would compare addresses instead
        // of text.
        if (std::string_view(row.state) == "error") {
            ASSERT_FALSE(result) << row.name;
            EXPECT_EQ(result.error(), row.text) << row.name;
            continue;
        }
        ASSERT_TRUE(result) << row.name << ": " << result.error();
        auto const answer = f_placement_json(*result);
        EXPECT_EQ(answer["state"], row.state) << row.name;
        EXPECT_EQ(answer["message"], row.text) << row.name;
        // The answer keeps its keys in insertion order. With sorted keys, "message" would come
        // first.
        EXPECT_EQ(answer.begin().key(), "state") << row.name;
    }
}

TEST_F(FRegionUpdate, keeps_the_f_on_the_work_area_and_turns_the_panel)
{
    f_window().change([](auto& s) {
        s.visible = true;
        s.position = { 1700, 100 };
    });
    auto layout = square_f();
    // The panel covers x from 110 to 410 in the window, so with the window at 1700 it would end at
    // 2110, beyond the work area's right edge at 1920.
    layout.popover = FRect { 110, 0, 300, 200 };
    ASSERT_TRUE(update_f_region(app(), f_window(), layout));
    // Outline fitted (1700 + 100 ≤ 1920); 120 pixels on the right are too few for the
    // panel, so the page is asked to open it on the left and the window stays.
    auto const events = desktop().events();
    // Exactly one request to turn the panel, and it must be there before the lines below index
    // into the list.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, "quick-route");
    EXPECT_EQ(events[0].name, "f-panel-side");
    EXPECT_EQ(events[0].payload, "left");
    EXPECT_EQ(f_window().state().position, (platform::PhysicalPosition { 1700, 100 }));

    // Without a panel, an F beyond the work area is pulled inside it.
    f_window().change([](auto& s) { s.position = { 1900, 1000 }; });
    ASSERT_TRUE(update_f_region(app(), f_window(), square_f()));
    // The right edge decides x: 1920 − 100 = 1820.
    EXPECT_EQ(f_window().state().position, (platform::PhysicalPosition { 1820, 890 }));
}

TEST_F(FRegionUpdate, anchoring_keeps_the_outline_still_on_screen)
{
    // A scale that turns the shift of 394 into a half pixel, so that the rounding shows.
    desktop().change_screen([](auto& screen) { screen.monitors[0].scale_factor = 1.25; });
    f_window().change([](auto& s) {
        s.visible = true;
        s.position = { 1000, 100 };
    });
    keep_f_anchored(f_window(), square_f(0), square_f(394));
    // The outline moved right by 394 × 1.25 = 492.5 pixels inside the window, so the window moves
    // left by as much. The shift is rounded before it is subtracted: 1000 − 493 = 507, whereas
    // rounding the final 507.5 would give 508.
    EXPECT_EQ(f_window().state().position, (platform::PhysicalPosition { 507, 100 })) << "492.5 rounds to 493";

    // Only the sequence number differs, and the outline is where it was, so there is no shift to
    // make up for.
    keep_f_anchored(f_window(), square_f(394), square_f(394, 0, "E", 9));
    keep_f_anchored(f_window(), std::nullopt, square_f(0));
    // On a visible window the next call would move it right again by 493 pixels; being hidden is
    // what keeps it in place.
    f_window().change([](auto& s) { s.visible = false; });
    keep_f_anchored(f_window(), square_f(394), square_f(0));
    EXPECT_EQ(f_window().state().position, (platform::PhysicalPosition { 507, 100 }))
        << "no change, no previous layout or a hidden window: nothing moves";
}

} // namespace
} // namespace fenk::quickroute
