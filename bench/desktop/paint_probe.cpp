/*
 * Times a WebKitGTK program from start_clock to the first counted draw of its watched views, then
 * sums the memory of its process tree from /proc and prints one JSON line. A PageWatch per view
 * carries the state from the load signal, through the optional ready script, to the draw signal.
 * The last view to paint records the time and processor use and arms a one-shot timer for report,
 * which ends with the caller's callback. The counters are plain globals without locks, so calls
 * and callbacks belong on the GTK main thread, with start_clock first.
 */
#include "paint_probe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace fenk::bench {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point started;
int views_expected = 0;
int views_painted = 0;
double painted_ms = 0;
std::string processor_by_process; // JSON members, read when both pages painted
void (*when_finished)() = nullptr;

// One per watched view, handed to every callback as its user data. It moves one way: loaded is set
// first, then painted, and neither is cleared.
struct PageWatch {
    WebKitWebView* view { nullptr };
    // Only the pointer is kept, so the text must outlive the benchmark; null means the load event
    // alone is enough.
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
    // The colon keeps "Pss" from matching longer names such as "Pss_Anon:". std::stol skips the
    // padding and stops before " kB".
    while (std::getline(in, line))
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    // A process that has ended, or whose file cannot be read, adds nothing to the sums.
    return 0;
}

