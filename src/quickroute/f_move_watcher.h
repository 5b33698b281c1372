#pragma once

// Moves of the floating F: the quick-route window's moves and scale changes are
// counted, a watcher thread waits until the window has been still for 250 ms, and
// the F is then settled on the UI thread; its place is saved only when the moves
// followed a drag that the page announced with begin_f_drag.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "ipc/app.h"
#include "platform/desktop.h"
#include "quickroute/f_position.h"

namespace fenk::quickroute {

inline constexpr auto f_still_time = std::chrono::milliseconds(250);
inline constexpr auto f_drag_reach = std::chrono::seconds(2);

// Whether a burst of moves that began at `first_move` came from the drag announced
// at `drag_started`: both known and at most 2 s apart, whichever came first.
bool moves_follow_drag(std::optional<FInstant> first_move, std::optional<FInstant> drag_started);

// Starts `work` on the runtime's blocking pool, whose end wakes the watcher and waits
// for it; false when no thread could be started.
using WatcherStarter = std::function<bool(App const& app, std::function<void()> work)>;
bool start_on_runtime(App const& app, std::function<void()> work);

// The quick-route window's event handler as far as the F's moves are concerned:
// counts moves and scale changes, and starts the watcher when none runs.
void track_f_window_event(App const& app, std::shared_ptr<platform::Window> const& window,
    platform::WindowEvent const& event, WatcherStarter const& start = start_on_runtime);

// Marks the start of a drag of the F; the burst of moves it causes will be saved,
// and the moves before it count for nothing.
void mark_f_drag_started(FPositionState& state);

} // namespace fenk::quickroute
