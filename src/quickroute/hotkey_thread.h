#pragma once

#include <expected>
#include <functional>
#include <memory>

#include "ipc/app.h"
#include "platform/global_hotkey.h"
#include "quickroute/diagnostic_recorder.h"
#include "quickroute/selection_capture.h"

namespace fenk::quickroute {

using HotkeyRegistrar
    = std::function<std::expected<std::unique_ptr<platform::GlobalHotkey>, platform::HotkeyRegistrationFailure>()>;

// The text the settings show when Alt+C could not be registered.
std::string registration_failure_message(platform::HotkeyRegistrationFailure const& failure);

// The hotkey thread's body: registers Alt+C (recording the outcome in
// HotkeyRegistrationStatus, or announcing hotkey-registration-failed), then handles
// each press until the desktop connection ends; a chord lost to a change of the
// keyboard's mapping, or given back, is told the same way.
void run_hotkey_listener(WeakApp const& app, DiagnosticRecorder const& record, HotkeyRegistrar const& registrar,
    CaptureTiming const& timing = {});

// One press: capture the selection, filter it and send it to the pages, or tell them
// why there is none and open the quick route empty.
void handle_hotkey_press(
    App const& app, platform::GlobalHotkey& hotkey, DiagnosticRecorder const& record, CaptureTiming const& timing = {});

// The program's end: waits for a press being handled and drops the presses after it,
// so that the hotkey thread, which outlives the event loop, reaches neither the
// desktop nor the runtime once they are gone.
void end_hotkey_presses(App const& app);

// Starts the hotkey thread with the desktop's own registration; the setup step's hook.
void start_hotkey_thread(App app, DiagnosticRecorder record);

} // namespace fenk::quickroute
