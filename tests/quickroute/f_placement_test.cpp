/*
 * Tests where the window ends up when layouts arrive, when it is opened and when it is moved,
 * using a fake desktop but real watcher threads and a real position file. Layouts pass through the
 * stored and applied slots of the shared state, and window events start a watcher that later
 * either saves a drag or settles the window on the work area. State shared with the watcher is
 * reached under layout_mutex or tracking_mutex, and the tests poll for the watcher's effect
 * instead of assuming when it comes.
 */
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quickroute/f_commands.h"
#include "quickroute/f_move_watcher.h"
#include "quickroute/f_saved_place.h"
#include "quickroute/f_saved_position.h"
#include "quickroute/f_ui_call.h"
#include "quickroute/f_window_test_support.h"

namespace fenk::quickroute {
namespace {

using namespace std::chrono_literals;
using testing::FWindowFixture;

// The helpers turn the callback style of the code under test into plain return values; each test
// gets a fixture of its own, and with it fresh state.
class FPlacement : public ::testing::Test, public FWindowFixture {
protected:
    std::expected<FPlacementResult, std::string> apply(FLayout const& layout)
    {
        std::optional<std::expected<FPlacementResult, std::string>> answer;
        // The callback writes to a local, so the answer has to arrive before this call returns. If
        // it did not, value() would throw and fail the test instead of yielding an empty answer.
        apply_f_region_on_ui_thread(app(), f_window(), layout, [&](auto value) { answer = std::move(value); });
        return answer.value();
    }
    Json place(std::optional<FLayout> const& layout = std::nullopt)
    {
        std::optional<std::expected<FPlacementResult, std::string>> answer;
        place_f_on_ui_thread(app(), f_window(), layout, [&](auto value) { answer = std::move(value); });
        // An error comes back as a JSON string and a result as an object, so comparing with an
        // object, or reading "state", also shows that placing succeeded.
        return answer.value() ? f_placement_json(**answer) : Json(answer->error());
    }
    std::filesystem::path position_file() const { return dir() / "data" / "f-position.json"; }
};

// The second layout has seq 6 against a stored 7 in the same epoch, so it is passed over. Had it
// been used, the F would sit 50 pixels further right inside the window and the window would have
// moved to make up for it.
TEST_F(FPlacement, older_layouts_yield_to_the_stored_one)
{
    f_window().change([](auto& s) { s.visible = true; });
    ASSERT_TRUE(apply(square_f(0, 0, "E", 7)));
    ASSERT_TRUE(apply(square_f(50, 0, "E", 6)));
    EXPECT_EQ(state().stored_layout->seq, 7u);
    EXPECT_EQ(state().applied_layout->seq, 7u) << "the older call applies the stored layout again";
    EXPECT_EQ(f_window().state().position, (platform::PhysicalPosition { 100, 100 })) << "nothing moved";

    // A failed layout stays as the last one tried.
    auto broken = square_f(0, 0, "F", 0);
    // Two points enclose no area, so no region can be cut. The epoch "F" differs from "E", which
    // is why this layout replaces the stored one despite its seq of 0.
    broken.x.resize(2);
    auto const fallback = apply(broken);
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(std::holds_alternative<FRectangularFallback>(*fallback));
    EXPECT_EQ(state().stored_layout, broken);
    EXPECT_EQ(state().applied_layout, broken);
}

// Anchoring needs a previously applied layout to compare with. The first apply has none and leaves
// the window at 100; the second moves the F from 300 to 0 inside the window, so the window goes to
// 100 + 300 = 400.
TEST_F(FPlacement, the_first_apply_never_moves_the_window)
{
    f_window().change([](auto& s) { s.visible = true; });
    ASSERT_TRUE(apply(square_f(300)));
    ASSERT_TRUE(apply(square_f(0, 0, "E", 2)));
    EXPECT_EQ(f_window().state().position, (platform::PhysicalPosition { 400, 100 })) << "the second one anchors";

    std::optional<std::expected<void, std::string>> cleared;
    clear_f_region_on_ui_thread(f_window(), [&](auto value) { cleared = value; });
    // Checks two things: that the callback ran at all, and that it reported success.
    ASSERT_TRUE(cleared && *cleared);
    EXPECT_FALSE(f_window().state().region);
}

TEST_F(FPlacement, next_to_the_pointer_without_a_saved_place)
{
    // The pointer sits near the bottom right corner, so both axes are limited by the work area:
    // 1920 - 1280 = 640 and 1040 - 800 = 240.
    desktop().change_screen([](auto& screen) { screen.pointer = { 1900, 1000 }; });
    // No layout: the whole window (1280 × 800) is fitted below and right of the pointer.
    EXPECT_EQ(place(), Json::parse(R"({"state":"placed","availableHeight":1040.0})"));
    EXPECT_EQ(f_window().state().position, (platform::PhysicalPosition { 640, 240 }));

    // A layout with the panel on the right and no room for it there turns the panel.
    auto layout = square_f();
    layout.popover = FRect { 110, 0, 300, 200 };
    EXPECT_EQ(place(layout)["state"], "placed");
    // The panel does not count towards the fit: the window stops 100 pixels short of both edges,
    // the size of the F alone, and the page is told by an event to put the panel on the left.
    EXPECT_EQ(f_window().state().position, (platform::PhysicalPosition { 1820, 940 }));
    ASSERT_FALSE(desktop().events().empty());
    EXPECT_EQ(desktop().events().back().payload, "left");
    EXPECT_EQ(state().stored_layout, layout);
}

TEST_F(FPlacement, a_pointer_off_every_monitor_places_the_f_on_the_nearest_one)
{
    // Monitors of different heights side by side, as X puts them: the screen is their
    // bounding box, and below the shorter one the pointer is on no monitor at all.
    desktop().change_screen([](auto& screen) {
        screen.monitors = {
            { .name = "DP-1", .work_area = { 0, 0, 1920, 1200 }, .scale_factor = 1.0 },
            { .name = "HDMI-1", .work_area = { 1920, 0, 1920, 1080 }, .scale_factor = 1.0 },
        };
        // The point is 70 pixels below HDMI-1 and 580 to the right of DP-1, so HDMI-1 is nearer;
        // the available height of 1080 in the answer confirms that choice.
        screen.pointer = { 2500, 1150 };
    });
    EXPECT_EQ(place(square_f()), Json::parse(R"({"state":"placed","availableHeight":1080.0})"));
    EXPECT_EQ(f_window().state().position, (platform::PhysicalPosition { 2528, 930 }))
        << "28 pixels right of the pointer, pulled up into HDMI-1's work area";
}

// A failure to place is still answered as a result, not as an error: the state names the fallback,
// and the message carries the reason in parentheses.
TEST_F(FPlacement, a_failed_placement_falls_back)
{
    desktop().monitors_fail = true;
    auto const answer = place(square_f());
    EXPECT_EQ(answer["state"], "rectangularFallback");
    EXPECT_EQ(answer["message"],
        "F pointer-monitor placement failed (Could not read the monitor work area); native "
        "region cleared and rectangular QuickRoute shown");
}

// Follows a drag through the whole chain: mark, move events, watcher, file, and then two ways of
// reopening that both read the place back.
TEST_F(FPlacement, a_drag_is_remembered_and_the_f_returns_there)
{
    desktop().change_screen([](auto& screen) {
        screen.monitors = { { .name = "A", .work_area = { 0, 0, 1920, 1040 }, .scale_factor = 1.0 },
            { .name = "B", .work_area = { 1920, 0, 1920, 1040 }, .scale_factor = 1.0 } };
    });
    f_window().change([](auto& s) {
        s.visible = true;
        s.size = { 400, 400 };
    });
    {
        // The watcher reads the stored layout from another thread, so it is written under the
        // mutex, and the lock is released before the events start the watcher.
        std::lock_guard lock(state().layout_mutex);
        state().stored_layout = square_f(10, 20);
    }
    mark_f_drag_started(state());
    auto const window = app().desktop().window("quick-route");
    f_window().change([](auto& s) { s.position = { 2500, 300 }; });
    track_f_window_event(app(), window, platform::WindowEvent(platform::WindowEvent::Kind::Moved));
    track_f_window_event(app(), window, platform::WindowEvent(platform::WindowEvent::Kind::Moved));
    // The file is written by the watcher after the moves have settled, so the test looks for it up
    // to 100 times, 20 ms apart, and goes on as soon as it exists.
    for (int i = 0; i < 100 && !std::filesystem::exists(position_file()); ++i)
        std::this_thread::sleep_for(20ms);
    auto const saved = read_f_position(position_file());
    ASSERT_TRUE(saved);
    // The F's own corner is saved, not the window's: 2500 + 10 = 2510 and 300 + 20 = 320. The
    // first pair is relative to the monitor, 2510 - 1920 = 590, and the second is in screen
    // coordinates.
    EXPECT_EQ(*saved, (SavedFPosition { 2, "B", 590, 320, 2510, 320, 1.0 }));
    {
        std::lock_guard lock(state().tracking_mutex);
        EXPECT_FALSE(state().tracking.drag_started_at) << "the mark is consumed";
        EXPECT_FALSE(state().tracking.watcher_running);
    }

    // The next opening brings the F back there, whatever the pointer does.
    f_window().change([](auto& s) { s.position = { 0, 0 }; });
    EXPECT_EQ(place(), Json::parse(R"({"state":"placed","availableHeight":1040.0})"));
    EXPECT_EQ(f_window().state().position, (platform::PhysicalPosition { 2500, 300 }));
    // Moved away again, as otherwise the window would already be in the right place and
    // restore_f_for_show would prove nothing.
    f_window().change([](auto& s) { s.position = { 0, 0 }; });
    EXPECT_TRUE(restore_f_for_show(app(), f_window()));
    EXPECT_EQ(f_window().state().position, (platform::PhysicalPosition { 2500, 300 }));
}

// The drag mark has to outlive the first watcher. That one ends without saving, and the later move
// can be saved just because the mark is still there.
TEST_F(FPlacement, a_drag_begun_while_the_program_still_moves_the_f_saves_where_the_drag_ends)
{
    f_window().change([](auto& s) {
        s.visible = true;
        s.size = { 400, 400 };
        s.position = { 300, 300 };
    });
    {
        std::lock_guard lock(state().layout_mutex);
        state().stored_layout = square_f(10, 20);
    }
    auto const window = app().desktop().window("quick-route");
    // The program has just put the F next to the pointer, and the user grabs it before
    // that move has settled; the drag's own moves come after the settle.
    track_f_window_event(app(), window, platform::WindowEvent(platform::WindowEvent::Kind::Moved));
    mark_f_drag_started(state());
    // No file is expected here, so the loop waits for the running flag to drop instead. The lock
    // is held for the check alone and released before sleeping, because the watcher needs the same
    // mutex to finish.
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard lock(state().tracking_mutex);
            if (!state().tracking.watcher_running)
                break;
        }
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(std::filesystem::exists(position_file())) << "the program's own place is not the user's";

