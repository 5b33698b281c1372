// How each file's bytes are written: direct or staged by size, the copy strategy of
// large files, a source that changes while it is copied, a disk that fills up, the
// speed cap and the downloaded-from-the-internet mark.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "copy/engine_harness.h"
#include "testkit/scratch_mount.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using testkit::read_file;
using testkit::write_file;

// A folder that was never made reads as an empty one, so a test can compare against an empty list
// whether the copier made the destination or stopped before that.
std::vector<std::string> names_in(fs::path const& folder)
{
    return fs::exists(folder) ? testkit::names_in(folder) : std::vector<std::string> {};
}

// Append mode keeps the bytes already in the file and grows it by exactly the size of the
// argument. The stream closes on return, so the new length is on the file before the copier looks
// at it again.
void append(fs::path const& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << bytes;
}

// The sizes sit on a limit or one byte past it: 1,048,576 bytes is the last "cached" size, and
// 8,388,608 the last without a strategy event. Moving a limit by one byte, or turning an inclusive
// comparison into an exclusive one, fails a row.
TEST(FileOutput, size_decides_between_direct_output_a_stage_and_a_strategy_of_its_own)
{
    struct Row {
        std::size_t size;
        char const* write;
        bool strategy_event;
    };
    Row const rows[] = {
        { 1'048'576, "cached", false },
        { 1'048'577, "flushed", false },
        { 8'388'608, "flushed", false },
        { 8'388'609, "flushed", true },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.size);
        // A new folder and harness for each row keep the last row's target from raising a conflict
        // and its events from being counted again.
        testkit::TempDir dir;
        std::string const bytes(row.size, 'x');
        write_file(dir / "f.bin", bytes);
        EngineHarness harness;
        auto const result = harness.run(harness.inputs({ dir / "f.bin" }, dir / "dst"));
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(read_file(dir / "dst/f.bin"), bytes);
        EXPECT_EQ(harness.outcomes().at(0).at("write"), row.write);
        auto const strategies = harness.payloads("transfer-copy-strategy");
        // This has to be an ASSERT, because the block below indexes the first strategy.
        ASSERT_EQ(strategies.size(), row.strategy_event ? 1u : 0u);
        if (row.strategy_event) {
            // The whole payload is compared as text, so a field that is added, dropped or changes
            // type fails here. The disk answer is left at the harness's default, which leads to
            // the "not a local volume" reason.
            EXPECT_EQ(json_compact(strategies[0]),
                R"({"alignmentBytes":null,"bufferBytes":8388608,"fileIndex":0,"name":"f.bin",)"
                R"("reason":"the destination is not a local volume","sourceFlags":"FILE_FLAG_SEQUENTIAL_SCAN",)"
                R"("stageFlags":"none","strategy":"native-chunks"})");
        }
    }
}

