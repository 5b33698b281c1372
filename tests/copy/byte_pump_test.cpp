// The byte pump's chunked copy: every byte moves, and a cancel stops it between two
// chunks with the bytes before it in place and counted.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "copy/byte_pump.h"
#include "copy/copy_test_support.h"
#include "copy/staged_output.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;

// Pumps one patterned source into a plain stage, once to the end and once with a cancel, and
// compares the pump's result, the bytes reported to the moved hook and the stage's content. The
// hooks share three locals: between_chunks sets the cancelled flag, and the other hooks answer
// from it or add to the moved count.
constexpr std::size_t mib = 1'048'576;

// The division shifts the pattern by one at each 4096-byte boundary, so blocks swapped or repeated
// show up in the comparison. Byte 0 is 0, while byte 4096 is (536576 + 1) % 251 = 190.
std::string patterned(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 4096) % 251);
    return bytes;
}

TEST(BytePump, a_chunked_copy_moves_every_byte_or_stops_between_chunks_on_a_cancel)
{
    struct Row {
        char const* name;
        int cancel_after_chunks; // 0: never
        bool completed;
        std::uint64_t read; // 0: the whole source
    };
    Row const rows[] = {
        { "uncancelled", 0, true, 0 },
        // Either rung of the ladder moves 8 MiB a chunk.
        { "cancelled after the first chunk", 1, false, 8 * mib },
    };
    // With 8 MiB chunks this gives two full ones and a last one of 4 MiB + 5 bytes, which covers a
    // short, uneven end.
    std::string const content = patterned(20 * mib + 5);
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        testkit::write_file(dir / "src.bin", content);
        auto source = platform::open_source_file(dir / "src.bin", platform::ReadPattern::Sequential);
        ASSERT_TRUE(source);
        fs::create_directory(dir / "out");
        auto stage = create_stage_in(test::folder_ref(dir / "out"), "src.bin", Replace::No, StageKind::Plain);
        ASSERT_TRUE(stage);

        bool cancelled = false;
        int chunks = 0;
        std::uint64_t moved = 0;
        PumpHooks const hooks {
            .wait_while_paused = [&] { return !cancelled; },
            .throttle = [&](std::uint64_t) { return !cancelled; },
            .moved = [&](std::uint64_t copied, std::uint64_t) { moved += copied; },
            .between_chunks =
                [&] {
                    // The count is raised before the comparison, so the first chunk is 1 and a row
                    // with 0 never matches.
                    if (++chunks == row.cancel_after_chunks)
                        cancelled = true;
                },
            .cancelled = [&] { return cancelled; },
        };
        ChunkBuffer buffer;
        auto const pumped = pump_bytes({ .source = &*source }, stage->handle(), { .chunk = &buffer },
            { .path = PumpPath::Ladder, .planned_size = content.size(), .write_back_each_chunk = true }, hooks);
        ASSERT_TRUE(pumped) << pumped.error().error.message();
        std::uint64_t const expected = row.read == 0 ? content.size() : row.read;
        EXPECT_EQ(pumped->completed, row.completed);
        EXPECT_EQ(pumped->read, expected);
        EXPECT_EQ(moved, expected);
        EXPECT_EQ(testkit::read_file(stage->stage_path()), content.substr(0, expected));
    }
}

} // namespace
} // namespace fenk::copy
