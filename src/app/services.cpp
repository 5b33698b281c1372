/*
 * Ties the subsystems together for start-up: one function puts the commands of the shell,
 * quickroute, copy, records and security parts into a table, another returns a filled
 * StartupServices. Nothing here runs the program. The returned struct holds functions that its
 * receiver calls later, and the command registration is itself one of them. The main window's
 * event handler is defined here because it needs both the application and the window, which it
 * reaches through weak pointers.
 */
#include "app/services.h"

#include "copy/conflict_commands.h"
#include "copy/copy_commands.h"
#include "quickroute/context_menu.h"
#include "quickroute/diagnostics_commands.h"
#include "quickroute/f_commands.h"
#include "quickroute/hotkey_commands.h"
#include "quickroute/hotkey_thread.h"
#include "quickroute/quick_route_window.h"
#include "quickroute/route_batches.h"
#include "quickroute/route_commands.h"
#include "records/history_commands.h"
#include "security/security_commands.h"
#include "shell/main_window_events.h"
#include "shell/power/power_commands.h"
#include "shell/presentation/presentation.h"
#include "shell/presentation/presentation_commands.h"
#include "shell/presentation/window_state.h"
#include "shell/settings/app_settings.h"
#include "shell/volumes/volume_commands.h"

namespace fenk::app {
namespace {

// The handler is kept by the window itself, so it holds neither the window nor the
// application strongly.
void install_main_window_handler(App const& app, std::shared_ptr<platform::Window> const& window)
{
    // A strong pointer to the window, stored inside that window, would form a cycle and the window
    // would never be destroyed.
    window->set_event_handler(
        [weak_app = app.weak(), weak_window = std::weak_ptr(window)](platform::WindowEvent& event) {
            // Both locks are held until the handler returns, so neither object can be destroyed in
            // the middle of an event. An event that arrives after either is gone is dropped.
            auto const live = weak_app.lock();
            auto const main = weak_window.lock();
            if (live && main)
                shell::on_main_window_event(*live, main, event);
        });
}

} // namespace

void register_all_commands(CommandTable& table)
{
    shell::register_settings_commands(table);
    shell::register_presentation_commands(table);
    shell::register_power_commands(table);
    shell::register_volume_commands(table);
    quickroute::register_diagnostics_commands(table);
    quickroute::register_route_commands(table);
    quickroute::register_hotkey_commands(table);
    quickroute::register_context_menu_commands(table);
    copy::register_conflict_commands(table);
    copy::register_copy_commands(table);
    records::register_history_commands(table);
    records::register_receipt_export_command(table);
    records::register_folder_commands(table);
    records::register_retry_commands(table);
    records::register_workflow_commands(table);
    quickroute::register_f_commands(table);
    security::register_security_commands(table);
}

shell::StartupServices program_services()
{
    shell::StartupServices services;
    services.register_commands = register_all_commands;
    services.setup.load_window_state = shell::load_window_state;
    services.setup.reveal_main_window = shell::reveal_main_window;
    services.setup.on_tray_menu = shell::on_tray_menu_event;
    services.setup.on_tray_activate = shell::on_tray_icon_activated;
    services.setup.install_main_window_handler = install_main_window_handler;
    services.setup.install_quick_route_window_handler = quickroute::install_quick_route_window_handler;
    services.setup.collect_route_paths = quickroute::collect_route_paths;
    services.setup.register_context_menu = quickroute::register_context_menu;
    services.setup.start_hotkey_thread = quickroute::start_hotkey_thread;
    // Start-up hands over all of its setup hooks, while the shell function takes only the route
    // path collector. Reading it from the `hooks` argument means that a caller with other hooks
    // gets its own collector used.
    services.on_second_instance = [](App const& app, auto const& collector,
                                      std::vector<std::string> const& command_line, shell::SetupHooks const& hooks) {
        shell::on_second_instance(app, collector, command_line, hooks.collect_route_paths);
    };
    services.before_exit = copy::stop_running_copy;
    return services;
}

} // namespace fenk::app
