// The diagnostics log is written on the copy engine's paths: an append must stay
// cheap when the file sits at its size limit and every append trims it.

#include <filesystem>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "quickroute/diagnostics_log.h"

namespace {

std::filesystem::path bench_folder()
{
    // The process id keeps runs at the same time out of each other's folder.
    auto const folder = std::filesystem::temp_directory_path() / ("fenk-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

void append_below_limit(benchmark::State& state)
{
    auto const folder = bench_folder();
    fenk::quickroute::HotkeyDiagnostics const log { .path = folder / "small.log" };
    for (auto _ : state) {
        fenk::quickroute::append_hotkey_diagnostic(log, "copy-strategy", "{\"strategy\":\"buffered\"}");
        // The size check and the removal run with the timer paused, so only the append is
        // measured; past 64 KiB the log starts afresh.
        state.PauseTiming();
        if (std::filesystem::file_size(log.path) > 64 * 1024)
            std::filesystem::remove(log.path);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(append_below_limit);

void append_at_limit(benchmark::State& state)
{
    auto const folder = bench_folder();
    fenk::quickroute::HotkeyDiagnostics const log { .path = folder / "full.log" };
    std::string const detail(200, 'd');
    // Fills the log, untimed, to within 300 bytes of the limit, so that the timed appends soon
    // reach it. Existence is tested first because file_size throws for a missing file, as it is
    // before the first append.
    while (!std::filesystem::exists(log.path)
        || std::filesystem::file_size(log.path) < fenk::quickroute::diagnostics_log_limit - 300)
        fenk::quickroute::append_hotkey_diagnostic(log, "fill", detail);
    for (auto _ : state)
        fenk::quickroute::append_hotkey_diagnostic(log, "engine-profile", detail);
    std::filesystem::remove_all(folder);
}
BENCHMARK(append_at_limit);

} // namespace
