#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/app.h"
#include "platform/desktop.h"
#include "quickroute/hotkey_listener.h"
#include "quickroute/route_batch_collector.h"
#include "support/result.h"

namespace fenk::shell {

// What the setup step calls of the other subsystems. Each is optional: a subsystem
// that is not part of a build leaves its entry empty and the step skips it.
struct SetupHooks {
    // Fills the presentation state from window-state.json.
    std::function<void(App const&)> load_window_state;
    // The tray's handlers: a chosen menu item, and the icon itself activated.
    std::function<void(App const&, std::string_view item_id)> on_tray_menu;
    std::function<void(App const&)> on_tray_activate;
    // Window-event handlers of the two windows.
    std::function<void(App const&, std::shared_ptr<platform::Window> const&)> install_main_window_handler;
    std::function<void(App const&, std::shared_ptr<platform::Window> const&)> install_quick_route_window_handler;
    // Writes the file manager's "Send to Fenk" entries again.
    std::function<std::expected<void, std::string>()> register_context_menu;
    quickroute::HotkeyThreadStarter start_hotkey_thread;
    // Hands launch paths to the quick route's collector.
    std::function<void(App const&, std::shared_ptr<quickroute::RouteBatchCollector> const&,
        std::vector<std::string> const& paths, bool from_launch)>
        collect_route_paths;
    // Shows the main window and gives it the focus.
    std::function<void(App const&)> reveal_main_window;
};

// The setup step, run once on the UI thread when the event loop starts. Fails only
// when the tray cannot be created; every other failure is tolerated.
Result<void> application_setup(
    App const& app, std::shared_ptr<quickroute::RouteBatchCollector> const& collector, SetupHooks const& hooks);

// The detail of the "settings" diagnostics line for the settings file at `path`.
// Also answers whether the global hotkey is enabled and whether the file enables the
// file manager's entry.
struct SettingsAtStart {
    std::string detail;
    bool hotkey_enabled { false };
    bool context_menu_enabled { false };
};
SettingsAtStart read_settings_at_start(std::filesystem::path const& path);

} // namespace fenk::shell
