#pragma once

// The floating F's geometry read from its window and the desktop, and its placement
// next to the pointer. On the UI thread.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ipc/app.h"
#include "platform/desktop.h"
#include "quickroute/f_geometry.h"
#include "quickroute/f_layout.h"

namespace fenk::quickroute {

// The client area's top-left corner relative to the window's outer corner. Fails
// with "Could not read the F window frame", or the desktop's text when the window
// is gone.
std::expected<platform::PhysicalPosition, std::string> read_f_window_frame(platform::Window const& window);

// Today's monitors in the desktop's order; empty when they cannot be listed.
std::vector<MonitorArea> list_monitor_areas(App const& app);

// The window's own rectangle, (0, 0) to its size. Fails with the desktop's text.
std::expected<ScreenRect, std::string> f_window_rect(platform::Window const& window);

// The F in its window at `scale`: the layout's shapes moved by the client offset,
// or the window's rectangle when the layout shows nothing. Fails with the text of
// the window read that failed.
std::expected<FGeometry, std::string> measure_f_geometry(
    platform::Window const& window, std::optional<FLayout> const& layout, double scale);

// Asks the F's page to open its panel on `side` ("f-panel-side").
void emit_f_panel_side(App const& app, platform::Window const& window, PanelSide side);

// Moves the window so that it opens 28 pixels right of and below the pointer, kept
// in the work area of the pointer's monitor. Answers the work area's height in
// logical pixels. Fails with "Could not read the current pointer position", "Could
// not find the monitor for the F", "Could not read the monitor work area" or the
// text of the window operation that failed; the window stays where it was then.
std::expected<double, std::string> place_f_near_pointer(
    App const& app, platform::Window& window, std::optional<FLayout> const& layout);

// The text of a window operation's failure.
std::string window_error_text(Error const& error);

} // namespace fenk::quickroute
