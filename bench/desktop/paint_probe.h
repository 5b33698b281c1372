#pragma once

// What both start-up benchmarks measure, the same way for each: the time from the
// process's start to the first draw of each view after its page finished loading
// (the later of the two views), and then the resident and proportional set size of
// the process with every process below it (WebKit's web and network processes).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace fenk::bench {

// Marks the start; call first thing in main.
void start_clock();

// Watches `view` until its page has loaded and been drawn. Once `views` views have,
// the memory is read after the pages settled, one JSON line is printed
// ({"paintedMs":..,"residentMiB":..,"proportionalMiB":..,"processes":..,
// "proportionalByProcessMiB":{NAME:..},"processorMsByProcess":{NAME:..}}, the
// processor time each process had used when both pages painted) and then
// `finished` runs (it ends the program's loop). A page whose content comes after its
// load (code loaded on demand) counts as loaded only once `ready_script`, polled in
// the page, answers true.
void watch_view(WebKitWebView* view, int views, void (*finished)(), char const* ready_script = nullptr);

// FENK_BENCH_PHASES=1 prints to standard error when each phase of the start came.
void phase(char const* name);

} // namespace fenk::bench
