/*
 * Runs step_f_below_dialog and restore_f_after_dialog against a recording desktop and compares the
 * window calls they make. A table sets whether the window is visible, focused and on top, and
 * which calls fail; a guard is then made and destroyed, and the calls of each half are checked in
 * order. A second test moves a guard and ends it by hand to show that the restore runs once.
 */
#include <gtest/gtest.h>

#include "quickroute/f_dialog_guard.h"
#include "quickroute/f_window_test_support.h"

namespace fenk::quickroute {
namespace {

using testing::FWindowFixture;

TEST(FDialogGuard, steps_below_the_dialog_and_comes_back_as_it_was)
{
    struct Case {
        char const* name;
        bool visible;
        bool focused;
        bool on_top;
        // Names of the window calls that fail in this row. is_always_on_top can be made to fail,
        // yet as a query it does not appear in the expected call lists.
        std::vector<std::string> failing;
        std::vector<std::string> calls_before; // while the dialog is open
        std::vector<std::string> calls_after;
    };
    Case const cases[] = {
        { "visible, focused and on top", true, true, true, {}, { "set_always_on_top" },
            { "set_always_on_top", "show", "focus" } },
        { "hidden: only put on top again", false, false, true, {}, {}, { "set_always_on_top" } },
        { "visible but not on top: shown again", true, false, false, {}, {}, { "show" } },
        { "the desktop cannot say whether it is on top: counts as on top", true, false, false, { "is_always_on_top" },
            { "set_always_on_top" }, { "set_always_on_top", "show" } },
        { "a failing step leaves the next ones to run", true, true, true, { "set_always_on_top" },
            { "set_always_on_top" }, { "set_always_on_top", "show", "focus" } },
    };
    for (auto const& row : cases) {
        FWindowFixture fixture;
        auto& window = fixture.f_window();
        window.change([&](auto& s) {
            s.visible = row.visible;
            s.focused = row.focused;
            s.always_on_top = row.on_top;
            s.failing = { row.failing.begin(), row.failing.end() };
        });
        {
            auto guard = step_f_below_dialog(FHostWindow(fixture.app().desktop().window("quick-route")));
            EXPECT_EQ(fixture.f_calls(), row.calls_before) << row.name;
            // A hidden window is not lowered and keeps its flag, so the flag is expected to be
            // cleared just for visible rows without a failing call.
            if (row.visible && row.failing.empty()) {
                EXPECT_FALSE(window.state().always_on_top) << row.name << ": below the dialog";
            }
            // Drops the calls of the first half, so that calls_after is compared with what the end
            // of the guard adds.
            fixture.desktop().clear_calls();
            // Leaving the scope ends the guard however the dialog ended.
        }
        EXPECT_EQ(fixture.f_calls(), row.calls_after) << row.name;
        if (row.failing.empty()) {
            EXPECT_EQ(window.state().always_on_top, row.on_top) << row.name;
            EXPECT_EQ(window.state().visible, row.visible) << row.name;
        }
    }
}

TEST(FDialogGuard, ends_once)
{
    FWindowFixture fixture;
    fixture.f_window().change([](auto& s) {
        s.visible = true;
        s.always_on_top = true;
    });
    auto guard = step_f_below_dialog(FHostWindow(fixture.app().desktop().window("quick-route")));
    auto moved = std::move(guard);
    fixture.desktop().clear_calls();
    restore_f_after_dialog(moved);
    restore_f_after_dialog(moved);
    // guard was moved from, so ending it adds nothing; the single pair of calls expected below
    // comes from the first restore of moved.
    restore_f_after_dialog(guard);
    EXPECT_EQ(fixture.f_calls(), (std::vector<std::string> { "set_always_on_top", "show" }));
}

} // namespace
} // namespace fenk::quickroute
