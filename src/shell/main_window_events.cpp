/*
 * Passes desktop events on to the code that acts on them: the compact saver, hiding, quitting,
 * revealing the window or the quick route. Nothing here keeps state of its own.
 */
#include "shell/main_window_events.h"

#include <fmt/format.h>

#include "shell/launch_arguments.h"
#include "shell/presentation/compact_saver.h"
#include "shell/presentation/presentation.h"
#include "shell/quit.h"
#include "support/log.h"

namespace fenk::shell {

void on_main_window_event(App const& app, std::shared_ptr<platform::Window> const& window, platform::WindowEvent& event)
{
    switch (event.kind()) {
    case platform::WindowEvent::Kind::Moved:
        schedule_compact_position_save(app, window);
        break;
    case platform::WindowEvent::Kind::CloseRequested:
        // Comes before the attempt to hide, so the close stays prevented even when hiding fails.
        event.prevent_close();
        if (auto const hidden = hide_presentation(app); !hidden)
            log::warn("fenk::shell", fmt::format("could not hide the main window: {}", hidden.error()));
        break;
    default:
        break;
    }
}

void on_tray_menu_event(App const& app, std::string_view item_id)
{
    if (item_id == "quit")
        confirm_quit(app);
    else if (item_id == "show")
        reveal_main_window(app);
}

void on_tray_icon_activated(App const& app) { reveal_main_window(app); }

void on_second_instance(App const& app, std::shared_ptr<quickroute::RouteBatchCollector> const& collector,
    std::vector<std::string> const& command_line, CollectRoutePaths const& collect_route_paths)
{
    auto const paths = launch_paths(command_line);
    if (paths.empty()) {
        reveal_main_window(app);
        return;
    }
    // An empty std::function throws when called, hence the test. The false tells the callback that
    // the paths did not come from this program's own launch.
    if (collect_route_paths)
        collect_route_paths(app, collector, paths, false);
}

} // namespace fenk::shell