// The bulk strategy needs two things at once: a disk reported as spinning and enough free memory.
// The first three rows have 4 GiB free but fail on the disk, the fourth has the right disk but
// only 100 MiB, and the last has both.
TEST(FileOutput, the_strategy_follows_the_disks_and_the_free_memory)
{
    using platform::SeekPenalty;
    using platform::VolumeDisk;
    struct Row {
        char const* name;
        platform::DiskProbeResult disks;
        std::uint64_t memory;
        char const* strategy;
        char const* reason;
        std::uint64_t buffer;
        unsigned memory_queries; // a buffer once made serves the next file; none made, the next asks again
    };
    Row const rows[] = {
        { "solid_state", VolumeDisk { 3, SeekPenalty::None }, 1ull << 32, "native-chunks",
            "one disk, but not a spinning hard disk", 8'388'608, 0 },
        { "unknown_disk", VolumeDisk { 3, SeekPenalty::Unknown }, 1ull << 32, "native-chunks",
            "one disk, but it does not report whether it is a hard disk", 8'388'608, 0 },
        { "spanned_volume", platform::DiskRefusal::SpansDisks, 1ull << 32, "native-chunks",
            "the volume spans several disks", 8'388'608, 0 },
        { "low_memory", VolumeDisk { 3, SeekPenalty::Spinning }, 100ull << 20, "native-chunks",
            "one hard disk, but too little free memory for a bulk buffer", 8'388'608, 2 },
        { "one_hard_disk", VolumeDisk { 3, SeekPenalty::Spinning }, 300ull << 20, "same-hdd-bulk-unbuffered",
            "source and destination are on one hard disk", 33'554'432, 1 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        // Both sizes are above 8,388,608 bytes, so each file gets a strategy event, and neither is
        // a multiple of 512, so an unbuffered copy has an uneven tail to deal with. Different
        // letters would show bytes of the first file left over in a reused buffer.
        std::string const first(10'000'001, 'a');
        std::string const second(9'000'000, 'b');
        write_file(dir / "src/1.bin", first);
        write_file(dir / "src/2.bin", second);
        EngineHarness harness;
        // Disk answer and free memory must be set before the run, which consults them while it
        // picks the strategy.
        harness.disks.answer = row.disks;
        harness.disks.memory = row.memory;
        auto const result = harness.run(harness.inputs({ dir / "src/1.bin", dir / "src/2.bin" }, dir / "dst"));
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(read_file(dir / "dst/1.bin"), first);
        EXPECT_EQ(read_file(dir / "dst/2.bin"), second);
        // Listing the exact names also catches a stage file left beside the finished copies.
        EXPECT_EQ(names_in(dir / "dst"), (std::vector<std::string> { "1.bin", "2.bin" }));

        auto const strategies = harness.payloads("transfer-copy-strategy");
        ASSERT_EQ(strategies.size(), 2u);
        for (auto const& strategy : strategies) {
            EXPECT_EQ(strategy.at("strategy"), row.strategy);
            EXPECT_EQ(strategy.at("reason"), row.reason);
            EXPECT_EQ(strategy.at("bufferBytes"), row.buffer);
            if (std::string(row.strategy) == "same-hdd-bulk-unbuffered") {
                EXPECT_EQ(strategy.at("stageFlags"), "FILE_FLAG_NO_BUFFERING");
                // Read only for the bulk strategy: a native-chunks payload can carry null here,
                // and converting null to a number throws.
                auto const alignment = strategy.at("alignmentBytes").get<std::uint32_t>();
                // Subtracting one flips the lowest set bit and those below it, so the result is
                // zero for a power of two: 4096 & 4095 is 0, while 1536 & 1535 is 1024.
                EXPECT_EQ(alignment & (alignment - 1), 0u);
            }
        }
        EXPECT_EQ(harness.disks.probes, 1u); // one volume, probed once
        // Memory is asked about only once the disk qualifies, hence 0 in the first three rows.
        // With 100 MiB no buffer comes about, so both files ask, giving 2; with 300 MiB the first
        // file's buffer serves the second, giving 1.
        EXPECT_EQ(harness.disks.memory_queries, row.memory_queries);
    }
}

// The argument is the free memory, and the buffer grows in steps: nothing at 100 MiB, 16 MiB at
// 200, 32 MiB at 300 and 64 MiB at 1 GiB. The 300 MiB step is the one the strategy test sees as
// 33,554,432 bytes.
TEST(BulkStrategy, buffer_sizes_grow_with_free_memory_and_unusable_sectors_are_named)
{
    EXPECT_FALSE(alloc_bulk_buffer(100ull << 20));
    EXPECT_EQ(alloc_bulk_buffer(200ull << 20)->size(), 16u << 20);
    EXPECT_EQ(alloc_bulk_buffer(300ull << 20)->size(), 32u << 20);
    EXPECT_EQ(alloc_bulk_buffer(1ull << 30)->size(), 64u << 20);
    // Unbuffered transfers need memory aligned to the sector. An address on a 64 KiB boundary
    // suits each power-of-two sector size up to 65,536.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(alloc_bulk_buffer(1ull << 30)->bytes().data()) % 65'536, 0u);

    // An empty result means the sector can be used, so the good case is the EXPECT_FALSE.
    EXPECT_FALSE(unusable_sector_reason(4096));
    EXPECT_EQ(
        unusable_sector_reason(131'072), "the disk reports a 131072-byte sector, which unbuffered copying cannot use");
    // Zero and 1536 are not powers of two; 1536 is three times 512, so being a multiple of 512 is
    // not enough.
    EXPECT_TRUE(unusable_sector_reason(0));
    EXPECT_TRUE(unusable_sector_reason(1536));
}

// Walks the bulk path by hand, without the engine: open the source, create a stage, reopen it
// unbuffered, copy, commit. The steady pass must come first, because the growing pass appends to
// the source file that both share.
TEST(BulkStrategy, an_unbuffered_copy_extends_its_last_piece_and_cuts_the_file_back_and_sees_a_growing_source)
{
    testkit::TempDir dir;
    std::string const bytes(10'000'001, 'u');
    write_file(dir / "src.bin", bytes);
    for (bool const grow : { false, true }) {
        SCOPED_TRACE(grow ? "growing" : "steady");
        auto source = platform::open_source_file(dir / "src.bin", platform::ReadPattern::Sequential).value();
        auto stage = create_stage(dir / "out.bin", Replace::No, StageKind::Plain).value();
        auto unbuffered = reopen_stage_unbuffered(stage);
        // Where the stage cannot be reopened unbuffered there is nothing to test, so the case is
        // skipped and the reason shown.
        if (!unbuffered)
            GTEST_SKIP() << unbuffered.error();
        auto buffer = alloc_bulk_buffer(200ull << 20).value();
        std::uint64_t counted = 0;
        BulkCopyContext const context {
            .wait_while_paused = [] { return true; },
            .add_copied_bytes =
                [&](std::uint64_t n) {
                    counted += n;
                    // Fires only if the running total lands exactly on 8 MiB, so it relies on
                    // progress being reported in pieces that reach that figure, although the 16
                    // MiB buffer could hold the whole file. With other piece sizes nothing is
                    // appended and the growing pass fails.
                    if (grow && counted == 8'388'608)
                        append(dir / "src.bin", "more");
                },
        };
        auto const copied = copy_bulk_unbuffered(source, *unbuffered, buffer, context);
        if (grow) {
            ASSERT_FALSE(copied);
            EXPECT_EQ(copied.error().message(), "the source changed size while it was being copied");
            continue;
        }
        ASSERT_TRUE(copied) << copied.error().message();
        EXPECT_TRUE(copied->completed);
        // Both totals must be the true 10,000,001 bytes: the padding that rounds the last write up
        // to a full sector counts neither as copied nor as progress.
        EXPECT_EQ(copied->bytes, bytes.size());
        EXPECT_EQ(counted, bytes.size());
        EngineProfile profile;
        // The commit has to come before the read, since it is what puts the staged bytes under the
        // name out.bin.
        ASSERT_TRUE(commit_stage(std::move(stage), profile));
        EXPECT_EQ(read_file(dir / "out.bin"), bytes);
    }
}

// At 9,000,000 bytes the source is large enough for a strategy event, which serves as the moment
// to change it: planning is done, the bytes are not yet copied. The messages show this, as "grown"
// adds 5 bytes and the copier reports 9,000,005 written.
TEST(FileOutput, a_source_that_changes_while_it_is_copied_is_refused_and_nothing_is_kept)
{
    std::string const original(9'000'000, 'o');
    struct Row {
        char const* name;
        bool replacing;
        bool grow; // else shrink
        std::string message;
    };
    Row const rows[] = {
        { "new_target_grows", false, true,
            "Could not save the copy: the source changed while it was copied (planned 9000000 bytes, 9000005 bytes "
            "written, source now 9000005 bytes); the partial copy was removed" },
        { "new_target_shrinks", false, false,
            "Could not save the copy: the source changed while it was copied (planned 9000000 bytes, 1000 bytes "
            "written, source now 1000 bytes); the partial copy was removed" },
        { "replacing_grows", true, true,
            "The source file changed while it was being copied, so nothing was replaced. Copy it again once it has "
            "stopped changing." },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        write_file(dir / "src/f.bin", original);
        if (row.replacing)
            write_file(dir / "dst/f.bin", "old");
        EngineHarness harness;
        harness.on_event = [&](test::RecordedEvent const& event) {
            // Only the replacing row has a file at the target. Its conflict must be answered with
            // overwrite, or the run would not get as far as the strategy event.
            if (event.name == "transfer-conflict")
                harness.answer(event.payload, "overwrite");
            if (event.name != "transfer-copy-strategy")
                return;
            if (row.grow)
                append(dir / "src/f.bin", "grown");
            else
                fs::resize_file(dir / "src/f.bin", 1000);
        };
        auto const result = harness.run(harness.inputs({ dir / "src/f.bin" }, dir / "dst"));
        ASSERT_FALSE(result);
        auto const errors = harness.payloads("transfer-error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].at("error"), row.message);
        // A new target leaves nothing behind, while a replaced one keeps just its old file with no
        // stage next to it.
        EXPECT_EQ(
            names_in(dir / "dst"), row.replacing ? std::vector<std::string> { "f.bin" } : std::vector<std::string> {});
        if (row.replacing) {
            EXPECT_EQ(read_file(dir / "dst/f.bin"), "old");
            // The run's own error puts the file name in front of the message, whereas the event
            // carries the message alone.
            EXPECT_EQ(result.error(), "f.bin: " + row.message);
        }
    }
}

// A real 2 MiB file system produces the error, so the copier's clean-up runs against a disk that
// is actually full.
TEST(FileOutput, a_disk_that_fills_up_stops_the_copy_at_that_file_and_keeps_the_files_before_it)
{
    testkit::TempDir dir;
    std::string reason;
    auto const mount = testkit::ScratchMount::make(dir.path(), "small-disk", "tmpfs", "size=2m", reason);
    if (!mount)
        GTEST_SKIP() << reason;
    // The mount holds 2,097,152 bytes. In the first pass a.txt and the filler take 1,500,000,
    // leaving under 600,000 for a 900,000-byte file that is small enough for direct output. In the
    // second pass 3,000,000 bytes exceed the whole mount and go through a stage.
    for (std::size_t const size : { std::size_t { 900'000 }, std::size_t { 3'000'000 } }) {
        SCOPED_TRACE(size);
        // Removes the last pass's a.txt, which would otherwise raise a conflict and take up space.
        fs::remove_all(mount->path() / "dst");
        write_file(dir / "src/a.txt", std::string(500'000, 'a'));
        write_file(dir / "src/big.bin", std::string(size, 'b'));
        write_file(dir / "src/c.txt", "c");
        // The first large copy leaves less room than the second file needs.
        write_file(mount->path() / "filler", std::string(size == 900'000 ? 1'000'000 : 0, 'f'));
        EngineHarness harness;
        auto const result = harness.run(
            harness.inputs({ dir / "src/a.txt", dir / "src/big.bin", dir / "src/c.txt" }, mount->path() / "dst"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "No space left on device (os error 112)");
        auto const errors = harness.payloads("transfer-error");
        ASSERT_EQ(errors.size(), 1u);
        // The event adds "Copy error: " in front, while the run's result holds the bare system
        // message.
        EXPECT_EQ(errors[0].at("error"), "Copy error: No space left on device (os error 112)");
        EXPECT_EQ(errors[0].at("file"), "big.bin");
        // The partial big.bin is gone, and c.txt is missing too although it needs a single byte:
        // the run ends at the failing file instead of moving on to the next.
        EXPECT_EQ(names_in(mount->path() / "dst"), (std::vector<std::string> { "a.txt" }));
        EXPECT_EQ(read_file(mount->path() / "dst/a.txt"), std::string(500'000, 'a'));
        fs::remove(mount->path() / "filler");
    }
}

TEST(FileOutput, the_speed_cap_holds_and_sends_every_file_through_a_stage)
{
    testkit::TempDir dir;
    std::string const bytes(20 * 1024 * 1024, 'c');
    write_file(dir / "src/big.bin", bytes);
    write_file(dir / "src/tiny.txt", "t");
    EngineHarness harness;
    auto inputs = harness.inputs({ dir / "src/big.bin", dir / "src/tiny.txt" }, dir / "dst");
    inputs.speed_cap_mbps = 8; // a burst of 0.8 MiB, then 8 MiB a second
    // A steady clock, so that an adjustment of the system time cannot distort the measured span.
    auto const began = std::chrono::steady_clock::now();
    auto const result = harness.run(inputs);
    auto const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_file(dir / "dst/big.bin"), bytes);
    // 20 MiB less the 0.8 MiB burst leaves 19.2 MiB, which takes 2.4 seconds at 8 MiB a second;
    // 2.2 leaves some slack. The burst also lifts the average to about 8.3, hence the limit of 8.5
    // below.
    EXPECT_GE(seconds, 2.2);
    EXPECT_LE(harness.payloads("transfer-complete").at(0).at("avgSpeedMbps").get<double>(), 8.5);
    // The one-byte tiny.txt would be "cached" without a cap, as its size is far below 1 MiB.
    for (auto const& outcome : harness.outcomes())
        EXPECT_EQ(outcome.at("write"), "flushed");
    // At 20 MiB big.bin is well past the size that otherwise brings a strategy event, so a capped
    // run does not go through that choice.
    EXPECT_TRUE(harness.payloads("transfer-copy-strategy").empty());
}

TEST(FileOutput, the_download_mark_goes_along_or_the_file_is_not_copied)
{
    testkit::TempDir dir;
    write_file(dir / "src/setup.exe", "MZ");
    std::string const zone = "[ZoneTransfer]\r\nZoneId=3\r\n";
    // If the source itself cannot carry the mark, neither half of the test means anything, so it
    // is skipped.
    if (setxattr((dir / "src/setup.exe").c_str(), "user.Zone.Identifier", zone.data(), zone.size(), 0) != 0)
        GTEST_SKIP() << "the build tree's file system keeps no user attributes";

    EngineHarness harness;
    ASSERT_TRUE(harness.run(harness.inputs({ dir / "src/setup.exe" }, dir / "dst")));
    char value[64] = {};
    auto const length = getxattr((dir / "dst/setup.exe").c_str(), "user.Zone.Identifier", value, sizeof value);
    // The value comes back without a terminating null, so its length is needed. A failed read
    // returns -1, which is raised to 0: the comparison then fails plainly instead of building a
    // string of enormous length.
    EXPECT_EQ(std::string(value, static_cast<std::size_t>(std::max<ssize_t>(length, 0))), zone);

    std::string reason;
    auto const mount = testkit::ScratchMount::make(dir.path(), "no-attributes", "ramfs", "", reason);
    if (!mount)
        GTEST_SKIP() << reason;
    // A second harness keeps the first run's events apart, so the error read below belongs to this
    // run.
    EngineHarness refused;
    auto const result = refused.run(refused.inputs({ dir / "src/setup.exe" }, mount->path() / "dst"));
    ASSERT_FALSE(result);
    auto const error = refused.payloads("transfer-error").at(0).at("error").get<std::string>();
    // Start and end are checked separately, which leaves the detail inside the brackets open.
    EXPECT_TRUE(error.starts_with("the destination cannot keep this file's downloaded-from-the-internet mark ("))
        << error;
    EXPECT_TRUE(error.ends_with(". It was not copied, so its security warning is not lost. Copy it to an NTFS drive "
                                "instead."))
        << error;
    // Neither an unmarked copy nor a leftover may remain after the refusal.
    EXPECT_EQ(names_in(mount->path() / "dst"), std::vector<std::string> {});
}

} // namespace
} // namespace fenk::copy
