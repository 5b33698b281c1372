#include "app/services.h"

#include "copy/conflict_commands.h"
#include "copy/copy_commands.h"
#include "quickroute/diagnostics_commands.h"
#include "shell/settings/app_settings.h"
#include "shell/volumes/volume_commands.h"

namespace fenk::app {
namespace {

void reveal_main_window(App const& app)
{
    if (auto const main = app.desktop().window("main")) {
        (void)main->show();
        (void)main->focus();
    }
}

void on_tray_menu(App const& app, std::string_view item)
{
    if (item == "show")
        reveal_main_window(app);
    else if (item == "quit")
        app.desktop().request_exit(0);
}

} // namespace

void register_all_commands(CommandTable& table)
{
    shell::register_settings_commands(table);
    shell::register_volume_commands(table);
    quickroute::register_diagnostics_commands(table);
    copy::register_conflict_commands(table);
    copy::register_copy_commands(table);
}

shell::StartupServices program_services()
{
    shell::StartupServices services;
    services.register_commands = register_all_commands;
    services.setup.reveal_main_window = reveal_main_window;
    services.setup.on_tray_menu = on_tray_menu;
    services.setup.on_tray_activate = reveal_main_window;
    services.before_exit = copy::stop_running_copy;
    return services;
}

} // namespace fenk::app
