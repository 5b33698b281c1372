#pragma once

// Turns an Alt+C press into the file manager's selection: wait until the keys are
// let go, check that a file manager is in front, send it Ctrl+C and read the file
// list it put on the clipboard. Every step writes a diagnostics line.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/global_hotkey.h"
#include "quickroute/diagnostic_recorder.h"

namespace fenk::quickroute {

enum class ChordReleaseWait { Released, ExplorerLost, TimedOut };

enum class SelectionCaptureError {
    ChordNotReleased,
    ExplorerNotForeground,
    CopyInputFailed,
    ClipboardUnchanged,
    NoFileDrop,
    VirtualItems,
};

std::string_view capture_error_name(SelectionCaptureError error);

// The reason word and message that hotkey-no-selection carries.
struct NoSelectionNotice {
    std::string_view reason;
    std::string_view message;
};
NoSelectionNotice no_selection_notice(SelectionCaptureError error);
// When the capture gave paths but none passed the filter.
NoSelectionNotice no_usable_paths_notice();

// Seams for tests: the sleeps between key checks and clipboard polls.
struct CaptureTiming {
    std::chrono::milliseconds release_limit { 2000 };
    std::chrono::milliseconds key_poll { 10 };
    std::chrono::milliseconds clipboard_poll { 150 };
};

std::expected<std::vector<std::string>, SelectionCaptureError> capture_explorer_selection(
    platform::GlobalHotkey& hotkey, DiagnosticRecorder const& record, CaptureTiming const& timing = {});

} // namespace fenk::quickroute
