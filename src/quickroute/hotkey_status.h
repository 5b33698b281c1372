#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace fenk::quickroute {

// Whether the global hotkey is registered, and why not when it failed.
struct HotkeyRegistrationStatus {
    std::atomic<bool> active { false };
    std::mutex mutex;
    std::optional<std::string> error;

    // The hotkey thread runs until the process ends, so it handles presses only while
    // the program runs: a press holds `press_mutex` while it is handled, and the
    // program's end sets `presses_ended` under it, waiting out a press in progress;
    // the presses after it reach neither the desktop nor the runtime.
    std::mutex press_mutex;
    bool presses_ended { false };
};

} // namespace fenk::quickroute
