// The layouts the quick-route page builds (written to tests/quickroute/data by its own tests) go
// through the same decoder and region builder as apply_f_region: every one is accepted, and the
// window is cut to the F, the companion, the chooser and the panel the page asked for.

#include <cmath>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quickroute/f_region.h"
#include "quickroute/f_window_test_support.h"

namespace fenk::quickroute {
namespace {

// The path is built from FENK_SOURCE_DIR, so the test does not depend on the directory it is
// started from. If the file cannot be read, the text is empty and Json::parse throws, which fails
// the test.
Json page_layouts()
{
    std::ifstream file(std::filesystem::path(FENK_SOURCE_DIR) / "tests/quickroute/data/f-page-layouts.json");
    return Json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
}

class FPageLayouts : public ::testing::Test, public testing::FWindowFixture {
protected:
    // Keeps the polygons of the latest set_region call, since calls pile up over the rows and are
    // not cleared in between. Without such a call the result is a null value of size 0, which
    // cannot match the expected count of at least 2.
    Json last_region()
    {
        Json region;
        for (auto const& [call, arguments] : desktop().calls())
            if (call == "quick-route:set_region")
                region = arguments["polygons"];
        return region;
    }
};

// Each layout goes through the decoder, then f_region_shapes, then update_f_region, at three
// scales. The last step runs against the recorded desktop, so the polygon count is checked both as
// computed and as handed to the window.
TEST_F(FPageLayouts, every_layout_the_page_sends_is_accepted_and_cut_as_sent)
{
    auto const cases = page_layouts();
    // An empty list would let the loops below run zero times and the test pass without having
    // checked a layout.
    ASSERT_TRUE(cases.is_array() && !cases.empty()) << "the page's layouts are missing";
    for (double const scale : { 1.0, 1.25, 2.0 }) {
        // update_f_region is given no scale, so the monitor is set to the same one that
        // f_region_shapes receives as an argument.
        desktop().change_screen([scale](auto& screen) { screen.monitors[0].scale_factor = scale; });
        for (auto const& row : cases) {
            std::string const name = row["name"].get<std::string>() + " at scale " + std::to_string(scale);
            Json const& sent = row["layout"];
            auto const layout = JsonDecoder<FLayout>::decode(sent);
            ASSERT_TRUE(layout) << name << ": " << layout.error();
            EXPECT_EQ(layout->x.size(), 12u) << name;
            ASSERT_TRUE(layout->bot_shape) << name;
            EXPECT_EQ(layout->bot_shape->size(), 32u) << name;
            EXPECT_EQ(layout->popover.has_value(), !sent["popover"].is_null()) << name;
            EXPECT_EQ(layout->theme_pill.has_value(), !sent["themePill"].is_null()) << name;
            EXPECT_FALSE(layout->drag_handle) << name;

            auto const shapes = f_region_shapes(*layout, scale);
            ASSERT_TRUE(shapes) << name << ": " << shapes.error();
            // The F and the companion are always cut out; the panel and the chooser add one
            // polygon each when present, so the count lies between 2 and 4.
            std::size_t const expected = 2 + (layout->popover ? 1 : 0) + (layout->theme_pill ? 1 : 0);
            EXPECT_EQ(shapes->size(), expected) << name;
            for (std::size_t i = 0; i < layout->x.size(); ++i) {
                // Region points are whole pixels, and rounding moves a coordinate by at most half
                // a pixel. The F's outline is the first shape.
                EXPECT_NEAR((*shapes)[0][i].x, layout->x[i].x * scale, 0.5) << name << " point " << i;
                EXPECT_NEAR((*shapes)[0][i].y, layout->x[i].y * scale, 0.5) << name << " point " << i;
            }

            auto const applied = update_f_region(app(), f_window(), *layout);
            ASSERT_TRUE(applied) << name << ": " << applied.error();
            // A successful answer is a variant and may hold something other than an applied
            // region, so success alone does not prove the cut.
            EXPECT_TRUE(std::holds_alternative<FRegionApplied>(*applied)) << name;
            EXPECT_EQ(last_region().size(), expected) << name;
        }
    }
}

TEST_F(FPageLayouts, the_panel_on_the_left_keeps_the_f_still_on_screen)
{
    auto const cases = page_layouts();
    // Looks a layout up by its name in the data file, so renaming one there breaks this test.
    // ADD_FAILURE is used because an ASSERT cannot return from a lambda that yields a value.
    auto find = [&](std::string_view name) {
        for (auto const& row : cases)
            if (row["name"] == name)
                return *JsonDecoder<FLayout>::decode(row["layout"]);
        ADD_FAILURE() << "no layout named " << name;
        return FLayout {};
    };
    f_window().change([](auto& s) {
        s.position = { 600, 200 };
        s.visible = true;
    });
    auto const right = find("first layout: panel shown on the right, not measured");
    auto const left = find("panel on the left, measured, chooser open");
    // The F moved 400 pixels right inside the window: the window moves 400 left, and back.
    keep_f_anchored(f_window(), right, left);
    EXPECT_EQ(f_window().state().position, (platform::PhysicalPosition { 200, 200 }));
    // The first argument is the layout being left and the second the one taking over, so swapping
    // them reverses the shift: 200 + 400 = 600.
    keep_f_anchored(f_window(), left, right);
    EXPECT_EQ(f_window().state().position, (platform::PhysicalPosition { 600, 200 }));
}

} // namespace
} // namespace fenk::quickroute
