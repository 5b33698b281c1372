#pragma once

#include <functional>

#include "ipc/app.h"
#include "quickroute/diagnostic_recorder.h"

namespace fenk::quickroute {

// Starts the thread that owns the global hotkey. Provided by the platform's hotkey
// code; absent where the program has none.
using HotkeyThreadStarter = std::function<void(App app, DiagnosticRecorder recorder)>;

// Records the hotkey configuration line and, when enabled, starts the hotkey thread.
void start_hotkey_listener(
    bool enabled, App const& app, DiagnosticRecorder const& recorder, HotkeyThreadStarter const& start_thread);

} // namespace fenk::quickroute
