/*
 * Checks how the main window moves between full, compact and hidden on a simulated desktop.
 * set_presentation notes the wanted mode, changes the geometry where needed, tells the page by an
 * event and shows the window, with focus on request. A failing geometry step is reported but does
 * not stop the event or the showing. The state keeps the wanted mode apart from the applied one,
 * because a failed return to full or a dismissal leaves them different.
 */
#include <limits>

#include <gtest/gtest.h>

#include "copy/transfer_activity.h"
#include "shell/presentation/presentation.h"
#include "shell/presentation/window_state_file.h"
#include "shell/shared_states.h"
#include "testkit/recording_desktop.h"
#include "testkit/temp_dir.h"

namespace fenk::shell {
namespace {

using platform::PhysicalPosition;
using platform::PhysicalSize;

class PresentationTest : public ::testing::Test {
protected:
    PresentationTest()
        : m_app(AppConfig { .data_directory = m_dir / "data" }, m_desktop, m_runtime)
    {
        register_shared_states(m_app);
        m_desktop.change_screen([](testkit::SimulatedScreen& screen) {
            screen.monitors = { { .name = "Left", .work_area = { 0, 0, 1920, 1040 }, .scale_factor = 1.0 },
                { .name = "Right", .work_area = { 1920, 0, 1920, 1040 }, .scale_factor = 1.0 } };
            // The pointer is on the right monitor, so a placement that follows it can be told from
            // one that stays on the left.
            screen.pointer = { 2500, 500 };
        });
    }

    PresentationState& state() { return *m_app.state<PresentationState>(); }
    testkit::SimulatedWindow& main() { return m_desktop.simulated("main"); }
    // The modes told to the main window, oldest first; other events and targets are left out.
    std::vector<std::string> events_to_main() const
    {
        std::vector<std::string> modes;
        for (auto const& event : m_desktop.events())
            if (event.name == "presentation-changed" && event.target == "main")
                modes.push_back(event.payload["mode"].get<std::string>());
        return modes;
    }
    Rect main_rect()
    {
        return { main().state().position.x, main().state().position.y, main().state().size.width,
            main().state().size.height };
    }
    // The desktop records window calls as the label, a colon and the call, so the label is put in
    // front here.
    bool called(std::string const& call) const
    {
        auto const calls = m_desktop.window_calls();
        return std::find(calls.begin(), calls.end(), "main:" + call) != calls.end();
    }

