// What one small file costs through each output, and what the destination tree's
// folder cache saves. Small files go direct because a stage adds a flush, a rename
// and a folder flush; this shows by how much on the disk the benchmark runs on.
// Run it from a folder on the disk you care about (the build tree is on it).

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "copy/destination_tree.h"
#include "copy/direct_output.h"
#include "copy/staged_output.h"
#include "platform/output_files.h"

namespace {

namespace fs = std::filesystem;
using namespace fenk;

fs::path bench_folder(std::string_view name)
{
    auto const folder = fs::current_path() / ("fenk-bench-" + std::string(name) + "-" + std::to_string(getpid()));
    fs::create_directories(folder);
    return fs::canonical(folder);
}

std::span<std::byte const> payload()
{
    static std::string const bytes(64 * 1024, 'p');
    return std::as_bytes(std::span(bytes.data(), bytes.size()));
}

void small_file_direct(benchmark::State& state)
{
    auto const folder_path = bench_folder("direct");
    auto folder = copy::open_output_folder(folder_path).value();
    auto const volume = platform::volume_file_system(folder->handle).value();
    fs::path const source_path = folder_path / "source";
    {
        auto stage = copy::create_stage(source_path, copy::Replace::No, copy::StageKind::Plain).value();
        (void)copy::write_stage_all(stage, payload());
        copy::EngineProfile profile;
        (void)copy::commit_stage(std::move(stage), profile);
    }
    auto const source = platform::open_source_file(source_path, platform::ReadPattern::Sequential).value();
    for (auto _ : state) {
        auto output = copy::create_direct_output(folder, "file", volume, 0644).value();
        (void)copy::write_direct_output(output, payload());
        auto committed = copy::finish_direct_output(std::move(output), source, payload().size());
        if (!committed)
            state.SkipWithError(committed.error().message().c_str());
        state.PauseTiming();
        fs::remove(folder_path / "file");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload().size()));
    fs::remove_all(folder_path);
}
BENCHMARK(small_file_direct)->Unit(benchmark::kMicrosecond);

void small_file_staged(benchmark::State& state)
{
    auto const folder_path = bench_folder("staged");
    auto folder = copy::open_output_folder(folder_path).value();
    copy::EngineProfile profile;
    for (auto _ : state) {
        auto stage = copy::create_stage_in(folder, "file", copy::Replace::No, copy::StageKind::Plain).value();
        (void)copy::write_stage_all(stage, payload());
        auto committed = copy::commit_stage(std::move(stage), profile);
        if (!committed)
            state.SkipWithError(committed.error().message().c_str());
        state.PauseTiming();
        fs::remove(folder_path / "file");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload().size()));
    fs::remove_all(folder_path);
}
BENCHMARK(small_file_staged)->Unit(benchmark::kMicrosecond);

// The folder of the next file, as the copy loop asks for it: four levels deep.
void folder_from_cache(benchmark::State& state)
{
    auto const root = bench_folder("tree-cached");
    fs::create_directories(root / "a/b/c/d");
    auto tree = copy::DestinationTree::open(root).value();
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.folder("a/b/c/d"));
    fs::remove_all(root);
}
BENCHMARK(folder_from_cache);

// The same with a cache of one folder and two folders in turn: every call resolves
// four levels again with openat2.
void folder_resolved_each_time(benchmark::State& state)
{
    auto const root = bench_folder("tree-uncached");
    fs::create_directories(root / "a/b/c/d");
    fs::create_directories(root / "a/b/c/e");
    auto tree = copy::DestinationTree::open(root, 1).value();
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.folder(flip ? "a/b/c/d" : "a/b/c/e"));
        flip = !flip;
    }
    fs::remove_all(root);
}
BENCHMARK(folder_resolved_each_time);

} // namespace
