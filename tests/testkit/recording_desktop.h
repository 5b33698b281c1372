#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "support/json_value.h"
#include "testkit/simulated_window.h"

namespace fenk::testkit {

// An in-process desktop for unit tests: windows and tray record their calls, events
// are kept, and work posted to the UI thread runs at once on the caller's thread.
class RecordingDesktop final : public platform::Desktop {
public:
    struct Event {
        std::string target; // "all" or a window label
        std::string name;
        Json payload;
    };

    RecordingDesktop();

    void set_command_handler(std::function<void(platform::BridgeCall)> handler) override
    {
        m_commands = std::move(handler);
    }
    void set_second_instance_handler(std::function<void(std::vector<std::string>)>) override { }
    int run(platform::ApplicationContext const&, std::function<Result<void>()> setup) override;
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
    void post_to_ui(std::function<void()> work) override { work(); }
    bool on_ui_thread() const override { return true; }
    void request_exit(int code) override;
    std::vector<std::string> command_line() const override { return m_command_line; }

    void set_command_line(std::vector<std::string> command_line) { m_command_line = std::move(command_line); }
    void remove_window(std::string const& label);
    SimulatedWindow& simulated(std::string const& label);
    // Changes the monitors and the pointer.
    template <typename Change> void change_screen(Change change)
    {
        std::lock_guard lock(m_screen_mutex);
        change(m_screen);
    }
    std::vector<Event> events() const;
    // "label:call" for every window call, in order.
    std::vector<std::string> window_calls() const;
    // Every call with its arguments, in order: windows as "label:call", and the
    // desktop's own as "dialog", "open_folder", "inhibit", "release", "power_off",
    // "suspend".
    std::vector<std::pair<std::string, Json>> calls() const;
    void clear_calls();
    bool tray_fails { false };
    bool monitors_fail { false };
    // The system refuses keep-awake after the request was made.
    bool inhibit_refused { false };
    std::optional<int> exit_code() const;
    std::function<void(platform::BridgeCall)> const& command_handler() const { return m_commands; }
    // The answer function of the last dialog shown, still to be called by the test.
    std::function<void(bool)> take_dialog_answer();
    // The answer function of the last save dialog shown ("save_dialog" in calls()).
    std::function<void(std::optional<platform::ChosenFile>)> take_save_dialog_answer();

private:
    void record(std::string call, Json arguments);

    mutable std::mutex m_mutex;
    std::mutex m_screen_mutex;
    SimulatedScreen m_screen;
    std::vector<std::shared_ptr<SimulatedWindow>> m_windows;
    std::vector<Event> m_events;
    std::vector<std::pair<std::string, Json>> m_calls;
    std::vector<std::string> m_command_line { "fenk" };
    std::function<void(platform::BridgeCall)> m_commands;
    std::function<void(bool)> m_dialog_answer;
    std::function<void(std::optional<platform::ChosenFile>)> m_save_dialog_answer;
    std::optional<int> m_exit_code;
};

} // namespace fenk::testkit
