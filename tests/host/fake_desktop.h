#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "testkit/simulated_window.h"

namespace fenk::test_host {

// Prints one JSON line to standard output; lines never interleave.
void print_line(Json const& line);

struct FakeOptions {
    bool tray_fails { false };
};

// The desktop of the headless test host: windows, tray, dialogs, openers and power
// are recording fakes, the UI thread is the main thread running a plain task queue,
// and events are printed.
class FakeDesktop final : public platform::Desktop {
public:
    FakeDesktop(std::vector<std::string> command_line, FakeOptions options);

    void set_command_handler(std::function<void(platform::BridgeCall)> handler) override;
    void set_second_instance_handler(std::function<void(std::vector<std::string>)> handler) override;
    // SIGTERM, SIGINT and SIGHUP reach this handler on the UI thread, as on the desktop.
    void set_session_end_handler(std::function<void()> handler) override;
    int run(platform::ApplicationContext const& context, std::function<Result<void>()> setup) override;

    std::shared_ptr<platform::Window> window(std::string_view label) override;
    Result<std::optional<platform::Monitor>> primary_monitor() override;
    Result<std::vector<platform::Monitor>> monitors() override;
    Result<std::optional<platform::Monitor>> monitor_at(platform::PhysicalPosition point) override;
    Result<platform::PhysicalPosition> pointer_position() override;
    Result<std::unique_ptr<platform::TrayIcon>> create_tray(platform::TraySpec spec) override;
    void show_message_dialog(platform::MessageDialog dialog, std::function<void(bool)> on_answer) override;
    void show_save_dialog(
        platform::SaveDialog dialog, std::function<void(std::optional<platform::ChosenFile>)> on_answer) override;
    Result<void> open_folder(std::filesystem::path const& folder) override;
    Result<void> open_web_page(std::string const& address) override;
    Result<std::unique_ptr<platform::SleepInhibitor>> inhibit_sleep(std::string const& why) override;
    Result<void> power_off_after(std::chrono::seconds delay) override;
    Result<void> suspend() override;
    void emit_all(std::string_view event, Json const& payload) override;
    void emit_to(std::string_view label, std::string_view event, Json const& payload) override;
    void post_to_ui(std::function<void()> work) override;
    bool on_ui_thread() const override;
    void request_exit(int code) override;
    std::vector<std::string> command_line() const override { return m_command_line; }

    // Called on the UI thread for every request line read from standard input.
    void set_request_handler(std::function<void(std::string const&)> handler)
    {
        m_request_handler = std::move(handler);
    }

    void call_command(platform::BridgeCall call) { m_command_handler(std::move(call)); }
    void second_launch(std::vector<std::string> command_line);
    void choose_tray_item(std::string const& id);
    void activate_tray();
    // Answers the open dialog; false when none is open. A message dialog takes true
    // (its confirming button) or false; a save dialog takes the chosen path, a text
    // with "://" or beginning with "file:" as the address of a file, and false or
    // null as a cancel.
    bool answer_dialog(Json const& answer);
    testkit::SimulatedWindow* simulated(std::string_view label);

    // Calls whose answers have not been printed yet; standard input's end waits for
    // them before the host exits.
    std::atomic<int>& pending_calls() { return m_pending_calls; }

private:
    void read_standard_input();
    // Answers the dialogs still open as cancelled, once the loop has ended.
    void cancel_open_dialogs();

    std::vector<std::string> m_command_line;
    FakeOptions m_options;
    std::function<void(platform::BridgeCall)> m_command_handler;
    std::function<void(std::vector<std::string>)> m_second_instance_handler;
    std::function<void()> m_session_end_handler;
    std::function<void(std::string const&)> m_request_handler;
    std::mutex m_screen_mutex;
    testkit::SimulatedScreen m_screen;
    std::map<std::string, std::shared_ptr<testkit::SimulatedWindow>, std::less<>> m_windows;
    platform::TraySpec m_tray;
    std::mutex m_dialog_mutex;
    std::function<void(bool)> m_dialog_answer;
    std::function<void(std::optional<platform::ChosenFile>)> m_save_dialog_answer;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::thread::id m_ui_thread;
    bool m_input_ended { false };
    std::optional<int> m_exit_code;
    std::atomic<int> m_pending_calls { 0 };
};

} // namespace fenk::test_host
