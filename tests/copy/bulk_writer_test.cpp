// The writing thread of the unbuffered bulk copy: pieces in order with their own
// counts, the zero tail left uncounted, a pause that holds it, a cancel that ends it
// and a write error that reaches the reader.

#include <chrono>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "copy/bulk_writer.h"
#include "copy/staged_output.h"
#include "platform/output_files.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

using namespace std::chrono_literals;

// Each test opens a real file in a temporary folder, hands a BulkWriter one or more buffers
// through write_pass, and then reads the outcome through the waits, take_written and cancelled.
// Spans made here borrow the string's bytes, so the tests keep each pass in a named local that
// outlives the writer. The piece size of 10 makes the cuts easy to follow.
std::span<std::byte const> bytes_of(std::string const& text)
{
    return std::as_bytes(std::span(text.data(), text.size()));
}

TEST(BulkWriter, writes_a_pass_piece_by_piece_and_counts_only_the_files_bytes)
{
    testkit::TempDir dir;
    auto stage = create_stage(dir / "out.bin", Replace::No, StageKind::Plain).value();
    // 28 bytes go in with a file size of 25, so the pieces hold 10, 10 and 8 bytes. The last
    // counts as 25 - 20 = 5, and its three zeros are written without being counted.
    std::string const pass = std::string(10, 'a') + std::string(10, 'b') + std::string(5, 'c') + std::string(3, '\0');
    {
        // The inner scope destroys the writer before the stage whose handle it uses is moved into
        // the commit.
        BulkWriter writer(stage.handle(), 10, nullptr);
        ASSERT_TRUE(writer.write_pass(bytes_of(pass), 25));
        ASSERT_TRUE(writer.wait_idle());
        EXPECT_EQ(writer.take_written(), (std::vector<std::uint64_t> { 10, 10, 5 }));
        EXPECT_FALSE(writer.cancelled());
    }
    EngineProfile profile;
    ASSERT_TRUE(commit_stage(std::move(stage), profile));
    EXPECT_EQ(testkit::read_file(dir / "out.bin"), pass);
}

TEST(BulkWriter, a_pause_holds_the_writing_and_a_cancel_ends_it)
{
    testkit::TempDir dir;
    auto stage = create_stage(dir / "out.bin", Replace::No, StageKind::Plain).value();
    std::string const pass(40, 'p');
    TransferControl control;
    control.paused = true;
    BulkWriter writer(stage.handle(), 10, &control);
    ASSERT_TRUE(writer.write_pass(bytes_of(pass), pass.size()));
    // The value is false because the time ran out; a failed write would give an error instead.
    EXPECT_FALSE(writer.wait_idle_for(100ms).value());
    EXPECT_TRUE(writer.take_written().empty());

    control.cancelled = true;
    ASSERT_TRUE(writer.wait_idle());
    EXPECT_TRUE(writer.cancelled());
    EXPECT_TRUE(writer.take_written().empty());
    // Nothing more is taken once cancelled.
    ASSERT_TRUE(writer.write_pass(bytes_of(pass), pass.size()));
    EXPECT_FALSE(writer.busy());
}

TEST(BulkWriter, a_failed_write_reaches_every_later_wait)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "read-only.bin", "x");
    // A handle opened as a source is for reading, so the first write to it fails.
    auto const handle = platform::open_source_file(dir / "read-only.bin", platform::ReadPattern::Sequential).value();
    std::string const pass(20, 'e');
    BulkWriter writer(handle, 10, nullptr);
    ASSERT_TRUE(writer.write_pass(bytes_of(pass), pass.size()));
    EXPECT_FALSE(writer.wait_idle());
    EXPECT_FALSE(writer.wait_released(5));
    EXPECT_FALSE(writer.write_pass(bytes_of(pass), pass.size()));
    EXPECT_TRUE(writer.take_written().empty());
}

} // namespace
} // namespace fenk::copy