    // Declared ahead of m_app, which is built from these members and has to be destroyed first.
    testkit::TempDir m_dir;
    testkit::RecordingDesktop m_desktop;
    Runtime m_runtime;
    App m_app;
};

TEST_F(PresentationTest, full_while_already_full_changes_no_geometry_but_tells_and_shows)
{
    ASSERT_TRUE(set_presentation(m_app, PresentationMode::Full, Activate::Yes));
    // No size or position call appears, yet the rectangle and the time for ignoring moves are
    // still recorded.
    EXPECT_EQ(m_desktop.window_calls(), (std::vector<std::string> { "main:show", "main:focus" }));
    EXPECT_EQ(events_to_main(), (std::vector<std::string> { "full" }));
    EXPECT_EQ(state().last_rect, main_rect());
    EXPECT_TRUE(state().ignore_moves_until.has_value());
    EXPECT_EQ(get_presentation(m_app), PresentationMode::Full);
}

TEST_F(PresentationTest, full_to_compact_saves_the_full_geometry_and_goes_to_the_pointers_monitor)
{
    // Begins visible and maximized with a geometry of its own, so the saved values cannot be
    // mistaken for defaults.
    main().change([](auto& s) {
        s.visible = true;
        s.maximized = true;
        s.position = { 50, 60 };
        s.size = { 1500, 900 };
    });
    ASSERT_TRUE(set_presentation(m_app, PresentationMode::Compact, Activate::No));

    EXPECT_EQ(state().full, (SavedFull { { 50, 60, 1500, 900 }, true }));
    // The full geometry is on disk as soon as the call returns; no saver has to be waited for.
    auto const saved = read_window_state_file(m_dir / "data" / "window-state.json");
    EXPECT_EQ(saved.full, state().full);
    EXPECT_FALSE(main().state().maximized);
    EXPECT_FALSE(main().state().resizable);
    // The full window's minimum width of 1024 would not allow a width of 440, so the limit is
    // lifted.
    EXPECT_FALSE(main().state().min_size.has_value());
    // The bottom-right corner of the monitor under the pointer, 150 logical pixels high.
    EXPECT_EQ(main_rect(), (Rect { 1920 + 1920 - 440 - 12, 1040 - 150 - 12, 440, 150 }));
    EXPECT_EQ(state().applied_mode, PresentationMode::Compact);
    EXPECT_EQ(events_to_main(), (std::vector<std::string> { "compact" }));
    EXPECT_FALSE(called("focus"));
}

TEST_F(PresentationTest, compact_while_visible_and_compact_keeps_its_place_pulled_inside)
{
    ASSERT_TRUE(set_presentation(m_app, PresentationMode::Compact, Activate::Yes));
    main().change([](auto& s) { s.position = { 1900, 500 }; }); // dragged half off its monitor
    ASSERT_TRUE(set_presentation(m_app, PresentationMode::Compact, Activate::Yes));
    // 1480 is the furthest right the window fits on the left monitor, although the pointer is on
    // the right one. A window already compact is pulled inside where it is and not placed anew.
    EXPECT_EQ(main_rect(), (Rect { 1920 - 440, 500, 440, 150 }));
}

TEST_F(PresentationTest, a_saved_compact_position_is_used_on_the_monitor_of_its_name)
{
    state().compact = SavedCompactPos { "Right", 100, 200 };
    ASSERT_TRUE(set_presentation(m_app, PresentationMode::Compact, Activate::Yes));
    // The offset is added to the right monitor's origin: 1920 + 100 = 2020 and 0 + 200 = 200.
    EXPECT_EQ(main_rect(), (Rect { 2020, 200, 440, 150 }));
}

TEST_F(PresentationTest, back_to_full_on_a_vanished_monitor_centres_the_default_and_maximizes_as_saved)
{
    state().full = SavedFull { { 9000, 0, 1000, 700 }, true };
    ASSERT_TRUE(set_presentation(m_app, PresentationMode::Compact, Activate::Yes));
    // Cleared by hand, so that finding the window maximized at the end shows the saved flag was
    // applied.
    main().change([](auto& s) { s.maximized = false; });
    // Going compact can save the window's present geometry over the rectangle set above, so the
    // one on the vanished monitor is put back.
    state().full = SavedFull { { 9000, 0, 1000, 700 }, true };
    ASSERT_TRUE(set_presentation(m_app, PresentationMode::Full, Activate::Yes));
    // Centred on the right monitor: x is 1920 + 320 = 2240.
    EXPECT_EQ(main_rect(), (Rect { 1920 + 320, 120, 1280, 800 }));
    EXPECT_TRUE(main().state().maximized);
    EXPECT_TRUE(main().state().resizable);
    ASSERT_TRUE(main().state().min_size.has_value());
    EXPECT_EQ(main().state().min_size->width, 1024);
    EXPECT_EQ(state().applied_mode, PresentationMode::Full);
}

TEST_F(PresentationTest, a_failed_restoration_answers_the_first_error_and_stays_compact)
{
    ASSERT_TRUE(set_presentation(m_app, PresentationMode::Compact, Activate::Yes));
    // Two calls are set to fail; the answer below carries the text of set_size.
    main().change([](auto& s) { s.failing = { "set_size", "maximize" }; });
    auto const shown = set_presentation(m_app, PresentationMode::Full, Activate::Yes);
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error(), "the window refused set_size");
    // The wish is full but the window still has its compact shape, and the two fields hold exactly
    // this difference.
    EXPECT_EQ(state().applied_mode, PresentationMode::Compact);
    EXPECT_EQ(state().mode, PresentationMode::Full);
    // The event and the show still happen.
    EXPECT_EQ(events_to_main(), (std::vector<std::string> { "compact", "full" }));
    EXPECT_TRUE(main().state().visible);
}

TEST_F(PresentationTest, no_monitor_at_all_is_reported_and_the_rest_runs)
{
    m_desktop.change_screen([](testkit::SimulatedScreen& screen) { screen.monitors.clear(); });
    auto const compact = set_presentation(m_app, PresentationMode::Compact, Activate::Yes);
    ASSERT_FALSE(compact);
    EXPECT_EQ(compact.error(), "no monitor available to place the compact window");
    // Compact counts as applied even though the window could not be placed, whereas the failed
    // return to full below leaves the applied mode unchanged.
    EXPECT_EQ(state().applied_mode, PresentationMode::Compact);
    auto const full = set_presentation(m_app, PresentationMode::Full, Activate::Yes);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "no monitor available to restore the full window");
    EXPECT_EQ(state().applied_mode, PresentationMode::Compact);
    EXPECT_TRUE(main().state().visible);
}

TEST_F(PresentationTest, focus_is_not_asked_when_showing_failed)
{
    main().change([](auto& s) { s.failing = { "show" }; });
    auto const shown = set_presentation(m_app, PresentationMode::Full, Activate::Yes);
    ASSERT_FALSE(shown);
    // Focus was asked for with Activate::Yes, but a window that could not be shown is not focused.
    EXPECT_FALSE(called("focus"));
}

TEST_F(PresentationTest, a_minimized_window_is_restored_either_way)
{
    for (auto const activate : { Activate::Yes, Activate::No }) {
        // Set again in each round, because the call before has already restored the window.
        main().change([](auto& s) { s.minimized = true; });
        ASSERT_TRUE(set_presentation(m_app, PresentationMode::Full, activate));
        EXPECT_FALSE(main().state().minimized);
    }
}

