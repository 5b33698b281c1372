// Start-up of the real program to both windows painted, and the memory of the running
// program with its two windows. Runs the program's own start-up on the GTK host and
// shows the quick-route window beside the main one, so that both pages paint.
//
// Prints one JSON line (see paint_probe.h). Run it through
// bench/desktop/run-startup-bench, which gives it a display, a session bus and fresh
// folders, and measures the bare baseline (baseline_bench.cpp) in the same run.

#include <cstdlib>
#include <string>
#include <vector>

#include "app/services.h"
#include "bench/desktop/paint_probe.h"
#include "platform/linux/desktop/gtk_desktop.h"
#include "platform/linux/desktop/host_window.h"
#include "platform/paths.h"
#include "shell/startup.h"

namespace {

using namespace fenk;

platform::Desktop* running_desktop = nullptr;

void finish() { running_desktop->request_exit(0); }

// The pages load their window's code on demand, after the load event: a page counts
// once its root holds what its code rendered in place of the start-up screen (with
// fresh settings the quick-route window shows its picker).
constexpr char const content_ready[]
    = "(() => { const root = document.getElementById('root');"
      " return !!root && root.firstElementChild !== null && !root.querySelector('.fenk-boot'); })()";

} // namespace

int main(int argc, char** argv)
{
    bench::start_clock();
    std::vector<std::string> command_line(argv, argv + argc);
    AppConfig config;
    desktop::GtkDesktopOptions options;
    if (auto const data = platform::user_data_folder())
        options.website_data = *data / config.identifier / "web-data";
    static desktop::GtkDesktop host(command_line, options);
    running_desktop = &host;

    auto services = app::program_services();
    services.setup.load_window_state = [load = services.setup.load_window_state](App const& app) {
        bench::phase("setup started");
        if (load)
            load(app);
    };
    // FENK_BENCH_QUICK_ROUTE_HIDDEN=1: an everyday start, the quick-route window left hidden and
    // only the main window's page waited for.
    static bool const quick_route_hidden = std::getenv("FENK_BENCH_QUICK_ROUTE_HIDDEN") != nullptr;
    services.setup.reveal_main_window = [reveal = services.setup.reveal_main_window](App const& app) {
        bench::phase("setup reached its last step");
        std::vector<char const*> labels { "main" };
        if (!quick_route_hidden)
            labels.push_back("quick-route");
        for (auto const* label : labels) {
            auto window = std::dynamic_pointer_cast<desktop::HostWindow>(app.desktop().window(label));
            bench::watch_view(window->web_view(), static_cast<int>(labels.size()), &finish, content_ready);
        }
        reveal(app);
        if (!quick_route_hidden)
            (void)app.desktop().window("quick-route")->show();
    };
    return shell::start_application(host, config, services);
}