    f_window().change([](auto& s) { s.position = { 600, 400 }; });
    track_f_window_event(app(), window, platform::WindowEvent(platform::WindowEvent::Kind::Moved));
    for (int i = 0; i < 100 && !std::filesystem::exists(position_file()); ++i)
        std::this_thread::sleep_for(20ms);
    auto const saved = read_f_position(position_file());
    ASSERT_TRUE(saved) << "where the drag ended is saved";
    // The end of the drag plus the F's offset in the window: 600 + 10 = 610, and 400 + 20 = 420
    // below.
    EXPECT_EQ(saved->x, 610);
    EXPECT_EQ(saved->y, 420);
}

// With no drag marked, a settled window is pulled back onto the work area and nothing is written.
// The window is 1280 wide, so x goes from 1900 to 1920 - 1280 = 640, while y already fits and
// stays at 100.
TEST_F(FPlacement, moves_without_a_drag_are_settled_not_saved)
{
    f_window().change([](auto& s) {
        s.visible = true;
        s.position = { 1900, 100 };
    });
    auto const window = app().desktop().window("quick-route");
    track_f_window_event(app(), window, platform::WindowEvent(platform::WindowEvent::Kind::ScaleFactorChanged));
    for (int i = 0; i < 100 && f_window().state().position.x == 1900; ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(f_window().state().position, (platform::PhysicalPosition { 640, 100 })) << "kept on the work area";
    EXPECT_FALSE(std::filesystem::exists(position_file()));
    {
        std::lock_guard lock(state().tracking_mutex);
        // A scale change counts towards the generation like a move does, but leaves first_move_at
        // empty, so it cannot be taken for the beginning of a drag.
        EXPECT_EQ(state().tracking.move_generation, 1u);
        EXPECT_FALSE(state().tracking.first_move_at) << "a scale change is no move";
    }
    EXPECT_FALSE(restore_f_for_show(app(), f_window())) << "no layout stored";
}

TEST_F(FPlacement, a_watcher_that_cannot_start_does_not_block_later_ones)
{
    auto const window = app().desktop().window("quick-route");
    int starts = 0;
    // Stands in for the launcher of the watcher: it drops the work and reports that nothing was
    // started.
    auto const refuse = [&](App const&, std::function<void()>) {
        ++starts;
        return false;
    };
    track_f_window_event(app(), window, platform::WindowEvent(platform::WindowEvent::Kind::Moved), refuse);
    track_f_window_event(app(), window, platform::WindowEvent(platform::WindowEvent::Kind::Moved), refuse);
    EXPECT_EQ(starts, 2) << "the second move tries again";
    std::lock_guard lock(state().tracking_mutex);
    // The running flag has to be taken back after a refused start. If it stayed set, the second
    // event would take a watcher to be running and starts would remain 1. The generation still
    // counts both moves.
    EXPECT_FALSE(state().tracking.watcher_running);
    EXPECT_EQ(state().tracking.move_generation, 2u);
}

// Moves the window off the work area and ends the runtime while the watcher is still waiting for
// the moves to settle.
TEST_F(FPlacement, the_program_end_stops_a_waiting_watcher)
{
    f_window().change([](auto& s) {
        s.visible = true;
        s.position = { 1900, 100 };
    });
    mark_f_drag_started(state());
    auto const window = app().desktop().window("quick-route");
    track_f_window_event(app(), window, platform::WindowEvent(platform::WindowEvent::Kind::Moved));
    // shut_down returns true just when the work has ended before the deadline, so the five seconds
    // are an upper limit and not a fixed wait.
    ASSERT_TRUE(app().runtime().shut_down(std::chrono::steady_clock::now() + 5s));
    {
        std::lock_guard lock(state().tracking_mutex);
        EXPECT_FALSE(state().tracking.watcher_running) << "the end waits for the watcher";
    }
    // Gives a watcher that had survived the time to act; it would show by moving the window from
    // 1900 to 640.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(f_window().state().position, (platform::PhysicalPosition { 1900, 100 }))
        << "nothing settled after the end";
    EXPECT_FALSE(std::filesystem::exists(position_file()));
}

// The distance between the first move and the drag mark counts in either direction, and the limit
// of 2 s is included: one nanosecond more is too late. If either time is absent, the moves are not
// saved.
TEST(FMoveWatcher, a_burst_counts_as_a_drag_within_two_seconds_either_way)
{
    auto const t0 = FInstant {} + 10s;
    struct Case {
        char const* name;
        std::optional<FInstant> first_move;
        std::optional<FInstant> drag;
        bool saved;
    };
    Case const cases[] = {
        { "right after the drag", t0 + 100ms, t0, true },
        { "exactly 2 s", t0 + 2s, t0, true },
        { "2 s and a nanosecond", t0 + 2s + 1ns, t0, false },
        { "the drag announced while moving", t0, t0 + 2s, true },
        { "no drag", t0, std::nullopt, false },
        { "no move", std::nullopt, t0, false },
    };
    for (auto const& row : cases)
        EXPECT_EQ(moves_follow_drag(row.first_move, row.drag), row.saved) << row.name;
}

// The first work function drops its reply without using it. That closes the channel, so the
// waiting side gets an error instead of hanging, and the reason is put in place of the {} in the
// caller's text.
TEST(FUiCall, work_that_never_answers_ends_the_wait)
{
    // desktop and runtime are passed to the App and declared before it, so they are destroyed
    // after it.
    testkit::RecordingDesktop desktop;
    Runtime runtime;
    App const app(AppConfig {}, desktop, runtime);
    auto const silent = call_on_ui_thread<int>(
        app, [](auto const&) {}, "F region UI update did not complete: {}");
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error(), "F region UI update did not complete: receiving on a closed channel");
    auto const answered = call_on_ui_thread<int>(
        app, [](auto const& reply) { reply(7); }, "{}");
    EXPECT_EQ(answered, 7);
}

} // namespace
} // namespace fenk::quickroute