TEST_F(PresentationTest, hide_and_dismiss_tell_hidden_and_dismiss_resets_the_mode)
{
    ASSERT_TRUE(set_presentation(m_app, PresentationMode::Compact, Activate::Yes));
    ASSERT_TRUE(hide_presentation(m_app));
    // Hiding leaves the wanted mode alone. get_presentation answers Hidden because it also looks
    // at the window itself.
    EXPECT_EQ(state().mode, PresentationMode::Compact);
    EXPECT_EQ(get_presentation(m_app), PresentationMode::Hidden);
    ASSERT_TRUE(dismiss_presentation(m_app));
    EXPECT_EQ(state().mode, PresentationMode::Full);
    // Dismissing resets the wish to full without touching the shape, so the applied mode stays
    // compact.
    EXPECT_EQ(state().applied_mode, PresentationMode::Compact);
    // The second hidden comes from the dismissal, which tells the page even though the window was
    // hidden already.
    EXPECT_EQ(events_to_main(), (std::vector<std::string> { "compact", "hidden", "hidden" }));
}

TEST_F(PresentationTest, a_minimized_window_reports_hidden)
{
    ASSERT_TRUE(set_presentation(m_app, PresentationMode::Full, Activate::Yes));
    main().change([](auto& s) { s.minimized = true; });
    EXPECT_EQ(get_presentation(m_app), PresentationMode::Hidden);
}

TEST_F(PresentationTest, compact_height_acts_only_in_compact_and_keeps_the_bottom_edge)
{
    ASSERT_TRUE(set_compact_height(m_app, 300));
    EXPECT_EQ(main().state().size.height, 800u) << "full presentation: nothing happens";

    ASSERT_TRUE(set_presentation(m_app, PresentationMode::Compact, Activate::Yes));
    Rect const before = main_rect();
    // Emptied so that the check below sees just the calls of the next request.
    m_desktop.clear_calls();
    ASSERT_TRUE(set_compact_height(m_app, 150));
    EXPECT_TRUE(m_desktop.window_calls().empty()) << "an unchanged height moves nothing";

    ASSERT_TRUE(set_compact_height(m_app, 400));
    // 400 is limited to 360. The bottom edge stays at 878 + 150 = 1028, so y becomes 1028 - 360 =
    // 668.
    EXPECT_EQ(main_rect(), (Rect { before.x, before.y + 150 - 360, 440, 360 }));
    EXPECT_EQ(state().last_rect, main_rect());

    // NaN counts as 150. Since both changes keep the bottom edge, the window returns exactly to
    // its first rectangle.
    ASSERT_TRUE(set_compact_height(m_app, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(main_rect(), before);

    main().change([](auto& s) { s.minimized = true; });
    m_desktop.clear_calls();
    ASSERT_TRUE(set_compact_height(m_app, 200));
    EXPECT_TRUE(m_desktop.window_calls().empty()) << "a minimized window is left alone";
}

TEST_F(PresentationTest, reveal_shows_compact_while_a_copy_holds_the_slot)
{
    // A running value other than zero stands for a copy in progress and makes the reveal choose
    // compact; zero makes it choose full.
    m_app.state<copy::TransferActivity>()->running = 1;
    reveal_main_window(m_app);
    EXPECT_EQ(state().mode, PresentationMode::Compact);
    EXPECT_TRUE(called("focus"));
    m_app.state<copy::TransferActivity>()->running = 0;
    reveal_main_window(m_app);
    EXPECT_EQ(state().mode, PresentationMode::Full);
}

TEST_F(PresentationTest, without_a_main_window_everything_succeeds_quietly)
{
    m_desktop.remove_window("main");
    EXPECT_TRUE(set_presentation(m_app, PresentationMode::Compact, Activate::Yes));
    EXPECT_EQ(get_presentation(m_app), PresentationMode::Hidden);
    EXPECT_TRUE(hide_presentation(m_app));
    EXPECT_TRUE(set_compact_height(m_app, 100));
    EXPECT_TRUE(request_attention(m_app));
    // Set by hand, so that the return to full below can only come from the dismissal.
    state().mode = PresentationMode::Compact;
    EXPECT_TRUE(dismiss_presentation(m_app));
    EXPECT_EQ(state().mode, PresentationMode::Full);
    // Without a window there is nobody to tell, so not even the hidden event is sent.
    EXPECT_TRUE(m_desktop.events().empty());
}

TEST(Presentation, without_its_state_set_presentation_is_refused)
{
    testkit::RecordingDesktop desktop;
    Runtime runtime;
    // The shared states are not registered here. The refusal comes before the first window call,
    // so nothing is half changed.
    App const app(AppConfig {}, desktop, runtime);
    auto const shown = set_presentation(app, PresentationMode::Full, Activate::Yes);
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error(), "presentation state is not available");
    EXPECT_TRUE(desktop.window_calls().empty());
}

} // namespace
} // namespace fenk::shell
