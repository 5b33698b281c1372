#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "support/json_value.h"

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

    void set_command_handler(std::function<void(platform::BridgeCall)> handler) override { m_commands = std::move(handler); }
    void set_second_instance_handler(std::function<void(std::vector<std::string>)>) override { }
    int run(platform::ApplicationContext const&, std::function<Result<void>()> setup) override;
    std::shared_ptr<platform::Window> window(std::string_view label) override;
    Result<std::unique_ptr<platform::TrayIcon>> create_tray(platform::TraySpec spec) override;
    void emit_all(std::string_view event, Json const& payload) override;
    void emit_to(std::string_view label, std::string_view event, Json const& payload) override;
    void post_to_ui(std::function<void()> work) override { work(); }
    bool on_ui_thread() const override { return true; }
    void request_exit(int code) override { m_exit_code = code; }
    std::vector<std::string> command_line() const override { return m_command_line; }

    void set_command_line(std::vector<std::string> command_line) { m_command_line = std::move(command_line); }
    void remove_window(std::string const& label);
    std::vector<Event> events() const;
    // "label:call" for every window call, in order.
    std::vector<std::string> window_calls() const;
    bool tray_fails { false };
    std::optional<int> exit_code() const { return m_exit_code; }
    std::function<void(platform::BridgeCall)> const& command_handler() const { return m_commands; }

private:
    friend class RecordingWindow;
    void record_window_call(std::string call);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<platform::Window>> m_windows;
    std::vector<Event> m_events;
    std::vector<std::string> m_window_calls;
    std::vector<std::string> m_command_line { "fenk" };
    std::function<void(platform::BridgeCall)> m_commands;
    std::optional<int> m_exit_code;
};

} // namespace fenk::testkit
