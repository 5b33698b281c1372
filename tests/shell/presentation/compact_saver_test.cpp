/*
 * Drives a simulated main window and checks when a dragged compact position reaches the
 * presentation state and the window state file. Move events pass through the window's handler to
 * on_main_window_event, which sets a background saver going; it stores the offset on the monitor
 * once the moves have settled. Tests therefore first let the time pass in which moves count as the
 * program's own, then wait for save_pending to drop. Saver and tests share the state, guarded by
 * its mutex.
 */
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "shell/main_window_events.h"
#include "shell/presentation/compact_saver.h"
#include "shell/presentation/presentation.h"
#include "shell/presentation/window_state_file.h"
#include "shell/shared_states.h"
#include "testkit/recording_desktop.h"
#include "testkit/temp_dir.h"

namespace fenk::shell {
namespace {

using namespace std::chrono_literals;

class CompactSaverTest : public ::testing::Test {
protected:
    CompactSaverTest()
        : m_app(AppConfig { .data_directory = m_dir / "data" }, m_desktop, m_runtime)
    {
        register_shared_states(m_app);
        // The work area starts at y 30, so a position on the screen and an offset on the monitor
        // differ.
        m_desktop.change_screen([](testkit::SimulatedScreen& screen) {
            screen.monitors = { { .name = "DP-1", .work_area = { 0, 30, 1920, 1010 }, .scale_factor = 1.0 } };
        });
        auto const window = m_desktop.window("main");
        // The window owns this handler, so a strong pointer in it would keep the window alive
        // through itself.
        window->set_event_handler([this, weak = std::weak_ptr(window)](platform::WindowEvent& event) {
            if (auto const live = weak.lock())
                on_main_window_event(m_app, live, event);
        });
    }

    // A saver may still be using the members below, so it has to finish before they are destroyed.
    ~CompactSaverTest() override { wait_for_saver(); }

    PresentationState& state() { return *m_app.state<PresentationState>(); }
    testkit::SimulatedWindow& main() { return m_desktop.simulated("main"); }
    std::filesystem::path state_file() const { return m_dir / "data" / "window-state.json"; }

    void wait_for_saver()
    {
        // Polls for at most 4 s. The lock is let go before each sleep, or the saver could not take
        // it to clear the flag.
        for (int i = 0; i < 400; ++i) {
            {
                std::lock_guard lock(state().mutex);
                if (!state().save_pending)
                    break;
            }
            std::this_thread::sleep_for(10ms);
        }
        // The saver writes after it lets the flag go.
        std::this_thread::sleep_for(50ms);
    }

    // The saved compact position once the saver's write has reached the file (it writes
    // after it lets the flag go), or what the file holds after 4 s.
    std::optional<SavedCompactPos> written_compact_position()
    {
        for (int i = 0; i < 400; ++i) {
            if (auto const saved = read_window_state_file(state_file()).compact)
                return saved;
            std::this_thread::sleep_for(10ms);
        }
        return read_window_state_file(state_file()).compact;
    }

    // Brings the window into compact and removes the file this switch may have written, so a file
    // found later comes from the saver. The 450 ms outlast the 400 ms in which moves are ignored.
    void go_compact_and_let_own_moves_pass()
    {
        ASSERT_TRUE(set_presentation(m_app, PresentationMode::Compact, Activate::Yes));
        std::remove(state_file().c_str());
        std::this_thread::sleep_for(450ms);
    }

