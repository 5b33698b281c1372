#pragma once

// The geometry rules of the main window's two presentations: pure functions of the
// monitor, the saved positions and the requested height. Physical pixels throughout.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/presentation_state.h"

namespace fenk::shell {

inline constexpr double compact_width_logical = 440.0;
inline constexpr double compact_min_height = 52.0;
inline constexpr double compact_max_height = 360.0;
inline constexpr double compact_default_height = 150.0;
inline constexpr double compact_margin_logical = 12.0;
inline constexpr double full_default_width = 1280.0;
inline constexpr double full_default_height = 800.0;
inline constexpr double full_min_width = 1024.0;
inline constexpr double full_min_height = 680.0;

// A scale factor that is not finite or not above zero counts as 1.0.
double normalised_scale(double scale);

// Rounds half away from zero and saturates into 0..4,294,967,295 (NaN gives 0).
std::uint32_t saturating_u32(double value);

// `logical` × the normalised scale, rounded and saturated.
std::uint32_t to_physical(double logical, double scale);

// The compact height in logical pixels: NaN gives 150, anything else 52..360.
double clamp_compact_height(double height);

Rect compact_window_rect(
    Rect work, std::string_view monitor_name, double scale, double height, std::optional<SavedCompactPos> const& saved);

Rect clamp_into_work_area(Rect rect, std::uint32_t new_height, Rect work);

SavedCompactPos compact_offset_on_monitor(
    std::int32_t x, std::int32_t y, std::int32_t work_x, std::int32_t work_y, std::string_view monitor_name);

Rect full_window_rect(
    Rect work, double scale, std::optional<SavedFull> const& saved, std::vector<Rect> const& work_areas);

} // namespace fenk::shell
