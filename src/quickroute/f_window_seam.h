#pragma once

// What the quick-route window's commands and event handler ask of the floating F's
// window code: putting the window back at the F's saved place, and following the
// window's moves. Until that code is part of the build, absent_f_window.cpp answers
// for it: nothing is saved, so nothing is restored, and moves are not followed.

#include <memory>

#include "ipc/app.h"
#include "platform/desktop.h"

namespace fenk::quickroute {

// Puts the quick-route window at the floating F's saved place when one is stored and
// answers true when it did; otherwise answers false and leaves the window where it
// is. Never shows, hides or focuses the window; never fails.
bool restore_f_for_show(App const& app, std::shared_ptr<platform::Window> const& window);

// Every event of the quick-route window, on the UI thread.
void on_f_window_event(App const& app, std::shared_ptr<platform::Window> const& window, platform::WindowEvent& event);

} // namespace fenk::quickroute
