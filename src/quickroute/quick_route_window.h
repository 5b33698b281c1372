#pragma once

// The quick-route window's operations: showing it with a route, hiding it, showing
// the running copy inside the floating F, and its event handler. Also the main
// window and the tray as the quick route's pages ask for them.

#include <memory>
#include <string>
#include <vector>

#include "ipc/app.h"
#include "platform/desktop.h"
#include "quickroute/route_source.h"
#include "support/result.h"

namespace fenk::quickroute {

inline constexpr std::string_view quick_route_label = "quick-route";

// Shows the quick-route window with a route: at the F's saved place or centred,
// stores the route as the shown one, sends quick-route-refresh and gives the window
// the focus; writes a "quick_route" diagnostics line either way. Never fails. Called
// from another thread (the hotkey's), the window work is carried to the UI thread.
void show_quick_route(App const& app, std::vector<std::string> files, RouteSource source);

// Hides the quick-route window when there is one; failures are ignored.
void hide_quick_route(App const& app);

// Shows the main window in full and activates it; a failure is a warning only.
void show_main_window(App const& app);

// Shows the quick-route window as the floating F with its transfer section open.
// Fails with "The floating F isn't available" without the window, or with the
// desktop's text when the window cannot be shown or told to open the section.
Result<void> show_f_for_transfer(App const& app);

// Sets the tray icon's tooltip when there is an icon; failures are ignored.
void update_tray_tooltip(App const& app, std::string const& text);

// Centres a window on its monitor (the primary one when it is on none).
Result<void> centre_window(App const& app, platform::Window& window);

// Installs the quick-route window's event handler.
void install_quick_route_window_handler(App const& app, std::shared_ptr<platform::Window> const& window);

} // namespace fenk::quickroute
