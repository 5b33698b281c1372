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
};

} // namespace fenk::quickroute
