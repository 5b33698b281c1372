/*
 * Carries the F's place between f-position.json and the window, in both directions. Restoring
 * reads the record, fits it to the current monitors and moves the window; settling clamps the
 * window where it stands and can write a new record. Either way the window moves first and the
 * page hears of a changed panel side after that, so a failed move sends no side and saves nothing.
 * The layout and the drag mark live in FPositionState, each behind its own mutex, released before
 * any window call.
 */
#include "quickroute/f_saved_place.h"

#include <fmt/format.h>

#include "quickroute/f_position.h"
#include "quickroute/f_saved_position.h"
#include "quickroute/f_window.h"
#include "support/log.h"

namespace fenk::quickroute {
namespace {

constexpr std::string_view log_target = "app_lib::f_overlay";

// Returns a copy taken under the lock, so the measuring and moving that follow do not hold
// layout_mutex.
std::optional<FLayout> stored_layout_of(App const& app)
{
    auto const state = app.state<FPositionState>();
    if (!state)
        return std::nullopt;
    std::lock_guard lock(state->layout_mutex);
    return state->stored_layout;
}

} // namespace

std::optional<double> return_f_to_saved_position(
    App const& app, platform::Window& window, std::optional<FLayout> const& layout)
{
    auto const path = f_position_path(app);
    if (!path)
        return std::nullopt;
    auto const saved = read_f_position(*path);
    if (!saved)
        return std::nullopt;
    auto const monitors = list_monitor_areas(app);
    auto const offset = read_f_window_frame(window);
    if (!offset)
        return std::nullopt;
    auto const window_rect = f_window_rect(window);
    if (!window_rect)
        return std::nullopt;
    // Both window reads are done before the restore starts, because the measuring callback returns
    // plain geometry and has no way to report a failed read. The restore may call it more than
    // once, at different scales, against this same frame.
    FWindowFrame const frame { *offset, *window_rect };
    auto const restored
        = restore_f_position(*saved, monitors, [&](double scale) { return f_bounds_at_scale(frame, layout, scale); });
    if (!restored)
        return std::nullopt;
    if (auto moved = window.set_position(restored->position); !moved) {
        log::warn(log_target, fmt::format("F could not return to its saved position: {}", moved.error().message()));
        return std::nullopt;
    }
    if (restored->side_change != PanelSide::None)
        emit_f_panel_side(app, window, restored->side_change);
    auto const& work = restored->monitor.work_area;
    // Physical height divided by scale: a work area 1560 pixels high at scale 1.5 answers 1040.
    return double(sub_sat(work.bottom, work.top)) / usable_scale(restored->monitor.scale);
}

bool restore_f_for_show(App const& app, platform::Window& window)
{
    auto const state = app.state<FPositionState>();
    if (!state)
        return false;
    std::optional<FLayout> layout;
    {
        std::lock_guard lock(state->layout_mutex);
        layout = state->stored_layout;
    }
    if (!layout)
        return false;
    {
        // The mark is cleared before the restore is tried, so it stays cleared even when no saved
        // place can be used.
        std::lock_guard lock(state->tracking_mutex);
        state->tracking.drag_started_at.reset();
    }
    return return_f_to_saved_position(app, window, layout).has_value();
}

std::expected<void, std::string> settle_f_position(App const& app, platform::Window& window, SavePosition save)
{
    // A hidden window counts as success: nothing is moved and nothing is written, even with
    // SavePosition::Yes.
    if (!window.is_visible())
        return {};
    auto const layout = stored_layout_of(app);
    auto const scale = window.scale_factor();
    if (!scale)
        return std::unexpected(window_error_text(scale.error()));
    auto const geometry = TRY(measure_f_geometry(window, layout, *scale));
    auto const position = window.outer_position();
    if (!position)
        return std::unexpected(window_error_text(position.error()));
    auto const monitors = list_monitor_areas(app);
    // The F's outline, not the whole window, decides which monitor holds it.
    auto const* monitor = best_monitor_for_rect(offset_rect(geometry.body, *position), monitors);
    if (!monitor)
        return std::unexpected(std::string("no monitor is available for the F"));
    auto const settled = clamp_f_into_work_area(*position, geometry, *monitor);
    if (settled.position != *position)
        if (auto moved = window.set_position(settled.position); !moved)
            return std::unexpected(window_error_text(moved.error()));
    if (settled.side_change != PanelSide::None)
        emit_f_panel_side(app, window, settled.side_change);
    if (save == SavePosition::No)
        return {};

    auto const path = f_position_path(app);
    if (!path)
        return std::unexpected(std::string("the F position file is unavailable"));
    auto const& work = settled.monitor.work_area;
    // The record describes the outline's corner after clamping, not the window's corner. With the
    // window settled at x 2000, body.left 30 and a work area starting at 1920, x is 2030 and dx is
    // 110.
    SavedFPosition record;
    record.monitor = settled.monitor.name;
    record.x = add_sat(settled.position.x, geometry.body.left);
    record.y = add_sat(settled.position.y, geometry.body.top);
    record.dx = sub_sat(record.x, work.left);
    record.dy = sub_sat(record.y, work.top);
    record.scale = usable_scale(settled.monitor.scale);
    return write_f_position(*path, record);
}

void settle_f_position_on_ui_thread(App const& app, platform::Window& window, SavePosition save)
{
    if (auto settled = settle_f_position(app, window, save); !settled)
        log::warn(log_target, fmt::format("F position could not be settled: {}", settled.error()));
}

} // namespace fenk::quickroute
