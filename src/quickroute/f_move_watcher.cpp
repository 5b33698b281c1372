#include "quickroute/f_move_watcher.h"

#include <system_error>

#include "quickroute/f_saved_place.h"

namespace fenk::quickroute {
namespace {

// Waits until the generation stays unchanged for a whole still time, then decides
// whether the burst is saved and hands the settle to the UI thread. It runs on the
// runtime, whose end wakes it: a thread of its own could reach the desktop after the
// desktop is gone.
void watch_f_moves(App const& app, std::weak_ptr<platform::Window> const& weak_window, std::uint64_t seen)
{
    for (;;) {
        bool const ending = app.runtime().wait_for_stop(f_still_time);
        auto const state = app.state<FPositionState>();
        if (!state)
            return;
        auto save = SavePosition::No;
        {
            std::lock_guard lock(state->tracking_mutex);
            auto& tracking = state->tracking;
            if (ending) {
                tracking.watcher_running = false;
                return;
            }
            if (tracking.move_generation != seen) {
                seen = tracking.move_generation;
                continue;
            }
            tracking.watcher_running = false;
            auto const first_move = std::exchange(tracking.first_move_at, std::nullopt);
            if (moves_follow_drag(first_move, tracking.drag_started_at)) {
                save = SavePosition::Yes;
                tracking.drag_started_at.reset();
            }
        }
        app.desktop().post_to_ui([app, weak_window, save] {
            if (auto const window = weak_window.lock())
                settle_f_position_on_ui_thread(app, *window, save);
        });
        return;
    }
}

} // namespace

bool moves_follow_drag(std::optional<FInstant> first_move, std::optional<FInstant> drag_started)
{
    if (!first_move || !drag_started)
        return false;
    auto const apart = *first_move > *drag_started ? *first_move - *drag_started : *drag_started - *first_move;
    return apart <= f_drag_reach;
}

bool start_on_runtime(App const& app, std::function<void()> work)
{
    try {
        (void)app.runtime().spawn_blocking(std::move(work));
        return true;
    } catch (std::system_error const&) {
        return false;
    }
}

void track_f_window_event(App const& app, std::shared_ptr<platform::Window> const& window,
    platform::WindowEvent const& event, WatcherStarter const& start)
{
    auto const kind = event.kind();
    if (kind != platform::WindowEvent::Kind::Moved && kind != platform::WindowEvent::Kind::ScaleFactorChanged)
        return;
    auto const state = app.state<FPositionState>();
    if (!state)
        return;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(state->tracking_mutex);
        auto& tracking = state->tracking;
        ++tracking.move_generation;
        if (kind == platform::WindowEvent::Kind::Moved && !tracking.first_move_at)
            tracking.first_move_at = std::chrono::steady_clock::now();
        if (tracking.watcher_running)
            return;
        tracking.watcher_running = true;
        generation = tracking.move_generation;
    }
    bool const started = start(
        app, [app, weak_window = std::weak_ptr(window), generation] { watch_f_moves(app, weak_window, generation); });
    if (!started) {
        // Without this, no watcher would ever start again and no later drag would be
        // saved.
        std::lock_guard lock(state->tracking_mutex);
        state->tracking.watcher_running = false;
    }
}

void mark_f_drag_started(FPositionState& state)
{
    std::lock_guard lock(state.tracking_mutex);
    state.tracking.drag_started_at = std::chrono::steady_clock::now();
    // Moves already under way are the program's (the F just placed next to the pointer)
    // or the very first of this drag: the burst starts again at the next move, so a
    // burst of the program's that settles before the drag moves the window neither
    // saves the program's place nor takes the mark the drag needs.
    state.tracking.first_move_at.reset();
}

} // namespace fenk::quickroute
