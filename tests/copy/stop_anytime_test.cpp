// A pause, a resume and a cancel arrive from another thread, as the transfer commands
// send them, at any moment of a copy whose helper threads are busy: the lanes writing
// small files ahead, the proof helpers, the stages made ahead, the bulk writer. Whatever
// the moment, the copy ends once, leaves no stage, and every file under its name is
// whole and was reported as copied.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "copy/engine_harness.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::EngineHarness;

// Interrupts whole engine runs after a series of delays and checks the destination against what
// the engine reported. For each moment a command thread waits for the transfer-started event,
// sleeps, then sets the harness's cancelled and paused flags while the main thread runs the copy.
// Afterwards the files on disk, the outcomes marked as copied and the result have to agree,
// wherever the interruption happened to land. The tests at the end differ only in the files they
// write and the kind of copy they ask for.
enum class Interruption { Cancel, PauseThenResume, PauseThenCancel };

struct Moment {
    char const* name;
    Interruption what;
    // Counted from when the command thread sees transfer-started, so the time spent before that
    // event does not eat into it.
    std::chrono::milliseconds after_start;
};

constexpr Moment moments[] = {
    { "cancel_at_once", Interruption::Cancel, 0ms },
    { "cancel_early", Interruption::Cancel, 3ms },
    { "cancel_sooner", Interruption::Cancel, 12ms },
    { "cancel_midway", Interruption::Cancel, 40ms },
    { "cancel_late", Interruption::Cancel, 120ms },
    { "pause_and_resume_early", Interruption::PauseThenResume, 2ms },
    { "pause_and_resume_midway", Interruption::PauseThenResume, 20ms },
    { "cancel_while_paused_early", Interruption::PauseThenCancel, 4ms },
    { "cancel_while_paused_midway", Interruption::PauseThenCancel, 30ms },
    { "cancel_while_paused_late", Interruption::PauseThenCancel, 90ms },
};

struct Sources {
    // By file name; every name is used once in the whole tree.
    std::map<std::string, std::string> contents;
    std::vector<fs::path> roots;
};

struct CopyKind {
    char const* name;
    platform::DiskProbeResult disks { platform::DiskRefusal::NotLocal };
    bool verified { false };
    std::uint32_t speed_cap_mbps { 0 };
};

// Runs the copy of `sources` once per moment, interrupted from a thread of its own.
void copy_interrupted_at_every_moment(CopyKind const& kind, Sources const& sources, fs::path const& dir)
{
    for (auto const& moment : moments) {
        SCOPED_TRACE(std::string(kind.name) + ": " + moment.name);
        auto const destination = dir / (std::string("dst-") + moment.name);
        EngineHarness harness;
        harness.disks.answer = kind.disks;
        std::atomic<bool> started { false };
        harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name == "transfer-started")
                started = true;
        };
        // Declared after `harness` and `started`, so it is stopped and joined before they are
        // destroyed. The stop check in the wait loop matters when a run ends without
        // transfer-started: the join would otherwise never return.
        std::jthread const commands([&](std::stop_token stop) {
            while (!started.load() && !stop.stop_requested())
                std::this_thread::yield();
            std::this_thread::sleep_for(moment.after_start);
            if (moment.what == Interruption::Cancel) {
                harness.control.cancelled = true;
                return;
            }
            harness.control.paused = true;
            std::this_thread::sleep_for(15ms);
            // The cancel is set before the pause is lifted; the other way round, the copy could
            // resume and even finish in between.
            if (moment.what == Interruption::PauseThenCancel)
                harness.control.cancelled = true;
            harness.control.paused = false;
        });
        auto inputs = harness.inputs(sources.roots, destination);
        inputs.speed_cap_mbps = kind.speed_cap_mbps;
        if (kind.verified)
            inputs.verified_folder = dir / (std::string("journals-") + moment.name);
        auto const result = harness.run(inputs);
        // A pause alone must not change the outcome. A cancel may arrive after the last file, so
        // success is accepted there, but a failure has to be the cancellation and nothing else.
        if (moment.what == Interruption::PauseThenResume) {
            EXPECT_TRUE(result) << result.error();
        } else if (!result) {
            EXPECT_EQ(result.error(), "Transfer cancelled");
        }

        std::set<std::string> reported;
        for (auto const& outcome : harness.outcomes()) {
            if (outcome.at("status") == "copied") {
                // insert yields false for a name already in the set, so a file reported as copied
                // twice fails here. Bare file names are enough because they are unique across the
                // folders.
                EXPECT_TRUE(reported.insert(fs::path(outcome.at("name").get<std::string>()).filename()).second)
                    << outcome.dump();
            }
        }
        std::set<std::string> present;
        for (auto const& relative : testkit::tree_of(destination, testkit::TreeEntries::FilesOnly)) {
            auto const name = fs::path(relative).filename().string();
            // Stage names start with a dot, and the names made by write_sources do not.
            ASSERT_NE(name.front(), '.') << "a stage was left: " << relative;
            ASSERT_TRUE(sources.contents.contains(name)) << relative;
            EXPECT_EQ(testkit::read_file(destination / relative), sources.contents.at(name)) << relative;
            present.insert(name);
        }
        // Equality catches both errors: a file on disk that was not reported, and a report without
        // its file.
        EXPECT_EQ(present, reported);
        if (result) {
            EXPECT_EQ(present.size(), sources.contents.size());
        }
        // A run that completed may have sent no such event, and then nothing is compared.
        for (auto const& cancelled : harness.payloads("transfer-cancelled")) {
            EXPECT_EQ(cancelled.at("filesCompleted"), present.size());
        }
    }
}

