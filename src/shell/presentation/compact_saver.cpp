/*
 * Saves the compact window's position once per burst of moves. The UI thread raises
 * move_generation for every move that counts and starts a saver only while save_pending is clear;
 * the saver sleeps, compares the counter with the value it last saw, and goes on to save once the
 * two agree. Both sides touch these fields under the state's mutex, and leaving the wait clears
 * save_pending.
 */
#include "shell/presentation/compact_saver.h"

#include <system_error>
#include <thread>

#include "shell/presentation/geometry.h"
#include "shell/presentation/window_rect.h"
#include "shell/presentation/window_state.h"
#include "support/log.h"

namespace fenk::shell {

void schedule_compact_position_save(App const& app, std::shared_ptr<platform::Window> const& window)
{
    auto const state = app.state<PresentationState>();
    if (!state)
        return;
    std::uint64_t generation = 0;
    bool start_saver = false;
    {
        std::lock_guard lock(state->mutex);
        auto const now = std::chrono::steady_clock::now();
        if (state->mode != PresentationMode::Compact)
            return;
        if (state->ignore_moves_until && now < *state->ignore_moves_until)
            return;
        // Raised even when a saver already waits: that is how it learns that the window is still
        // moving.
        generation = ++state->move_generation;
        if (!state->save_pending) {
            state->save_pending = true;
            start_saver = true;
        }
    }
    if (!start_saver)
        return;
    // On the runtime, whose end wakes the saver and waits for it: a detached thread
    // could reach the desktop after it is gone.
    try {
        (void)app.runtime().spawn_blocking(
            [app, window, generation] { save_compact_position_when_settled(app, *window, generation); });
    } catch (std::system_error const& error) {
        // Without a waiting saver the flag must drop, or no later move would start one.
        std::lock_guard lock(state->mutex);
        state->save_pending = false;
        log::warn(
            "fenk::shell::presentation", std::string("could not start the compact-position saver: ") + error.what());
    }
}

void save_compact_position_when_settled(App const& app, platform::Window& window, std::uint64_t generation)
{
    auto const state = app.state<PresentationState>();
    if (!state)
        return;
    std::uint64_t last = generation;
    for (;;) {
        // Waits without the lock, so moves can be counted meanwhile. Started with 7 and moved on
        // to 9, the first round finds 9 and waits again; the second still finds 9 and ends the
        // wait.
        bool const ending = app.runtime().wait_for_stop(compact_settle_time);
        std::lock_guard lock(state->mutex);
        if (ending || state->mode != PresentationMode::Compact) {
            state->save_pending = false;
            return;
        }
        if (state->move_generation == last) {
            // Cleared before the position is read, so a move from here on starts a saver of its
            // own.
            state->save_pending = false;
            break;
        }
        last = state->move_generation;
    }

    if (!window.is_visible() || window.is_minimized())
        return;
    auto const rect = read_window_rect(window);
    if (!rect)
        return;
    auto const monitor = window.current_monitor();
    if (!monitor || !*monitor || !(*monitor)->name)
        return;
    auto const& work = (*monitor)->work_area;
    auto const position = compact_offset_on_monitor(rect->x, rect->y, work.x, work.y, *(*monitor)->name);
    {
        std::lock_guard lock(state->mutex);
        // The mode is checked again because the lock was free while the window was being read.
        if (state->mode != PresentationMode::Compact || state->last_rect == rect)
            return;
        state->compact = position;
    }
    save_window_state(app);
}

} // namespace fenk::shell
