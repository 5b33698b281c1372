// The speed cap, pauses and conflict waits through the real engine, on a simulated
// clock that moves only when the pacer sleeps (or the test moves it), so that the
// figures the copy reports can be held to exact bounds: the cap is kept and reached
// for one large file, many small ones, a mix, Verified Delivery, Privacy Guard photos,
// links and a sparse file (whose hole is paced as its zeros would be); pauses and
// conflict waits add nothing to the active time; nothing is written while the copy
// is paused; a cancel ends the copy without another wait.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "copy/engine_harness.h"
#include "copy_test_support.h"
#include "privacy/photo_bytes.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::EngineHarness;
using test::RecordedEvent;
using test::SimulatedClock;

double const mib = 1'048'576.0;

struct Bucket {
    double rate { 0 };
    double burst { 0 };
};

Bucket bucket_of(std::uint32_t cap)
{
    SimulatedClock clock;
    TransferPacer const pacer(clock, clock.now(), cap);
    return { pacer.rate(), static_cast<double>(pacer.burst()) };
}

// Every byte below `folder`, stages included.
std::uint64_t bytes_below(fs::path const& folder)
{
    std::uint64_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error))
            total += it->file_size(error);
    return total;
}

struct Kind {
    char const* name;
    std::uint32_t cap;
    bool verified { false };
    bool privacy_guard { false };
    bool links { false };
    // Writes the sources into the folder given.
    std::function<void(fs::path const&)> make;
};