// `count` files of `smallest` to `largest` bytes, spread over `folders` folders.
Sources write_sources(fs::path const& root, int folders, int count, std::size_t smallest, std::size_t largest)
{
    Sources sources;
    for (int folder = 0; folder < folders; ++folder)
        sources.roots.push_back(root / ("folder" + std::to_string(folder)));
    for (int i = 0; i < count; ++i) {
        auto const name = "file" + std::to_string(i) + ".bin";
        // Spreads the sizes over the range, both ends included, and gives the same ones on each
        // run. For 1 to 20,000 bytes, file 3 gets 1 + 23,757 % 20,000 = 3,758.
        auto const size = smallest + (static_cast<std::size_t>(i) * 7'919) % (largest - smallest + 1);
        std::string bytes(size, static_cast<char>('a' + i % 26));
        testkit::write_file(sources.roots[static_cast<std::size_t>(i % folders)] / name, bytes);
        sources.contents[name] = std::move(bytes);
    }
    return sources;
}

TEST(StopAnytime, small_plain_files_written_ahead_by_the_lanes)
{
    testkit::TempDir dir;
    copy_interrupted_at_every_moment(
        { .name = "small plain files" }, write_sources(dir / "src", 3, 240, 1, 20'000), dir.path());
}

TEST(StopAnytime, verified_files_waiting_for_their_proofs_and_stages_made_ahead)
{
    testkit::TempDir dir;
    copy_interrupted_at_every_moment(
        { .name = "verified files", .verified = true }, write_sources(dir / "src", 2, 90, 1, 300'000), dir.path());
}

TEST(StopAnytime, large_files_in_chunks_and_in_bulk_passes_and_under_a_speed_cap)
{
    testkit::TempDir dir;
    // Written once and read by all three copies. Each copy has its own parent folder, since the
    // destination names depend only on the moment and would otherwise collide.
    auto const sources = write_sources(dir / "src", 1, 3, 6 * 1024 * 1024, 9 * 1024 * 1024);
    copy_interrupted_at_every_moment({ .name = "chunked" }, sources, dir / "chunked");
    copy_interrupted_at_every_moment(
        { .name = "bulk", .disks = platform::VolumeDisk { 1, platform::SeekPenalty::Spinning } }, sources,
        dir / "bulk");
    copy_interrupted_at_every_moment({ .name = "capped", .speed_cap_mbps = 200 }, sources, dir / "capped");
}

} // namespace
} // namespace fenk::copy
