#include "quickroute/hotkey_thread.h"

#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "quickroute/hotkey_status.h"
#include "quickroute/pending_route.h"
#include "quickroute/quick_route_window.h"
#include "quickroute/route_filter.h"
#include "support/json_value.h"
#include "support/log.h"
#include "support/text.h"

namespace fenk::quickroute {
namespace {

constexpr std::string_view log_target = "app_lib";

void report_no_selection(App const& app, NoSelectionNotice const& notice)
{
    Json payload = Json::object();
    payload["reason"] = std::string(notice.reason);
    payload["message"] = std::string(notice.message);
    app.emit_all("hotkey-no-selection", payload);
    show_quick_route(app, {}, RouteSource::Hotkey);
}

} // namespace

std::string registration_failure_message(platform::HotkeyRegistrationFailure const& failure)
{
    using Reason = platform::HotkeyRegistrationFailure::Reason;
    switch (failure.reason) {
    case Reason::HeldByAnother:
        return "Alt+C could not be registered because another application is using this shortcut.";
    case Reason::NoDisplay:
        return "Alt+C is not available in this session: it needs an X11 desktop, and Wayland gives programs no global "
               "shortcuts. Use \xE2\x80\x9CSend to Fenk\xE2\x80\x9D in the file manager instead.";
    case Reason::Other:
        break;
    }
    return fmt::format("Alt+C could not be registered (error {}: {}).", failure.code, failure.text);
}

namespace {

void report_registration_failure(App const& app, HotkeyRegistrationStatus* status, DiagnosticRecorder const& record,
    platform::HotkeyRegistrationFailure const& failure)
{
    record(
        "registration", fmt::format("RegisterHotKey return=0; last_error={}; reason={}", failure.code, failure.text));
    auto const message = registration_failure_message(failure);
    log::warn(log_target, fmt::format("RegisterHotKey(Alt+C) failed: error {}: {}", failure.code, failure.text));
    if (status) {
        std::lock_guard lock(status->mutex);
        status->error = message;
    }
    app.emit_all("hotkey-registration-failed", Json(message));
}

} // namespace

void handle_hotkey_press(
    App const& app, platform::GlobalHotkey& hotkey, DiagnosticRecorder const& record, CaptureTiming const& timing)
{
    record("callback", "on_fire entered");
    auto const captured = capture_explorer_selection(hotkey, record, timing);
    if (!captured) {
        bool const virtual_files = captured.error() == SelectionCaptureError::VirtualItems;
        record("selection",
            fmt::format("selection_stopped={}; virtual_files={}", capture_error_name(captured.error()), virtual_files));
        report_no_selection(app, no_selection_notice(captured.error()));
        return;
    }
    auto const kept = filter_route_paths(*captured, [&](std::string const& path) {
        record("path_filter", fmt::format("dropped a path whose name is not valid UTF-8: {}", utf8_lossy(path)));
    });
    record("path_filter", fmt::format("raw_path_count={}; valid_path_count={}", captured->size(), kept.size()));
    if (kept.empty()) {
        report_no_selection(app, no_usable_paths_notice());
        return;
    }
    app.emit_all("send-to-fenk", send_to_fenk_payload(kept, RouteSource::Hotkey, std::nullopt));
    record("event", fmt::format("send-to-fenk emitted; path_count={}", kept.size()));
}

void run_hotkey_listener(WeakApp const& weak_app, DiagnosticRecorder const& record, HotkeyRegistrar const& registrar,
    CaptureTiming const& timing)
{
    auto const thread_id = platform::current_thread_id();
    record("registration", fmt::format("attempt; modifiers=0x4001; vk=0x43; id=1; thread_id={}", thread_id));
    auto registered = registrar();
    auto app = weak_app.lock();
    if (!app)
        return;
    auto const status = app->state<HotkeyRegistrationStatus>();
    if (!registered) {
        report_registration_failure(*app, status.get(), record, registered.error());
        return;
    }
    record("registration", "RegisterHotKey return=1");
    if (status)
        status->active.store(true);
    app.reset();
    auto& hotkey = **registered;
    record("listener", fmt::format("message loop entered; thread_id={}", thread_id));
    // The thread holds the application only while it handles a press.
    for (auto wait = hotkey.wait_for_press(); wait != platform::HotkeyWait::Ended; wait = hotkey.wait_for_press()) {
        std::unique_lock<std::mutex> handling;
        if (status) {
            handling = std::unique_lock(status->press_mutex);
            if (status->presses_ended)
                continue;
        }
        // A change of the keyboard's mapping put C on a key whose chord another
        // program holds, or a later one freed it: the settings say what holds now.
        if (wait == platform::HotkeyWait::Lost) {
            if (auto const live = weak_app.lock())
                report_registration_failure(*live, status.get(), record, hotkey.lost_reason());
            continue;
        }
        if (wait == platform::HotkeyWait::Regained) {
            record("registration", "RegisterHotKey return=1");
            if (status) {
                std::lock_guard lock(status->mutex);
                status->error.reset();
            }
            continue;
        }
        record("message", "WM_HOTKEY received; id=1; expected_id=1; lparam=0x430001");
        if (auto const live = weak_app.lock())
            handle_hotkey_press(*live, hotkey, record, timing);
    }
    record("listener", fmt::format("GetMessageW exited; {}", hotkey.end_reason()));
}

void end_hotkey_presses(App const& app)
{
    if (auto const status = app.state<HotkeyRegistrationStatus>()) {
        std::lock_guard lock(status->press_mutex);
        status->presses_ended = true;
    }
}

void start_hotkey_thread(App app, DiagnosticRecorder record)
{
    try {
        std::thread([weak = app.weak(), record = std::move(record)] {
            run_hotkey_listener(weak, record, platform::register_global_hotkey);
        }).detach();
    } catch (std::system_error const& error) {
        log::warn(log_target, fmt::format("could not start the hotkey thread: {}", error.what()));
    }
}

} // namespace fenk::quickroute