    // Declared ahead of m_app, which is built from these members and so is destroyed before them.
    testkit::TempDir m_dir;
    testkit::RecordingDesktop m_desktop;
    Runtime m_runtime;
    App m_app;
};

TEST_F(CompactSaverTest, a_settled_drag_saves_the_offset_on_the_monitor)
{
    go_compact_and_let_own_moves_pass();
    main().user_moves_to({ 300, 400 });
    main().user_moves_to({ 310, 420 });
    wait_for_saver();
    // The last move counts, relative to the work area: 310 - 0 = 310 and 420 - 30 = 390.
    EXPECT_EQ(state().compact, (SavedCompactPos { "DP-1", 310, 390 }));
    EXPECT_EQ(written_compact_position(), state().compact);
    // Each of the two accepted moves raises the generation by one.
    EXPECT_EQ(state().move_generation, 2u);
}

TEST_F(CompactSaverTest, the_programs_end_stops_a_waiting_saver_and_waits_for_it)
{
    go_compact_and_let_own_moves_pass();
    main().user_moves_to({ 300, 400 });
    auto const started = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_runtime.shut_down(started + 5s));
    // Shutting down may take up to 5 s here; returning sooner than the settle time shows that the
    // waiting saver was woken.
    EXPECT_LT(std::chrono::steady_clock::now() - started, compact_settle_time) << "the saver sat out its wait";
    {
        std::lock_guard lock(state().mutex);
        EXPECT_FALSE(state().save_pending);
    }
    // Nothing reaches the desktop or the disk once the end has come.
    std::this_thread::sleep_for(compact_settle_time + 200ms);
    EXPECT_FALSE(std::filesystem::exists(state_file()));
}

TEST_F(CompactSaverTest, moves_the_program_made_or_in_full_are_not_saved)
{
    ASSERT_TRUE(set_presentation(m_app, PresentationMode::Compact, Activate::Yes));
    main().user_moves_to({ 300, 400 }); // within 400 ms of the program's own change
    // A generation still at 0 means the move was dropped before it was counted, not merely left
    // unsaved.
    EXPECT_EQ(state().move_generation, 0u);

    ASSERT_TRUE(set_presentation(m_app, PresentationMode::Full, Activate::Yes));
    // After this pause the move is no longer too early, so the full mode alone accounts for its
    // being ignored.
    std::this_thread::sleep_for(450ms);
    main().user_moves_to({ 300, 400 });
    EXPECT_EQ(state().move_generation, 0u);
    EXPECT_FALSE(state().save_pending);
}

TEST_F(CompactSaverTest, a_drag_back_onto_the_programs_own_place_is_not_saved)
{
    go_compact_and_let_own_moves_pass();
    // The place the program itself gave the window. The saver looks at where the window rests, so
    // the detour to 5, 5 leaves no trace.
    auto const own = *state().last_rect;
    main().user_moves_to({ 5, 5 });
    main().user_moves_to({ own.x, own.y });
    wait_for_saver();
    EXPECT_FALSE(state().compact.has_value());
    EXPECT_FALSE(std::filesystem::exists(state_file()));
}

TEST_F(CompactSaverTest, a_window_hidden_when_the_moves_settle_is_not_saved)
{
    go_compact_and_let_own_moves_pass();
    main().user_moves_to({ 300, 400 });
    // Hidden after the move was accepted but before it settled, so visibility has to be looked at
    // when the wait is over.
    main().change([](auto& s) { s.visible = false; });
    wait_for_saver();
    EXPECT_FALSE(state().compact.has_value());
}

TEST_F(CompactSaverTest, a_monitor_without_a_name_gets_no_saved_position)
{
    // A saved position is matched by monitor name, so without one it could not be found again.
    m_desktop.change_screen([](testkit::SimulatedScreen& screen) { screen.monitors[0].name.reset(); });
    go_compact_and_let_own_moves_pass();
    main().user_moves_to({ 300, 400 });
    wait_for_saver();
    EXPECT_FALSE(state().compact.has_value());
}

TEST_F(CompactSaverTest, leaving_compact_ends_a_waiting_saver_without_saving)
{
    go_compact_and_let_own_moves_pass();
    main().user_moves_to({ 300, 400 });
    ASSERT_TRUE(set_presentation(m_app, PresentationMode::Full, Activate::Yes));
    wait_for_saver();
    EXPECT_FALSE(state().compact.has_value());
}

TEST_F(CompactSaverTest, a_close_request_is_prevented_and_hides)
{
    ASSERT_TRUE(set_presentation(m_app, PresentationMode::Full, Activate::Yes));
    // The deliver call answers whether the handler prevented the close.
    bool const prevented = main().deliver(platform::WindowEvent(platform::WindowEvent::Kind::CloseRequested));
    EXPECT_TRUE(prevented);
    EXPECT_FALSE(main().state().visible);
    EXPECT_EQ(m_desktop.events().back().payload["mode"], "hidden");
}

} // namespace
} // namespace fenk::shell
