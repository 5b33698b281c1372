/*
 * Drives quitting and second launches through the event handlers, against a desktop that records
 * calls, dialog answers and the exit code. A test plays the copy by setting `running` in the
 * shared TransferActivity, sends a tray event, then calls the dialog's answer itself with true or
 * false. After a yes the end may come later than the call returns, so those tests poll for the
 * exit code, while a quit without a copy must have ended by the time the handler returns.
 */
#include <thread>

#include <gtest/gtest.h>

#include "copy/transfer_activity.h"
#include "copy/transfer_control.h"
#include "shell/main_window_events.h"
#include "shell/quit.h"
#include "shell/shared_states.h"
#include "testkit/recording_desktop.h"

namespace fenk::shell {
namespace {

using namespace std::chrono_literals;

class QuitTest : public ::testing::Test {
protected:
    QuitTest()
        : m_app(AppConfig {}, m_desktop, m_runtime)
    {
        register_shared_states(m_app);
    }

    // Counts answered dialogs too, so two questions asked one after the other give 2.
    int dialogs_shown() const
    {
        int count = 0;
        for (auto const& [call, arguments] : m_desktop.calls())
            count += call == "dialog";
        return count;
    }

    // At the limit this returns whatever is there. An exit code still missing is nullopt, which
    // does not equal 0, so a quit that did not happen fails the comparison.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit)
    {
        auto const deadline = std::chrono::steady_clock::now() + limit;
        while (!m_desktop.exit_code() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        return m_desktop.exit_code();
    }

    // Both accessors dereference the state unchecked and rely on the constructor having registered
    // the states.
    copy::TransferActivity& activity() { return *m_app.state<copy::TransferActivity>(); }
    copy::TransferControl& control() { return *m_app.state<copy::TransferControl>(); }

    // Members are built in this order and destroyed in reverse, so the desktop and the runtime
    // outlive the app that is given them.
    testkit::RecordingDesktop m_desktop;
    Runtime m_runtime;
    App m_app;
};

TEST_F(QuitTest, without_a_copy_quit_ends_at_once)
{
    on_tray_menu_event(m_app, "quit");
    EXPECT_EQ(m_desktop.exit_code(), 0);
    EXPECT_EQ(dialogs_shown(), 0);
}

TEST_F(QuitTest, during_a_copy_one_question_at_a_time_and_keep_copying_changes_nothing)
{
    activity().running = 1;
    on_tray_menu_event(m_app, "quit");
    on_tray_menu_event(m_app, "quit");
    ASSERT_EQ(dialogs_shown(), 1);
    auto const dialog = m_desktop.calls().back().second;
    EXPECT_EQ(dialog["title"], "Fenk");
    EXPECT_EQ(dialog["message"], "A transfer is still running. Quit Fenk and stop it?");
    EXPECT_EQ(dialog["confirm"], "Quit");
    EXPECT_EQ(dialog["cancel"], "Keep copying");

    m_desktop.take_dialog_answer()(false);
    EXPECT_FALSE(m_desktop.exit_code());
    EXPECT_FALSE(control().cancelled);

    // The answer must have closed the first question, or this event would be swallowed like the
    // second one above.
    on_tray_menu_event(m_app, "quit");
    EXPECT_EQ(dialogs_shown(), 2);
    m_desktop.take_dialog_answer()(false);
}

TEST_F(QuitTest, quit_cancels_the_copy_and_ends_once_it_has_cleaned_up)
{
    activity().running = 1;
    on_tray_menu_event(m_app, "quit");
    m_desktop.take_dialog_answer()(true);
    EXPECT_TRUE(control().cancelled);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(m_desktop.exit_code()) << "the process waits while the copy cleans up";
    activity().running = 0;
    EXPECT_EQ(wait_for_exit(2s), 0);
}

TEST_F(QuitTest, a_copy_that_never_stops_holds_the_end_back_only_for_a_bounded_time)
{
    activity().running = 1;
    on_tray_menu_event(m_app, "quit");
    // Taken before the answer, so the measured span covers the whole wait. The 100 ms taken off
    // the lower bound leave room for timing differences.
    auto const answered = std::chrono::steady_clock::now();
    m_desktop.take_dialog_answer()(true);
    EXPECT_EQ(wait_for_exit(copy_cleanup_limit + 2s), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - answered, copy_cleanup_limit - 100ms);
}

TEST_F(QuitTest, a_copy_that_ends_while_the_question_is_open_still_quits)
{
    activity().running = 1;
    on_tray_menu_event(m_app, "quit");
    // The yes must still lead to an exit although there is no longer a copy to wait for.
    activity().running = 0;
    m_desktop.take_dialog_answer()(true);
    EXPECT_EQ(wait_for_exit(2s), 0);
}

TEST_F(QuitTest, other_tray_items_are_ignored_and_show_reveals_the_main_window)
{
    // Item ids match with case, so "Quit" is not "quit".
    on_tray_menu_event(m_app, "Quit");
    on_tray_menu_event(m_app, "");
    EXPECT_FALSE(m_desktop.exit_code());
    EXPECT_TRUE(m_desktop.window_calls().empty());
    on_tray_menu_event(m_app, "show");
    EXPECT_TRUE(m_desktop.simulated("main").state().visible);
}

TEST_F(QuitTest, a_second_launch_without_paths_shows_and_with_paths_hands_them_over)
{
    std::vector<std::vector<std::string>> handed;
    auto const collect = [&](App const&, auto const&, std::vector<std::string> const& paths, bool from_launch) {
        EXPECT_FALSE(from_launch);
        handed.push_back(paths);
    };
    auto const collector = std::make_shared<quickroute::RouteBatchCollector>();
    // The program name and the option are dropped and the empty argument stays: five arguments
    // become "/a", "" and "/b".
    on_second_instance(m_app, collector, { "fenk", "/a", "--x", "", "/b" }, collect);
    EXPECT_EQ(handed, (std::vector<std::vector<std::string>> { { "/a", "", "/b" } }));
    EXPECT_TRUE(m_desktop.window_calls().empty()) << "the main window is not touched";

    on_second_instance(m_app, collector, { "fenk", "--only-options" }, collect);
    // Still 1: with no paths left the callback is not called, and the window is shown instead.
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_TRUE(m_desktop.simulated("main").state().visible);
}

} // namespace
} // namespace fenk::shell
