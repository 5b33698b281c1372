#pragma once

// f-position.json: where the user last left the floating F, and how that place is
// found again on today's monitors.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ipc/app.h"
#include "quickroute/f_geometry.h"

namespace fenk::quickroute {

inline constexpr std::uint8_t f_position_version = 2;

// The F outline's top-left corner, physical pixels: relative to the work area of the
// monitor that held it, and on the desktop.
struct SavedFPosition {
    std::uint8_t version { f_position_version };
    std::string monitor;
    std::int32_t dx { 0 };
    std::int32_t dy { 0 };
    std::int32_t x { 0 };
    std::int32_t y { 0 };
    double scale { 1.0 };
    bool operator==(SavedFPosition const&) const = default;
};

// The record in the file's text: pretty JSON in the key order above.
std::string f_position_text(SavedFPosition const& position);

// The record of a file's text, or none when the text is not a usable record: all
// seven keys once each (or the seven values as an array), integers in range,
// version 2 and a scale that is a finite number above zero.
std::optional<SavedFPosition> parse_f_position(std::string_view text);

// The path of f-position.json in the application-data directory.
std::expected<std::filesystem::path, std::string> f_position_path(App const& app);

// The record in the file at `path`; none when it is missing, unreadable or unusable.
std::optional<SavedFPosition> read_f_position(std::filesystem::path const& path);

// Replaces the file through "f-position.json.tmp" beside it; the previous file
// stays whole on failure. Fails with the system's error text.
std::expected<void, std::string> write_f_position(std::filesystem::path const& path, SavedFPosition const& position);

// Measures the F at a scale, with the window's frame read beforehand.
using MeasureAtScale = std::function<FGeometry(double scale)>;

// Where the window goes to bring the F back to `saved` on `monitors`: on the monitor
// of the saved name, at the saved offsets scaled by how that monitor's scale changed;
// without it, at the saved desktop position on the monitor that holds it best. A
// name counts only when it is non-empty and no other monitor bears it. None when no
// monitor has a usable work area.
std::optional<ClampResult> restore_f_position(
    SavedFPosition const& saved, std::span<MonitorArea const> monitors, MeasureAtScale const& measure);

} // namespace fenk::quickroute
