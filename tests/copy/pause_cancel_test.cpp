// Pause and cancel at each place the copy honours them: the head of a file, the
// conflict question, inside a file's bytes (chunked and bulk), and after the last
// file. A cancelled copy never leaves a partial file, under its name or a stage's.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "copy/engine_harness.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using testkit::read_file;
using testkit::write_file;

std::vector<std::string> files_below(fs::path const& folder)
{
    return testkit::tree_of(folder, testkit::TreeEntries::FilesOnly);
}

std::string const nine_mib(9 * 1024 * 1024, 'n');

struct CancelCase {
    char const* name;
    // The event at which the test cancels, and what the disks answer.
    char const* at;
    platform::DiskProbeResult disks;
    std::uint64_t files_completed;
    std::optional<std::string> partial;
    // The answer given to the conflict just before the cancel, if any.
    char const* answer_with_cancel = nullptr;
    // Files the engine reports skipped: never the one whose answer the cancel overtook.
    std::size_t skipped_outcomes = 0;
};

TEST(Cancel, at_each_phase_ends_the_copy_as_cancelled_and_leaves_no_partial_file)
{
    platform::DiskProbeResult const not_local = platform::DiskRefusal::NotLocal;
    platform::DiskProbeResult const one_hdd = platform::VolumeDisk { 1, platform::SeekPenalty::Spinning };
    CancelCase const cases[] = {
        { "head_of_the_first_file", "transfer-started", not_local, 0, std::nullopt },
        { "inside_chunked_bytes", "transfer-copy-strategy", not_local, 1, "b.bin" },
        { "inside_a_bulk_copy", "transfer-copy-strategy", one_hdd, 1, "b.bin" },
        { "while_asked_about_a_conflict", "transfer-conflict", not_local, 2, std::nullopt },
        { "as_a_conflict_is_answered_skip", "transfer-conflict", not_local, 2, std::nullopt, "skip" },
        { "after_the_last_file", "transfer-progress", not_local, 3, std::nullopt, nullptr, 1 },
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        write_file(dir / "src/a.txt", "a");
        write_file(dir / "src/b.bin", nine_mib);
        write_file(dir / "src/c.txt", "new");
        write_file(dir / "dst/src/c.txt", "old");
        EngineHarness harness;
        harness.disks.answer = row.disks;
        harness.on_event = [&](test::RecordedEvent const& event) {
            if (event.name == "transfer-conflict" && std::string(row.at) != "transfer-conflict")
                harness.answer(event.payload, "skip");
            if (event.name == "transfer-conflict" && row.answer_with_cancel)
                harness.answer(event.payload, row.answer_with_cancel);
            // The forced progress after the skipped last file is the last event before
            // the loop's end.
            bool const last_file_settled = event.name == "transfer-progress" && event.payload.at("fileIndex") == 2
                && event.payload.at("percent") == 100.0;
            if (event.name == row.at && (std::string(row.at) != "transfer-progress" || last_file_settled))
                harness.control.cancelled = true;
        };
        // The plan follows the listing order; the test names files by what they hold.
        auto const result
            = harness.run(harness.inputs({ dir / "src/a.txt", dir / "src/b.bin", dir / "src/c.txt" }, dir / "dst/src"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Transfer cancelled");
        auto const cancelled = harness.payloads("transfer-cancelled");
        ASSERT_EQ(cancelled.size(), 1u);
        EXPECT_EQ(harness.names().back(), "transfer-cancelled");
        EXPECT_EQ(cancelled[0].at("filesCompleted"), row.files_completed);
        EXPECT_EQ(cancelled[0].at("totalFiles"), 3);
        EXPECT_EQ(cancelled[0].at("partialFileCleaned"), row.partial ? Json(*row.partial) : Json(nullptr));
        EXPECT_EQ(read_file(dir / "dst/src/c.txt"), "old");
        auto const outcomes = harness.outcomes();
        auto const skipped
            = std::ranges::count_if(outcomes, [](Json const& outcome) { return outcome.at("status") == "skipped"; });
        EXPECT_EQ(static_cast<std::size_t>(skipped), row.skipped_outcomes);
        // Nothing but whole files: no stage, no partial b.bin.
        for (auto const& name : files_below(dir / "dst/src")) {
            EXPECT_NE(name.front(), '.') << name;
            if (name == "b.bin") {
                EXPECT_EQ(read_file(dir / "dst/src/b.bin"), nine_mib);
            }
        }
    }
}

TEST(Pause, a_pause_inside_a_file_sends_the_finished_files_outcomes_at_once)
{
    testkit::TempDir dir;
    for (int i = 0; i < 5; ++i)
        write_file(dir / "src" / ("small" + std::to_string(i)), "s");
    write_file(dir / "big/b.bin", std::string(2 * 1024 * 1024, 'b'));
    EngineHarness harness;
    // The batch's clock stands still, so its outcomes are sent only when something
    // other than progress is: the pause must send them itself.
    auto const frozen = std::chrono::steady_clock::now();
    harness.batch_clock = [frozen] { return frozen; };
    std::atomic<std::size_t> outcomes_sent { 0 };
    bool paused_once = false;
    harness.on_event = [&](test::RecordedEvent const& event) {
        if (event.name == "transfer-file-outcomes")
            outcomes_sent += event.payload.at("outcomes").size();
        // Progress inside b.bin, which the cap slows down to half a second. Once only:
        // on a slow machine b.bin still reports progress after the resume.
        if (event.name == "transfer-progress" && event.payload.at("fileIndex") == 5
            && event.payload.at("percent").get<double>() < 100 && !std::exchange(paused_once, true))
            harness.control.paused = true;
    };
    std::atomic<std::size_t> outcomes_while_paused { 0 };
    std::jthread const resumer([&](std::stop_token stop) {
        while (!harness.control.paused.load() && !stop.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        outcomes_while_paused = outcomes_sent.load();
        harness.control.paused = false;
    });
    auto inputs = harness.inputs({ dir / "src", dir / "big/b.bin" }, dir / "dst");
    inputs.speed_cap_mbps = 4;
    auto const result = harness.run(inputs);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(outcomes_while_paused.load(), 5u);
    EXPECT_EQ(read_file(dir / "dst/b.bin"), std::string(2 * 1024 * 1024, 'b'));
}

TEST(Pause, a_cancel_while_paused_ends_the_copy_without_waiting_for_resume)
{
    testkit::TempDir dir;
    write_file(dir / "src/a.txt", "a");
    EngineHarness harness;
    harness.on_event = [&](test::RecordedEvent const& event) {
        if (event.name == "transfer-started")
            harness.control.paused = true;
    };
    std::jthread const canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        harness.control.cancelled = true;
    });
    auto const result = harness.run(harness.inputs({ dir / "src/a.txt" }, dir / "dst"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Transfer cancelled");
    EXPECT_TRUE(files_below(dir / "dst").empty());
}

} // namespace
} // namespace fenk::copy
