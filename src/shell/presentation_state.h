#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace fenk::shell {

enum class PresentationMode : std::uint8_t { Full, Compact, Hidden };

// A window's client area in physical pixels of the virtual screen.
struct Rect {
    std::int32_t x { 0 };
    std::int32_t y { 0 };
    std::uint32_t w { 0 };
    std::uint32_t h { 0 };
    bool operator==(Rect const&) const = default;
};

// The full geometry the main window had when it last left the full presentation.
struct SavedFull {
    Rect rect;
    bool maximized { false };
    bool operator==(SavedFull const&) const = default;
};

// Where the user last left the compact window: the monitor by name and the offset of
// the client area from that monitor's work area.
struct SavedCompactPos {
    std::string monitor;
    std::int32_t dx { 0 };
    std::int32_t dy { 0 };
    bool operator==(SavedCompactPos const&) const = default;
};

// The main window's presentation: its saved geometries, the mode last asked for and
// the geometry applied, and the tracking of the user's moves of the compact window.
// `mode` and `applied_mode` only ever hold full or compact.
struct PresentationState {
    std::mutex mutex;
    std::optional<SavedCompactPos> compact;
    std::optional<SavedFull> full;
    PresentationMode mode { PresentationMode::Full };
    PresentationMode applied_mode { PresentationMode::Full };
    // Moves before this instant are the program's own.
    std::optional<std::chrono::steady_clock::time_point> ignore_moves_until;
    std::uint64_t move_generation { 0 };
    std::optional<Rect> last_rect;
    // A compact-position saver is waiting for the moves to settle.
    bool save_pending { false };
};

} // namespace fenk::shell