void write_files(fs::path const& folder, int count, std::size_t largest, unsigned seed)
{
    for (int i = 0; i < count; ++i) {
        auto const size = 1 + (static_cast<std::size_t>(i) * 7'919) % largest;
        testkit::write_file(folder / ("f" + std::to_string(i) + ".bin"), test::patterned(size, seed + i));
    }
}

// Photos with their location, larger than one write step, among other files.
void write_photos(fs::path const& folder)
{
    using namespace privacy::testing;
    for (int i = 0; i < 3; ++i) {
        std::string comments;
        for (int j = 0; j < 5; ++j)
            comments += segment(0xFE, std::string(60'000, static_cast<char>('a' + i + j)));
        testkit::write_file(folder / ("photo" + std::to_string(i) + ".jpg"),
            photo_with(comments + xmp_segment(gps_xmp_packet) + comments));
    }
    write_files(folder / "notes", 10, 40'000, 90);
}

// A disk image with a long hole between two pieces of data (all data where the file
// system keeps no holes): its hole moves no bytes, yet counts as copied.
void write_sparse_image(fs::path const& folder)
{
    auto const image = folder / "disk.img";
    testkit::write_file(image, test::patterned(64 << 10, 9));
    fs::resize_file(image, 5 << 20);
    std::ofstream(image, std::ios::binary | std::ios::app) << test::patterned(64 << 10, 10);
}

std::vector<Kind> const kinds {
    { .name = "one_large_file",
        .cap = 2,
        .make = [](fs::path const& folder) { testkit::write_file(folder / "big.bin", test::patterned(6 << 20, 1)); } },
    { .name = "many_small_files",
        .cap = 1,
        .make = [](fs::path const& folder) { write_files(folder, 120, 20'000, 2); } },
    { .name = "a_mix",
        .cap = 3,
        .make =
            [](fs::path const& folder) {
                write_files(folder, 60, 30'000, 3);
                testkit::write_file(folder / "large/one.bin", test::patterned(4 << 20, 4));
                testkit::write_file(folder / "large/two.bin", test::patterned(3 << 20, 5));
            } },
    { .name = "verified_delivery",
        .cap = 2,
        .verified = true,
        .make =
            [](fs::path const& folder) {
                write_files(folder, 40, 30'000, 6);
                testkit::write_file(folder / "large.bin", test::patterned(3 << 20, 7));
            } },
    { .name = "privacy_guard", .cap = 1, .privacy_guard = true, .make = write_photos },
    { .name = "a_sparse_file", .cap = 2, .make = write_sparse_image },
    { .name = "a_sparse_file_verified", .cap = 2, .verified = true, .make = write_sparse_image },
    { .name = "links",
        .cap = 1,
        .links = true,
        .make = [](fs::path const& folder) { write_files(folder, 20, 300'000, 8); } },
};

// One capped copy of a kind's sources on a simulated clock.
struct CappedCopy {
    testkit::TempDir dir;
    SimulatedClock clock;
    EngineHarness harness;
    Kind const& kind;

    explicit CappedCopy(Kind const& copied)
        : kind(copied)
    {
        kind.make(dir / "src");
        harness.pacer_clock = &clock;
    }

    fs::path destination() const { return dir / "dst"; }

    std::expected<void, std::string> run()
    {
        auto inputs = harness.inputs({ dir / "src" }, destination());
        inputs.speed_cap_mbps = kind.cap;
        inputs.privacy_guard = kind.privacy_guard;
        inputs.symlink_mode = kind.links;
        if (kind.verified)
            inputs.verified_folder = dir / "journals";
        return harness.run(inputs);
    }

    // The figures the copy reported against its cap: never more than the full bucket
    // and the rate over the active time; at the end, the active time is what the cap
    // needs for the bytes past the bucket, give or take `slack` seconds.
    void expect_cap_kept_and_reached(double slack) const
    {
        auto const [rate, burst] = bucket_of(kind.cap);
        double last_active = 0;
        for (auto const& progress : harness.payloads("transfer-progress")) {
            double const active = progress.at("activeElapsedSecs").get<double>();
            auto const copied = progress.at("bytesCopied").get<double>();
            EXPECT_GE(active, last_active) << progress.dump();
            EXPECT_LE(copied, burst + rate * (active + 0.005) + 1) << progress.dump();
            last_active = active;
        }
        auto const completes = harness.payloads("transfer-complete");
        ASSERT_EQ(completes.size(), 1u);
        auto const& complete = completes[0];
        auto const written = complete.at("totalBytes").get<double>();
        double const elapsed = complete.at("elapsedSecs").get<double>();
        EXPECT_GE(elapsed, last_active);
        EXPECT_NEAR(elapsed, std::max(0.0, written - burst) / rate, 0.006 + slack) << complete.dump();
        double const average = elapsed > 0 ? written / mib / elapsed : 0.0;
        EXPECT_NEAR(complete.at("avgSpeedMbps").get<double>(), average, 0.05 + average * 0.01) << complete.dump();
        if (kind.links) {
            EXPECT_EQ(written, 0);
        }
    }

    // Each copied file holds its source's bytes (a photo's are cleaned, a link's are
    // the source's own).
    void expect_copied_whole() const
    {
        if (kind.privacy_guard || kind.links)
            return;
        auto const source_files = testkit::tree_of(dir / "src", testkit::TreeEntries::FilesOnly);
        EXPECT_EQ(testkit::tree_of(destination() / "src", testkit::TreeEntries::FilesOnly), source_files);
        for (auto const& relative : source_files)
            EXPECT_EQ(testkit::read_file(destination() / "src" / relative), testkit::read_file(dir / "src" / relative))
                << relative;
    }
};

TEST(SpeedCap, is_kept_and_reached_for_each_kind_of_copy)
{
    for (auto const& kind : kinds) {
        SCOPED_TRACE(kind.name);
        CappedCopy copy(kind);
        auto const result = copy.run();
        ASSERT_TRUE(result) << result.error();
        copy.expect_cap_kept_and_reached(0);
        copy.expect_copied_whole();
    }
}

// Pauses, each held for ten seconds of the clock: at every third progress event (inside
// the bytes of a file) and as every other file's outcome is sent (between files).
TEST(SpeedCap, pauses_mid_file_and_between_files_stop_the_bytes_and_add_no_active_time)
{
    for (auto const& kind : kinds) {
        SCOPED_TRACE(kind.name);
        CappedCopy copy(kind);
        auto& control = copy.harness.control;
        // Each outcome is sent as its file is settled.
        copy.harness.batch_clock = [at = std::chrono::steady_clock::now()]() mutable { return at += 1h; };
        int progress_seen = 0;
        int outcomes_seen = 0;
        int pauses = 0;
        std::optional<std::chrono::nanoseconds> paused_since;
        std::optional<std::uint64_t> bytes_when_held;
        std::size_t events_when_held = 0;
        copy.harness.on_event = [&](RecordedEvent const& event) {
            bool const mid_file = event.name == "transfer-progress" && ++progress_seen % 3 == 0;
            bool const between_files = event.name == "transfer-file-outcomes" && ++outcomes_seen % 2 == 0;
            if ((mid_file || between_files) && !control.paused.load()) {
                control.paused = true;
                paused_since = copy.clock.now();
                ++pauses;
            }
        };
        copy.clock.on_sleep = [&](std::chrono::nanoseconds now) {
            if (!control.paused.load())
                return;
            // The copy holds: nothing more is written, nothing is sent.
            if (!bytes_when_held) {
                bytes_when_held = bytes_below(copy.destination());
                events_when_held = copy.harness.events.size();
            }
            if (now - *paused_since < 10s)
                return;
            EXPECT_EQ(bytes_below(copy.destination()), *bytes_when_held);
            EXPECT_EQ(copy.harness.events.size(), events_when_held);
            bytes_when_held.reset();
            control.paused = false;
        };
        auto const result = copy.run();
        ASSERT_TRUE(result) << result.error();
        EXPECT_GE(pauses, 2);
        // A pause noticed inside the cap's wait drops that wait's last sleep.
        copy.expect_cap_kept_and_reached(0.02 * pauses);
        copy.expect_copied_whole();
    }
}

// Under the smallest cap, a copy of two files whose second is already at the
// destination: the question answered after 30 seconds of the clock, a pause during it,
// and cancels during a pause and inside the second file's bytes.
TEST(SpeedCap, conflict_waits_pauses_and_cancels_under_the_smallest_cap)
{
    struct Row {
        char const* name;
        bool pause_at_conflict;
        bool pause_mid_file;
        bool cancel;
    };
    Row const rows[] = {
        { "conflict_answered_after_30_s", false, false, false },
        { "paused_during_the_conflict_question", true, false, false },
        { "cancelled_while_paused_at_the_conflict", true, false, true },
        { "cancelled_mid_file", false, false, true },
        { "paused_then_cancelled_mid_file", false, true, true },
    };
    std::string const first = test::patterned(1 << 20, 11);
    std::string const second = test::patterned(2 << 20, 12);
    auto const [rate, burst] = bucket_of(1);
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        testkit::write_file(dir / "src/a.bin", first);
        testkit::write_file(dir / "src/b.bin", second);
        testkit::write_file(dir / "dst/b.bin", "old");
        SimulatedClock clock;
        EngineHarness harness;
        harness.pacer_clock = &clock;
        auto& control = harness.control;
        std::optional<std::chrono::nanoseconds> paused_since;
        std::optional<std::chrono::nanoseconds> cancelled_at;
        std::optional<std::chrono::nanoseconds> ended_at;
        auto const hold = [&] {
            control.paused = true;
            paused_since = clock.now();
        };
        harness.on_event = [&](RecordedEvent const& event) {
            if (event.name == "transfer-conflict") {
                clock.advance(30s);
                if (row.pause_at_conflict)
                    hold();
                harness.answer(event.payload, "overwrite");
            }
            bool const inside_second = event.name == "transfer-progress" && event.payload.at("fileIndex") == 1
                && event.payload.at("bytesCopied").get<double>() > first.size() + second.size() / 2.0;
            if (inside_second && !paused_since && !cancelled_at) {
                if (row.pause_mid_file) {
                    hold();
                } else if (row.cancel) {
                    control.cancelled = true;
                    cancelled_at = clock.now();
                }
            }
            if (event.name == "transfer-cancelled")
                ended_at = clock.now();
        };
        clock.on_sleep = [&](std::chrono::nanoseconds now) {
            if (!control.paused.load() || now - *paused_since < (row.cancel ? 5s : 10s))
                return;
            if (row.cancel) {
                if (!cancelled_at) {
                    control.cancelled = true; // the pause stays on
                    cancelled_at = now;
                }
            } else {
                control.paused = false;
            }
        };
        auto inputs = harness.inputs({ dir / "src/a.bin", dir / "src/b.bin" }, dir / "dst");
        inputs.speed_cap_mbps = 1;
        auto const result = harness.run(inputs);

        EXPECT_EQ(testkit::read_file(dir / "dst/a.bin"), first);
        if (!row.cancel) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(testkit::read_file(dir / "dst/b.bin"), second);
            auto const complete = harness.payloads("transfer-complete").at(0);
            double const written = first.size() + second.size();
            EXPECT_NEAR(complete.at("elapsedSecs").get<double>(), (written - burst) / rate, 0.026) << complete.dump();
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Transfer cancelled");
        EXPECT_EQ(testkit::read_file(dir / "dst/b.bin"), "old");
        EXPECT_EQ(testkit::tree_of(dir / "dst", testkit::TreeEntries::FilesOnly),
            (std::vector<std::string> { "a.bin", "b.bin" }));
        auto const cancelled = harness.payloads("transfer-cancelled").at(0);
        EXPECT_EQ(cancelled.at("filesCompleted"), 1);
        EXPECT_EQ(cancelled.at("partialFileCleaned"), row.pause_at_conflict ? Json(nullptr) : Json("b.bin"));
        // No wait of the cap's, and no more than one pause step, after the cancel.
        ASSERT_TRUE(cancelled_at && ended_at);
        EXPECT_LE(*ended_at - *cancelled_at, 20ms);
    }
}

} // namespace
} // namespace fenk::copy
