#pragma once

// The main window's events, the tray's handlers and a second launch.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/app.h"
#include "platform/desktop.h"
#include "quickroute/route_batch_collector.h"

namespace fenk::shell {

// A move goes to the compact-position saver; a close request is turned into hiding,
// so the program lives on in the tray. Every other event is ignored.
void on_main_window_event(
    App const& app, std::shared_ptr<platform::Window> const& window, platform::WindowEvent& event);

// "quit" asks to quit, "show" shows the main window; other ids are ignored.
void on_tray_menu_event(App const& app, std::string_view item_id);

// The icon itself was activated (a released left click where the tray has one).
void on_tray_icon_activated(App const& app);

using CollectRoutePaths = std::function<void(App const&, std::shared_ptr<quickroute::RouteBatchCollector> const&,
    std::vector<std::string> const& paths, bool from_launch)>;

// A second start of the program handed over its command line: its paths go to the
// quick route, and without paths the main window is shown.
void on_second_instance(App const& app, std::shared_ptr<quickroute::RouteBatchCollector> const& collector,
    std::vector<std::string> const& command_line, CollectRoutePaths const& collect_route_paths);

} // namespace fenk::shell
