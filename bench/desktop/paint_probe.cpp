#include "paint_probe.h"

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

namespace fenk::bench {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point started;
int views_expected = 0;
int views_painted = 0;
double painted_ms = 0;
void (*when_finished)() = nullptr;

struct PageWatch {
    WebKitWebView* view { nullptr };
    char const* ready_script { nullptr };
    bool loaded { false };
    bool painted { false };
};

double since_start() { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); }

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

// This process and every process below it.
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
    when_finished();
    return G_SOURCE_REMOVE;
}

void ask_ready(PageWatch* watch);

void on_ready_answer(GObject* view, GAsyncResult* result, gpointer data)
{
    auto* watch = static_cast<PageWatch*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    bool const ready = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value)
        g_object_unref(value);
    if (error)
        g_error_free(error);
    if (!ready) {
        g_timeout_add(
            10,
            [](gpointer again) {
                ask_ready(static_cast<PageWatch*>(again));
                return G_SOURCE_REMOVE;
            },
            watch);
        return;
    }
    phase("content ready");
    watch->loaded = true;
    gtk_widget_queue_draw(GTK_WIDGET(watch->view));
}

void ask_ready(PageWatch* watch)
{
    webkit_web_view_evaluate_javascript(
        watch->view, watch->ready_script, -1, nullptr, nullptr, nullptr, &on_ready_answer, watch);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    phase(event == WEBKIT_LOAD_STARTED       ? "load started"
            : event == WEBKIT_LOAD_COMMITTED ? "load committed"
            : event == WEBKIT_LOAD_FINISHED  ? "load finished"
                                             : "load redirected");
    auto* watch = static_cast<PageWatch*>(data);
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    if (watch->ready_script)
        ask_ready(watch);
    else
        watch->loaded = true;
}

gboolean on_draw(GtkWidget*, cairo_t*, gpointer data)
{
    auto& watch = *static_cast<PageWatch*>(data);
    if (watch.loaded && !watch.painted) {
        watch.painted = true;
        phase("painted");
        if (++views_painted == views_expected) {
            painted_ms = since_start();
            // Memory is read once the pages have settled.
            g_timeout_add(2000, &report, nullptr);
        }
    }
    return FALSE;
}

} // namespace

void start_clock() { started = Clock::now(); }

void watch_view(WebKitWebView* view, int views, void (*finished)(), char const* ready_script)
{
    views_expected = views;
    when_finished = finished;
    auto* watch = new PageWatch { .view = view, .ready_script = ready_script }; // lives as long as the benchmark
    g_signal_connect(view, "load-changed", reinterpret_cast<GCallback>(&on_load_changed), watch);
    g_signal_connect_after(view, "draw", reinterpret_cast<GCallback>(&on_draw), watch);
}

void phase(char const* name)
{
    if (std::getenv("FENK_BENCH_PHASES"))
        std::fprintf(stderr, "%8.1f ms  %s\n", since_start(), name);
}

} // namespace fenk::bench
