/*
 * Takes the program from a bare desktop to a usable one in a single pass. application_setup builds
 * the hotkey diagnostics handle and the tray, passes both windows to their hooks, reads the
 * settings and starts the hotkey listener, then acts on the launch paths. The one diagnostics
 * handle receives the "startup" and "settings" lines and also becomes a shared state. An empty
 * hook, an absent window or unreadable settings only skip their own part, while a tray error ends
 * the sequence at that point.
 */
#include "shell/setup.h"

#include <fmt/format.h>

#include "platform/paths.h"
#include "platform/process.h"
#include "quickroute/diagnostic_recorder.h"
#include "quickroute/diagnostics_log.h"
#include "shell/app_data.h"
#include "shell/launch_arguments.h"
#include "shell/settings/app_settings.h"
#include "shell/tray_state.h"
#include "support/log.h"

namespace fenk::shell {
namespace {

constexpr std::string_view log_target = "fenk::shell::setup";
constexpr std::string_view diagnostics_file_name = "hotkey-diagnostics.log";

// The log lies in the application-data directory, or in the private temporary
// folder when that directory cannot be determined. Neither is created here.
quickroute::HotkeyDiagnostics make_diagnostics_handle(App const& app)
{
    quickroute::HotkeyDiagnostics diagnostics;
    if (auto const directory = app_data_directory(app)) {
        diagnostics.path = *directory / diagnostics_file_name;
    } else {
        diagnostics.path = platform::private_temporary_folder(app.config().identifier) / diagnostics_file_name;
        // Set only on this branch, so the handle itself tells the fallback folder from the
        // application-data directory.
        diagnostics.in_private_folder = true;
    }
    return diagnostics;
}

std::string startup_detail()
{
    auto const executable = platform::current_executable();
    // A failed lookup puts its error text where the path would be, so the line still carries the
    // process id.
    std::string const exe
        = executable ? platform::path_text(*executable) : fmt::format("unavailable: {}", executable.error().message());
    return fmt::format("hotkey initialization setup reached; pid={}; exe={}", platform::process_id(), exe);
}

Result<void> create_tray(App const& app, SetupHooks const& hooks)
{
    // The tray's handlers hold a weak reference: the tray lives inside the
    // application's own states and must not keep the application alive.
    auto const weak = app.weak();
    platform::TraySpec spec {
        .items = { { "show", "Show Fenk" }, { "quit", "Quit" } },
        .tooltip = "Fenk \xE2\x80\x94 Ready",
        .on_menu =
            [weak, handler = hooks.on_tray_menu](std::string_view item) {
                // The lock comes back empty once the application is gone, and the event is then
                // dropped. The handler is a copy, so the tray does not depend on the hooks object
                // staying alive.
                if (auto const live = weak.lock(); live && handler)
                    handler(*live, item);
            },
        .on_activate =
            [weak, handler = hooks.on_tray_activate] {
                if (auto const live = weak.lock(); live && handler)
                    handler(*live);
            },
    };
    // An error returns from here before any state is added, so a registered TrayState always had
    // an icon put in it.
    auto icon = TRY(app.desktop().create_tray(std::move(spec)));
    auto state = std::make_shared<TrayState>();
    state->icon = std::move(icon);
    app.states().add(std::move(state), "TrayState");
    return {};
}

void hand_over_launch_arguments(
    App const& app, std::shared_ptr<quickroute::RouteBatchCollector> const& collector, SetupHooks const& hooks)
{
    auto const paths = launch_paths(app.desktop().command_line());
    // A launch without paths reveals the main window. With paths that window is hidden instead,
    // and the paths go to the collector hook marked as coming from the launch.
    if (paths.empty()) {
        if (hooks.reveal_main_window)
            hooks.reveal_main_window(app);
        return;
    }
    if (auto const main = app.desktop().window("main"))
        (void)main->hide();
    if (hooks.collect_route_paths)
        hooks.collect_route_paths(app, collector, paths, true);
}

} // namespace

SettingsAtStart read_settings_at_start(std::filesystem::path const& path)
{
    // Both flags start as false and change only after a successful parse, so an unreadable or
    // malformed file enables nothing.
    SettingsAtStart result;
    auto const text = read_settings_text(path);
    if (!text) {
        result.detail = fmt::format(
            "path={}; read_ok=false; error={}; enabled=false", platform::path_text(path), text.error().message());
        return result;
    }
    auto const parsed = parse_settings_text(*text);
    if (parsed) {
        result.hotkey_enabled = parsed->global_hotkey_enabled;
        result.context_menu_enabled = parsed->context_menu_enabled;
    }
    // A file that turns the hotkey on gives "parsed_enabled=Ok(true); enabled=true"; one that does
    // not parse gives "parsed_enabled=Err(...); enabled=false".
    std::string const parsed_enabled
        = parsed ? fmt::format("Ok({})", parsed->global_hotkey_enabled) : fmt::format("Err({})", parsed.error());
    result.detail = fmt::format("path={}; read_ok=true; parsed_enabled={}; enabled={}", platform::path_text(path),
        parsed_enabled, result.hotkey_enabled);
    return result;
}

Result<void> application_setup(
    App const& app, std::shared_ptr<quickroute::RouteBatchCollector> const& collector, SetupHooks const& hooks)
{
    auto diagnostics = std::make_shared<quickroute::HotkeyDiagnostics>(make_diagnostics_handle(app));
    // Written ahead of the tray, so a start that fails there has already passed this line.
    quickroute::append_hotkey_diagnostic(*diagnostics, "startup", startup_detail());
    app.states().add(diagnostics, "HotkeyDiagnostics");

    if (hooks.load_window_state)
        hooks.load_window_state(app);

    TRY(create_tray(app, hooks));

    if (auto const main = app.desktop().window("main")) {
        (void)main->set_effects(
            { platform::WindowEffect::Mica, platform::WindowEffect::Acrylic, platform::WindowEffect::Blur });
        if (hooks.install_main_window_handler)
            hooks.install_main_window_handler(app, main);
    }
    if (auto const quick_route = app.desktop().window("quick-route");
        quick_route && hooks.install_quick_route_window_handler)
        hooks.install_quick_route_window_handler(app, quick_route);

    auto const directory = app_data_directory(app);
    // With no application-data directory the path stays empty and is still read, so the "settings"
    // line is appended in that case too.
    auto const settings_path = directory ? settings_file_path(*directory) : std::filesystem::path();
    auto const settings = read_settings_at_start(settings_path);
    // A failed refresh is only logged; the hotkey and the launch paths do not depend on it.
    if (settings.context_menu_enabled && hooks.register_context_menu) {
        if (auto const registered = hooks.register_context_menu(); !registered)
            log::warn(log_target, "could not refresh the Send to Fenk menu entry: " + registered.error());
    }
    quickroute::append_hotkey_diagnostic(*diagnostics, "settings", settings.detail);

    // Called with the hotkey disabled as well: the listener receives the flag and is not skipped
    // here.
    quickroute::start_hotkey_listener(
        settings.hotkey_enabled, app, quickroute::DiagnosticRecorder(app), hooks.start_hotkey_thread);

    // Comes last because it may show or hide the main window, whose handler has been installed by
    // now.
    hand_over_launch_arguments(app, collector, hooks);
    return {};
}

} // namespace fenk::shell
