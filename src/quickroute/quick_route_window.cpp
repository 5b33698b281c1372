#include "quickroute/quick_route_window.h"

#include <fmt/format.h>

#include "quickroute/diagnostic_recorder.h"
#include "quickroute/f_move_watcher.h"
#include "quickroute/f_saved_place.h"
#include "quickroute/pending_route.h"
#include "shell/presentation/presentation.h"
#include "shell/tray_state.h"
#include "support/json_value.h"
#include "support/log.h"

namespace fenk::quickroute {
namespace {

void show_quick_route_on_ui_thread(App const& app, std::vector<std::string> files, RouteSource source)
{
    DiagnosticRecorder const record(app);
    auto const source_word = route_source_text(source);
    auto const window = app.desktop().window(quick_route_label);
    if (!window) {
        record("quick_route",
            fmt::format("show command source={}; file_count={}; window_present=false", source_word, files.size()));
        return;
    }
    bool const center_ok = restore_f_for_show(app, *window) || centre_window(app, *window).has_value();
    bool const show_ok = window->show().has_value();
    bool refresh_emit_ok = false;
    bool focus_ok = false;
    std::size_t const file_count = files.size();
    if (show_ok) {
        PendingRoute const route { files, source };
        if (auto const pending = app.state<PendingQuickRoute>())
            set_quick_route_files(*pending, std::move(files), source);
        app.emit_to(quick_route_label, "quick-route-refresh", pending_route_json(route));
        refresh_emit_ok = true;
        focus_ok = window->focus().has_value();
    }
    record("quick_route",
        fmt::format("show command source={}; file_count={}; window_present=true; center_ok={}; show_ok={}; "
                    "refresh_emit_ok={}; focus_ok={}",
            source_word, file_count, center_ok, show_ok, refresh_emit_ok, focus_ok));
}

} // namespace

void show_quick_route(App const& app, std::vector<std::string> files, RouteSource source)
{
    if (app.desktop().on_ui_thread()) {
        show_quick_route_on_ui_thread(app, std::move(files), source);
        return;
    }
    app.desktop().post_to_ui([weak = app.weak(), files = std::move(files), source]() mutable {
        if (auto const live = weak.lock())
            show_quick_route_on_ui_thread(*live, std::move(files), source);
    });
}

void hide_quick_route(App const& app)
{
    if (auto const window = app.desktop().window(quick_route_label))
        (void)window->hide();
}

void show_main_window(App const& app)
{
    if (auto const shown = shell::set_presentation(app, shell::PresentationMode::Full, shell::Activate::Yes); !shown)
        log::warn("app_lib::commands::window", fmt::format("could not show the main window: {}", shown.error()));
}

Result<void> show_f_for_transfer(App const& app)
{
    auto const window = app.desktop().window(quick_route_label);
    if (!window)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "The floating F isn't available"));
    if (!restore_f_for_show(app, *window))
        (void)centre_window(app, *window);
    TRY(window->show());
    app.emit_to(quick_route_label, "f-open-section", Json("transfer"));
    (void)window->focus();
    return {};
}

void update_tray_tooltip(App const& app, std::string const& text)
{
    auto const tray = app.state<shell::TrayState>();
    if (!tray)
        return;
    std::lock_guard lock(tray->mutex);
    if (tray->icon)
        (void)tray->icon->set_tooltip(text);
}

Result<void> centre_window(App const& app, platform::Window& window)
{
    auto monitor = TRY(window.current_monitor());
    if (!monitor)
        monitor = TRY(app.desktop().primary_monitor());
    if (!monitor)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "no monitor to centre the window on"));
    auto const size = TRY(window.inner_size());
    auto const& area = monitor->work_area;
    auto const offset = [](std::uint32_t room, std::uint32_t length) {
        return static_cast<std::int32_t>((static_cast<std::int64_t>(room) - static_cast<std::int64_t>(length)) / 2);
    };
    return window.set_position({ area.x + offset(area.width, size.width), area.y + offset(area.height, size.height) });
}

void install_quick_route_window_handler(App const& app, std::shared_ptr<platform::Window> const& window)
{
    window->set_event_handler(
        [weak_app = app.weak(), weak_window = std::weak_ptr(window)](platform::WindowEvent& event) {
            auto const live = weak_app.lock();
            auto const quick_route = weak_window.lock();
            if (!live || !quick_route)
                return;
            // The window is made once at start-up: a close from the window manager
            // (Alt+F4) hides it, or no route could be shown for the rest of the run.
            if (event.kind() == platform::WindowEvent::Kind::CloseRequested) {
                event.prevent_close();
                (void)quick_route->hide();
                return;
            }
            track_f_window_event(*live, quick_route, event);
        });
}

} // namespace fenk::quickroute