// The fields of /proc/PID/stat after the command name, from the state on.
std::vector<std::string> stat_fields(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    // The command name stands in parentheses and may itself hold spaces or a ')', so the split is
    // at the last one: "12 (a) b) S 1" gives "S", "1".
    auto const close = text.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

int parent_of(int pid)
{
    auto const fields = stat_fields(pid);
    // Field 0 is the state and field 1 the parent's pid. A process that vanished meanwhile gives
    // -1, which is never in the tree.
    return fields.size() > 1 ? std::stoi(fields[1]) : -1;
}

// The processor time a process used so far, user and system, in ms. Unlike the time
// to paint it hardly depends on what else the machine is doing.
double processor_ms(int pid)
{
    auto const fields = stat_fields(pid);
    if (fields.size() < 13)
        return 0;
    // User and system time, counted in clock ticks: at 100 ticks a second, 200 + 50 ticks make
    // 2500 ms.
    double const ticks = std::stod(fields[11]) + std::stod(fields[12]);
    return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// This process's processor time so far, every thread's, user and system.
double own_processor_ms()
{
    timespec used {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) * 1000.0 + static_cast<double>(used.tv_nsec) / 1e6;
}

// This process and every process below it.
std::vector<int> process_tree()
{
    std::set<int> tree { static_cast<int>(::getpid()) };
    bool grew = true;
    // A child may be listed before its parent, so passes repeat until one adds nothing. With 10 as
    // this process, 20 its child and 30 the child of 20, listed as 30, 20: the first pass adds 20,
    // the second 30, the third ends the loop.
    while (grew) {
        grew = false;
        for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
            int pid = 0;
            try {
                pid = std::stoi(entry.path().filename().string());
            } catch (...) {
                // Names in /proc that are not numbers, such as "self", make std::stoi throw and
                // are passed over.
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

// The short name the kernel keeps for a process ("WebKitWebProcess").
std::string command_name(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// FENK_BENCH_PHASES=1: where each process's proportional memory lies, by mapping (the
// C heap, anonymous memory, each file), the largest first.
void print_mappings(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, long> by_mapping;
    std::string line;
    std::string mapping;
    while (std::getline(in, line)) {
        if (line.starts_with("Pss:")) {
            // The value belongs to the mapping whose first line came last; several ranges of one
            // file add up under its name.
            by_mapping[mapping] += std::stol(line.substr(4));
            continue;
        }
        // A mapping's first line: address range, permissions, offset, device, inode, name.
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, name;
        // Most detail lines have too few words to fill five fields. "VmFlags:" can have enough,
        // but its first word has no '-' as an address range does.
        if (!(fields >> range >> permissions >> offset >> device >> inode) || range.find('-') == std::string::npos)
            continue;
        std::getline(fields >> std::ws, name);
        mapping = name.empty() ? "[anonymous]" : name;
    }
    std::vector<std::pair<long, std::string>> largest;
    for (auto const& [name, kib] : by_mapping)
        largest.emplace_back(kib, name);
    // Sorting through reverse iterators puts the largest size first.
    std::sort(largest.rbegin(), largest.rend());
    std::fprintf(stderr, "  %s (%d):\n", command_name(pid).c_str(), pid);
    for (std::size_t i = 0; i < largest.size() && i < 60; ++i)
        std::fprintf(stderr, "    %8.1f MiB  %s\n", largest[i].first / 1024.0, largest[i].second.c_str());
}

gboolean report(gpointer)
{
    long resident = 0;
    long proportional = 0;
    std::string by_process;
    auto const tree = process_tree();
    for (int const pid : tree) {
        long const own = rollup_kib(pid, "Pss");
        // Rss counts a shared page in full for each process, Pss divides it among them: 10 MiB
        // shared by two processes adds 20 to resident and 10 to proportional.
        resident += rollup_kib(pid, "Rss");
        proportional += own;
        char entry[128];
        std::snprintf(entry, sizeof entry, "%s\"%s\":%.1f", by_process.empty() ? "" : ",", command_name(pid).c_str(),
            own / 1024.0);
        by_process += entry;
        if (std::getenv("FENK_BENCH_PHASES"))
            print_mappings(pid);
    }
    std::printf("{\"paintedMs\":%.1f,\"residentMiB\":%.1f,\"proportionalMiB\":%.1f,\"processes\":%zu,"
                "\"proportionalByProcessMiB\":{%s},\"processorMsByProcess\":{%s}}\n",
        painted_ms, resident / 1024.0, proportional / 1024.0, tree.size(), by_process.c_str(),
        processor_by_process.c_str());
    // Flushed before the callback, which may end the program.
    std::fflush(stdout);
    when_finished();
    return G_SOURCE_REMOVE;
}

// Declared early because on_ready_answer and ask_ready call each other.
void ask_ready(PageWatch* watch);

// FENK_BENCH_PHASES=1: when the page fetched each of its files and ran its events, in ms
// from the page's own start.
constexpr char const page_timings[]
    = "(() => { const n = performance.getEntriesByType('navigation')[0];"
      " const lines = [`  page ${document.documentElement.dataset.window ?? location.href}: response "
      "${n.responseEnd.toFixed(0)},"
      " DOMContentLoaded ${n.domContentLoadedEventEnd.toFixed(0)}, load ${n.loadEventEnd.toFixed(0)},"
      " now ${performance.now().toFixed(0)}`];"
      " for (const r of performance.getEntriesByType('resource'))"
      "   lines.push(`    ${r.startTime.toFixed(0)}–${r.responseEnd.toFixed(0)}  ${r.name.replace(/^.*\\//, '')}`);"
      " for (const m of performance.getEntriesByType('mark'))"
      "   lines.push(`    ${m.startTime.toFixed(0)}  ${m.name}`);"
      " return lines.join('\\n'); })()";

void on_page_timings(GObject* view, GAsyncResult* result, gpointer)
{
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (!value)
        return;
    char* text = jsc_value_to_string(value);
    std::fprintf(stderr, "%s\n", text);
    g_free(text);
    g_object_unref(value);
}

void print_page_timings(WebKitWebView* view)
{
    if (std::getenv("FENK_BENCH_PHASES"))
        webkit_web_view_evaluate_javascript(
            view, page_timings, -1, nullptr, nullptr, nullptr, &on_page_timings, nullptr);
}

void on_ready_answer(GObject* view, GAsyncResult* result, gpointer data)
{
    auto* watch = static_cast<PageWatch*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    // A failed call gives no value and counts as not ready, the same as any answer but true; the
    // question is then put again after 10 ms.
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
    print_page_timings(watch->view);
    watch->loaded = true;
    // Draws before loaded was set did not count, and a page that has finished rendering may have
    // no reason to draw again, so one is requested.
    gtk_widget_queue_draw(GTK_WIDGET(watch->view));
}

// The page itself checks every 10 ms and answers once, when ready: asking from here
// every 10 ms would load the program and the web process with the probe's own
// traffic, which the baseline does not pay.
void ask_ready(PageWatch* watch)
{
    // The script is spliced in as the body of an arrow function, so it must be a single expression
    // without a closing semicolon: "f()" becomes "const ready = () => f();".
    std::string const body = std::string("return await new Promise((resolve) => { const ready = () => ")
        + watch->ready_script + "; const check = () => (ready() ? resolve(true) : setTimeout(check, 10)); check(); });";
    webkit_web_view_call_async_javascript_function(
        watch->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr, &on_ready_answer, watch);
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
    if (watch->ready_script) {
        ask_ready(watch);
        return;
    }
    print_page_timings(watch->view);
    watch->loaded = true;
}

gboolean on_draw(GtkWidget*, cairo_t*, gpointer data)
{
    auto& watch = *static_cast<PageWatch*>(data);
    // Draws before the content is there are ignored, and painted makes each view count once
    // however often it is redrawn.
    if (watch.loaded && !watch.painted) {
        watch.painted = true;
        phase("painted");
        if (++views_painted == views_expected) {
            painted_ms = since_start();
            // Read now rather than in report, so that the settling time does not enter the
            // processor figures.
            for (int const pid : process_tree()) {
                char entry[128];
                std::snprintf(entry, sizeof entry, "%s\"%s\":%.0f", processor_by_process.empty() ? "" : ",",
                    command_name(pid).c_str(), processor_ms(pid));
                processor_by_process += entry;
            }
            // Memory is read once the pages have settled; FENK_BENCH_SETTLE_MS reads it later.
            char const* settle = std::getenv("FENK_BENCH_SETTLE_MS");
            g_timeout_add(settle ? static_cast<guint>(std::atoi(settle)) : 2000, &report, nullptr);
        }
    }
    // FALSE lets the draw signal go on to other handlers.
    return FALSE;
}

} // namespace

void start_clock() { started = Clock::now(); }

// Must be called before the page finishes loading, since a past load event is not signalled again.
// Each call overwrites the shared count and callback, so every view's call should pass the same
// two: with 2, the first painted view only raises the counter and the second triggers the
// measurement.
void watch_view(WebKitWebView* view, int views, void (*finished)(), char const* ready_script)
{
    views_expected = views;
    when_finished = finished;
    auto* watch = new PageWatch { .view = view, .ready_script = ready_script }; // lives as long as the benchmark
    g_signal_connect(view, "load-changed", reinterpret_cast<GCallback>(&on_load_changed), watch);
    // Connected after, so that it runs once the view's own draw handler has.
    g_signal_connect_after(view, "draw", reinterpret_cast<GCallback>(&on_draw), watch);
}

void phase(char const* name)
{
    if (std::getenv("FENK_BENCH_PHASES"))
        std::fprintf(stderr, "%8.1f ms  %s (processor %.0f ms)\n", since_start(), name, own_processor_ms());
}

} // namespace fenk::bench
