/*
 * Switches the main window between its presentations by changing the real window first and
 * recording the result in the shared PresentationState afterwards. set_presentation copies that
 * state under its mutex, restores the full geometry or applies the compact one without holding the
 * mutex across window calls, writes the outcome back, tells the page and then shows the window.
 * The state keeps the requested mode apart from the geometry actually applied, so a full restore
 * that failed is tried again on the next request. Errors met during a switch are gathered in a
 * FirstError, and the first becomes the answer.
 */
#include "shell/presentation/presentation.h"

#include <fmt/format.h>

#include "copy/transfer_activity.h"
#include "shell/presentation/geometry.h"
#include "shell/presentation/window_rect.h"
#include "shell/presentation/window_state.h"
#include "support/json_value.h"
#include "support/log.h"

namespace fenk::shell {
namespace {

constexpr std::string_view log_target = "fenk::shell::presentation";
// Added to the steady clock after each geometry change made here, so a change of the wall clock
// cannot stretch or shorten the period.
constexpr auto ignore_own_moves_for = std::chrono::milliseconds(400);

TextResult outcome(FirstError const& first_error)
{
    if (first_error.text())
        return std::unexpected(*first_error.text());
    return {};
}

// Folds a failed query and a query that found no monitor into one empty result, so callers can
// chain fallbacks without recording an error for each attempt.
std::optional<platform::Monitor> monitor_or_none(Result<std::optional<platform::Monitor>> const& queried)
{
    return queried && *queried ? *queried : std::nullopt;
}

std::optional<platform::Monitor> monitor_under_pointer(platform::Desktop& desktop)
{
    auto const pointer = desktop.pointer_position();
    if (!pointer)
        return std::nullopt;
    return monitor_or_none(desktop.monitor_at(*pointer));
}

// Leaves the compact geometry: the window becomes resizable again, with its minimum
// size, at the saved full geometry on its monitor. Answers whether nothing failed.
bool restore_full_geometry(
    App const& app, platform::Window& window, std::optional<SavedFull> const& saved, FirstError& first_error)
{
    // Errors are collected apart from the caller's, so the answer reflects these steps alone even
    // if first_error already holds something.
    FirstError restoring;
    restoring.record(window.set_resizable(platform::Resizable::Yes));
    restoring.record(window.set_min_size(platform::LogicalSize { full_min_width, full_min_height }));
    auto monitor = monitor_or_none(window.current_monitor());
    if (!monitor)
        monitor = monitor_or_none(app.desktop().primary_monitor());
    if (!monitor) {
        restoring.record(std::string("no monitor available to restore the full window"));
    } else {
        // If the monitor list cannot be read, the list stays empty and the placement still goes
        // ahead with the monitor found above.
        std::vector<Rect> work_areas;
        if (auto const all = app.desktop().monitors())
            for (auto const& each : *all)
                work_areas.push_back(rect_of(each.work_area));
        apply_window_rect(
            window, full_window_rect(rect_of(monitor->work_area), monitor->scale_factor, saved, work_areas), restoring);
        // Maximizing comes after the rectangle is applied, so the window has its normal geometry
        // in place before it fills the screen.
        if (saved && saved->maximized)
            restoring.record(window.maximize());
    }
    if (restoring.text())
        first_error.record(*restoring.text());
    return !restoring.text();
}

// Remembers the full geometry before the compact one overwrites it. If the rectangle cannot be
// read or has a zero side, the previously saved geometry is kept and nothing is written to disk.
void capture_full_geometry(App const& app, platform::Window& window, PresentationState& state, FirstError& first_error)
{
    // The flag is read before unmaximizing, since afterwards it would be lost; the rectangle is
    // read after, so that it is the normal one and not the maximized one.
    bool const maximized = window.is_maximized();
    if (maximized)
        first_error.record(window.unmaximize());
    auto const rect = read_window_rect(window);
    if (!rect || rect->w == 0 || rect->h == 0)
        return;
    {
        // The lock ends with this block because save_window_state takes the same mutex itself,
        // after its own write lock. Holding it across that call would break the lock order.
        std::lock_guard lock(state.mutex);
        state.full = SavedFull { *rect, maximized };
    }
    save_window_state(app);
}

void apply_compact_geometry(App const& app, platform::Window& window, PresentationMode applied, bool was_visible,
    std::optional<SavedCompactPos> const& saved, PresentationState& state, FirstError& first_error)
{
    // Only a window still in full geometry is captured. When compact is already applied, its small
    // rectangle must not replace the saved full one.
    if (applied == PresentationMode::Full) {
        capture_full_geometry(app, window, state, first_error);
    } else if (window.is_maximized()) {
        first_error.record(window.unmaximize());
    }
    // The full minimum of 1024 by 680 logical pixels has to go before the rectangle is applied,
    // because the compact window is only 440 wide.
    first_error.record(window.set_min_size(std::nullopt));
    first_error.record(window.set_resizable(platform::Resizable::No));

    auto& desktop = app.desktop();
    // A compact window already on screen keeps its place and prefers its own monitor. One that was
    // hidden or full opens on the monitor under the pointer instead, with the other lookups as
    // fallbacks.
    bool const stays = was_visible && applied == PresentationMode::Compact;
    std::optional<platform::Monitor> monitor;
    if (stays) {
        monitor = monitor_or_none(window.current_monitor());
        if (!monitor)
            monitor = monitor_or_none(desktop.primary_monitor());
        if (!monitor)
            monitor = monitor_under_pointer(desktop);
    } else {
        monitor = monitor_under_pointer(desktop);
        if (!monitor)
            monitor = monitor_or_none(window.current_monitor());
        if (!monitor)
            monitor = monitor_or_none(desktop.primary_monitor());
    }
    if (!monitor) {
        first_error.record(std::string("no monitor available to place the compact window"));
        return;
    }
    Rect const work = rect_of(monitor->work_area);
    std::optional<Rect> const current = stays ? read_window_rect(window) : std::nullopt;
    // Passing the window's own height keeps an earlier set_compact_height in force. If the window
    // is not staying, or its rectangle cannot be read, it starts from the saved position at the
    // default height of 150 logical pixels.
    Rect const target = current
        ? clamp_into_work_area(*current, current->h, work)
        : compact_window_rect(work, monitor->name.value_or(""), monitor->scale_factor, compact_default_height, saved);
    apply_window_rect(window, target, first_error);
}

void show_window(platform::Window& window, Activate activate, FirstError& first_error)
{
    // The quiet raise of other systems has no counterpart here: the plain show stays.
    auto const shown = window.show();
    first_error.record(shown);
    // Focus is requested only after a successful show, so a failed show is the error that gets
    // reported.
    if (activate == Activate::Yes && shown)
        first_error.record(window.focus());
}

} // namespace

std::string_view presentation_mode_text(PresentationMode mode)
{
    switch (mode) {
    case PresentationMode::Full:
        return "full";
    case PresentationMode::Compact:
        return "compact";
    case PresentationMode::Hidden:
        return "hidden";
    }
    // Reached only by a value outside the enumerators, which then reads as full.
    return "full";
}

void emit_presentation_changed(App const& app, PresentationMode mode)
{
    app.emit_to("main", "presentation-changed", Json { { "mode", presentation_mode_text(mode) } });
}

// Applies the geometry for the mode, records it, and shows the window. Without a main window there
// is nothing to do and the answer is success, while a missing state is an error.
TextResult set_presentation(App const& app, PresentationMode mode, Activate activate)
{
    auto const window = app.desktop().window("main");
    if (!window)
        return {};
    auto const state = app.state<PresentationState>();
    if (!state)
        return std::unexpected(std::string("presentation state is not available"));

    // Both answers are taken before unminimize and the geometry calls can change them; was_visible
    // later decides whether a compact window stays where it is.
    bool const was_visible = window->is_visible();
    bool const was_minimized = window->is_minimized();
    PresentationMode applied;
    std::optional<SavedFull> saved_full;
    std::optional<SavedCompactPos> saved_compact;
    {
        std::lock_guard lock(state->mutex);
        applied = state->applied_mode;
        saved_full = state->full;
        saved_compact = state->compact;
    }

    // Restoring a minimized window: without a quiet raise on this system, both ways
    // restore it.
    if (was_minimized)
        (void)window->unminimize();

    FirstError first_error;
    PresentationMode new_applied = applied;
    if (mode == PresentationMode::Full) {
        // A window already in full geometry is left alone, so repeating the request does not undo
        // a size or position the user has chosen since.
        if (applied != PresentationMode::Full) {
            bool const restored = restore_full_geometry(app, *window, saved_full, first_error);
            // After any failed step the applied mode is recorded as Compact while the requested
            // mode becomes Full. The next full request therefore enters this branch again and
            // repeats the restore.
            new_applied = restored && !first_error.text() ? PresentationMode::Full : PresentationMode::Compact;
        }
    } else {
        apply_compact_geometry(app, *window, applied, was_visible, saved_compact, *state, first_error);
        new_applied = PresentationMode::Compact;
    }

    // Read back from the window rather than taken from the target, since the window may have ended
    // up elsewhere. It is empty when the window cannot be read.
    auto const rect = read_window_rect(*window);
    {
        std::lock_guard lock(state->mutex);
        state->mode = mode;
        state->applied_mode = new_applied;
        state->ignore_moves_until = std::chrono::steady_clock::now() + ignore_own_moves_for;
        state->last_rect = rect;
    }
    // The page is told before the window is shown, and also when a geometry step failed.
    emit_presentation_changed(app, mode);
    show_window(*window, activate, first_error);
    return outcome(first_error);
}

// Hidden is derived from the window itself and is not looked up in the state: an invisible,
// minimized or absent window answers Hidden whatever mode was last requested.
PresentationMode get_presentation(App const& app)
{
    auto const window = app.desktop().window("main");
    if (!window)
        return PresentationMode::Hidden;
    PresentationMode mode = PresentationMode::Full;
    if (auto const state = app.state<PresentationState>()) {
        std::lock_guard lock(state->mutex);
        mode = state->mode;
    }
    if (!window->is_visible() || window->is_minimized())
        return PresentationMode::Hidden;
    return mode;
}

// Leaves the stored mode untouched, so get_presentation answers the earlier mode again once the
// window is visible.
TextResult hide_presentation(App const& app)
{
    auto const window = app.desktop().window("main");
    if (!window)
        return {};
    FirstError first_error;
    first_error.record(window->hide());
    emit_presentation_changed(app, PresentationMode::Hidden);
    return outcome(first_error);
}

TextResult dismiss_presentation(App const& app)
{
    auto const window = app.desktop().window("main");
    auto const state = app.state<PresentationState>();
    FirstError first_error;
    if (window)
        first_error.record(window->hide());
    if (state) {
        std::lock_guard lock(state->mutex);
        // Unlike hide_presentation, this forgets a compact request, even when there is no window.
        // The applied mode is not changed, so the next full request still restores the geometry if
        // the window was compact.
        state->mode = PresentationMode::Full;
    }
    if (window)
        emit_presentation_changed(app, PresentationMode::Hidden);
    return outcome(first_error);
}

// Resizes the compact window in place. Cases with nothing to resize, such as full mode or a
// minimized window, answer success without touching it.
TextResult set_compact_height(App const& app, double height)
{
    auto const window = app.desktop().window("main");
    auto const state = app.state<PresentationState>();
    if (!window || !state)
        return {};
    {
        std::lock_guard lock(state->mutex);
        // This tests the requested mode, not the applied one, so calls after dismiss_presentation
        // are ignored too.
        if (state->mode == PresentationMode::Full)
            return {};
    }
    if (window->is_minimized())
        return {};
    auto const scale = window->scale_factor();
    if (!scale)
        return std::unexpected(scale.error().message());
    // The clamp works in logical pixels and so comes before scaling: a height of 500 at scale 1.5
    // is first cut to 360 and then becomes 540 physical pixels.
    std::uint32_t const new_height = to_physical(clamp_compact_height(height), *scale);
    auto const current = read_window_rect(*window);
    // Equal heights end here, which spares the window a redundant move and leaves the recorded
    // deadline and rectangle as they were.
    if (!current || current->h == new_height)
        return {};
    auto const monitor = current_work_area(*window, app.desktop());
    if (!monitor)
        return {};

    FirstError first_error;
    apply_window_rect(*window, clamp_into_work_area(*current, new_height, rect_of(monitor->work_area)), first_error);
    auto const rect = read_window_rect(*window);
    {
        std::lock_guard lock(state->mutex);
        state->ignore_moves_until = std::chrono::steady_clock::now() + ignore_own_moves_for;
        state->last_rect = rect;
    }
    return outcome(first_error);
}

TextResult request_attention(App const& app)
{
    auto const window = app.desktop().window("main");
    if (!window)
        return {};
    if (auto const requested = window->request_attention(); !requested)
        return std::unexpected(requested.error().message());
    return {};
}

void reveal_main_window(App const& app)
{
    // A missing TransferActivity counts as no running copy and gives the full presentation.
    auto const activity = app.state<copy::TransferActivity>();
    auto const mode = activity && activity->is_running() ? PresentationMode::Compact : PresentationMode::Full;
    if (auto const shown = set_presentation(app, mode, Activate::Yes); !shown)
        log::warn(log_target, fmt::format("could not show the main window: {}", shown.error()));
}

} // namespace fenk::shell
