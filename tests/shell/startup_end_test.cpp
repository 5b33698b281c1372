// The program's end as start-up runs it: the hand-over scheduler and the hotkey
// thread outlive the event loop, and once start-up has returned they must reach
// neither the runtime nor the desktop, both gone by then.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "quickroute/hotkey_thread.h"
#include "quickroute/route_batches.h"
#include "shell/startup.h"
#include "testkit/recording_desktop.h"
#include "testkit/temp_dir.h"

namespace fenk::shell {
namespace {

using namespace std::chrono_literals;

// What the test does with the hotkey: presses to deliver, and how long the window in
// front takes to answer, which holds a press in progress.
struct HotkeyScript {
    std::mutex mutex;
    std::condition_variable changed;
    int presses { 0 };
    bool in_press { false };
    bool finished { false };
    std::chrono::milliseconds answer_after { 0 };

    void press()
    {
        std::lock_guard lock(mutex);
        ++presses;
        changed.notify_all();
    }
};

// Alt+C on a desktop with no file manager in front: every press ends in a notice to
// the pages.
struct ScriptedHotkey final : platform::GlobalHotkey {
    explicit ScriptedHotkey(std::shared_ptr<HotkeyScript> script)
        : m_script(std::move(script))
    { }

    platform::HotkeyWait wait_for_press() override
    {
        std::unique_lock lock(m_script->mutex);
        m_script->changed.wait(lock, [&] { return m_script->presses > 0 || m_script->finished; });
        if (m_script->finished)
            return platform::HotkeyWait::Ended;
        --m_script->presses;
        return platform::HotkeyWait::Pressed;
    }
    bool chord_keys_down() override { return false; }
    platform::ForegroundWindow foreground_window() override
    {
        std::unique_lock lock(m_script->mutex);
        m_script->in_press = true;
        m_script->changed.notify_all();
        m_script->changed.wait_for(lock, m_script->answer_after, [&] { return m_script->finished; });
        return { .description = "hwnd=0x2a; pid=7; image=/usr/bin/xterm; explorer_foreground=false", .id = 42 };
    }
    std::uint32_t clipboard_sequence() override { return 7; }
    platform::KeystrokeOutcome send_copy_keystroke(std::uint64_t) override { return {}; }
    platform::ClipboardFiles read_clipboard_files() override { return {}; }
    std::string end_reason() override { return "return=0; last_error=0"; }

private:
    std::shared_ptr<HotkeyScript> m_script;
};

TEST(StartupEnd, threads_that_outlive_the_loop_reach_neither_the_runtime_nor_the_desktop)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "a.txt", "a");
    testkit::write_file(dir / "data/settings.json",
        R"({"conflictStrategy":"prompt","speedCapMbps":0,"autoSanitize":false,"runOnStartup":false,)"
        R"("notificationSounds":true,"globalHotkeyEnabled":true})");
    // Destroyed as soon as start-up returns, as the program's own desktop is.
    auto desktop = std::make_unique<testkit::RecordingDesktop>();
    // A launch with a path opens a batch that is due only after the loop has ended.
    desktop->set_command_line({ "fenk", (dir / "a.txt").string() });

    auto const script = std::make_shared<HotkeyScript>();
    script->answer_after = 500ms;
    std::optional<WeakApp> weak_app;
    StartupServices services;
    services.setup.collect_route_paths = quickroute::collect_route_paths;
    // The hotkey thread as the program starts it; the loop ends while a press is
    // being handled.
    services.setup.start_hotkey_thread = [&](App app, quickroute::DiagnosticRecorder record) {
        weak_app = app.weak();
        std::thread([weak = app.weak(), record = std::move(record), script] {
            quickroute::run_hotkey_listener(weak, record, [script] {
                return std::expected<std::unique_ptr<platform::GlobalHotkey>, platform::HotkeyRegistrationFailure>(
                    std::make_unique<ScriptedHotkey>(script));
            });
        }).detach();
        script->press();
        std::unique_lock lock(script->mutex);
        script->changed.wait(lock, [&] { return script->in_press; });
    };

    EXPECT_EQ(start_application(*desktop, AppConfig { .data_directory = dir / "data" }, services), 0);
    ASSERT_TRUE(weak_app) << "the hotkey thread was not started";
    EXPECT_FALSE(weak_app->lock()) << "the application outlives the program's end";
    std::size_t notices = 0;
    for (auto const& event : desktop->events())
        notices += event.name == "hotkey-no-selection";
    EXPECT_EQ(notices, 1u) << "the press in progress at the end is delivered";
    desktop.reset();

    // A press now, and the launch batch falling due, find nothing to reach.
    script->press();
    std::this_thread::sleep_for(quickroute::launch_batch_window + 300ms);
    std::lock_guard lock(script->mutex);
    script->finished = true;
    script->changed.notify_all();
}

} // namespace
} // namespace fenk::shell
