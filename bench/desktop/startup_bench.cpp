// Start-up of the real program to both windows painted, and the memory of the running
// program with its two windows. Runs the program's own start-up on the GTK host and
// shows the quick-route window beside the main one, so that both pages paint. A page
// counts as painted at the first draw of its view after its load finished.
//
// Prints one JSON line: {"paintedMs":..,"residentMiB":..,"proportionalMiB":..,
// "processes":..}. Run it through bench/desktop/run-startup-bench, which gives it a
// display, a session bus and fresh folders.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/services.h"
#include "platform/linux/desktop/gtk_compat.h"
#include "platform/linux/desktop/gtk_desktop.h"
#include "platform/linux/desktop/host_window.h"
#include "platform/paths.h"
#include "shell/startup.h"

namespace {

using namespace fenk;
using Clock = std::chrono::steady_clock;

Clock::time_point started;
int pages_painted = 0;
double painted_ms = 0;
platform::Desktop* running_desktop = nullptr;

struct PageWatch {
    bool loaded { false };
    bool painted { false };
};

// kB of one field of /proc/PID/smaps_rollup.
long rollup_kib(int pid, std::string const& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    return 0;
}

int parent_of(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    auto const close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    int parent = -1;
    rest >> state >> parent;
    return parent;
}

// This process and every process below it: the web, network and helper processes.
std::vector<int> process_tree()
{
    std::set<int> tree { static_cast<int>(::getpid()) };
    bool grew = true;
    while (grew) {
        grew = false;
        for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
            int pid = 0;
            try {
                pid = std::stoi(entry.path().filename().string());
            } catch (...) {
                continue;
            }
            if (!tree.contains(pid) && tree.contains(parent_of(pid))) {
                tree.insert(pid);
                grew = true;
            }
        }
    }
    return { tree.begin(), tree.end() };
}

gboolean report(gpointer)
{
    long resident = 0;
    long proportional = 0;
    auto const tree = process_tree();
    for (int const pid : tree) {
        resident += rollup_kib(pid, "Rss");
        proportional += rollup_kib(pid, "Pss");
    }
    std::printf("{\"paintedMs\":%.1f,\"residentMiB\":%.1f,\"proportionalMiB\":%.1f,\"processes\":%zu}\n", painted_ms,
        resident / 1024.0, proportional / 1024.0, tree.size());
    std::fflush(stdout);
    running_desktop->request_exit(0);
    return G_SOURCE_REMOVE;
}

double since_start() { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); }

// FENK_BENCH_PHASES=1 prints when each phase of the start was reached.
void phase(char const* name)
{
    if (std::getenv("FENK_BENCH_PHASES"))
        std::fprintf(stderr, "%8.1f ms  %s\n", since_start(), name);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    phase(event == WEBKIT_LOAD_STARTED       ? "load started"
            : event == WEBKIT_LOAD_COMMITTED ? "load committed"
            : event == WEBKIT_LOAD_FINISHED  ? "load finished"
                                             : "load redirected");
    (void)view;
    if (event == WEBKIT_LOAD_FINISHED)
        static_cast<PageWatch*>(data)->loaded = true;
}

gboolean on_draw(GtkWidget*, cairo_t*, gpointer data)
{
    auto& watch = *static_cast<PageWatch*>(data);
    if (watch.loaded && !watch.painted) {
        watch.painted = true;
        phase("painted");
        if (++pages_painted == 2) {
            painted_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            // Memory is read once the pages have settled.
            g_timeout_add(2000, &report, nullptr);
        }
    }
    return FALSE;
}

} // namespace

int main(int argc, char** argv)
{
    started = Clock::now();
    std::vector<std::string> command_line(argv, argv + argc);
    AppConfig config;
    desktop::GtkDesktopOptions options;
    if (auto const data = platform::user_data_folder())
        options.website_data = *data / config.identifier / "web-data";
    static desktop::GtkDesktop host(command_line, options);
    running_desktop = &host;

    auto services = app::program_services();
    static PageWatch watches[2];
    services.setup.reveal_main_window = [reveal = services.setup.reveal_main_window](App const& app) {
        phase("setup reached its last step");
        int index = 0;
        for (auto const* label : { "main", "quick-route" }) {
            auto window = std::dynamic_pointer_cast<desktop::HostWindow>(app.desktop().window(label));
            auto* view = window->web_view();
            desktop::connect_signal(view, "load-changed", &on_load_changed, &watches[index]);
            g_signal_connect_after(view, "draw", reinterpret_cast<GCallback>(&on_draw), &watches[index]);
            ++index;
        }
        reveal(app);
        (void)app.desktop().window("quick-route")->show();
    };
    return shell::start_application(host, config, services);
}
