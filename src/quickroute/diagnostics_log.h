#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "support/result.h"

namespace fenk::quickroute {

// hotkey-diagnostics.log never grows past this many bytes.
inline constexpr std::uint64_t diagnostics_log_limit = 262'144;

// The handle of hotkey-diagnostics.log. Copies share the lock, which serialises
// every writer and reader of the file in this process.
struct HotkeyDiagnostics {
    std::filesystem::path path;
    std::shared_ptr<std::mutex> lock { std::make_shared<std::mutex>() };
    // The log lies in the shared temporary fallback, whose folder must be private.
    bool in_private_folder { false };
};

// What the diagnostics report answers: the log's path and its kept tail.
struct HotkeyDiagnosticsReport {
    std::string path;
    std::string contents;
};

// One line of the log: "{ms}\t{stage}\t{detail}\n", the milliseconds since 1970 (0
// for earlier clocks). Nothing is escaped.
std::string diagnostic_line(std::chrono::system_clock::time_point now, std::string_view stage, std::string_view detail);

// Appends one line and trims the file to its last lines within the limit. Never
// fails: every failure is a warning record and the line is lost.
void append_hotkey_diagnostic(HotkeyDiagnostics const& log, std::string_view stage, std::string_view detail);

// The bytes a trim keeps of a file whose last `limit` bytes are `tail`: what follows
// the first line feed, or all of them when there is none before the last byte.
std::string_view kept_tail(std::string_view tail);

// The log's path and its kept tail. Fails with the system's error when the file
// cannot be opened or read.
Result<HotkeyDiagnosticsReport> read_hotkey_diagnostics(HotkeyDiagnostics const& log);

} // namespace fenk::quickroute
