#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/aligned_bytes.h"
#include "support/path_bytes.h"

namespace fenk {
namespace {

// On Linux the bytes are the path's own, so names that are not UTF-8 survive the
// trip both ways and compare as they stand on disk.
TEST(PathBytes, are_the_native_bytes_both_ways)
{
    struct Case {
        char const* name;
        std::string bytes;
    };
    Case const cases[] = {
        { "empty", "" },
        { "ascii folders", "a/b/c.txt" },
        { "utf-8", "caf\xC3\xA9/\xF0\x9F\x98\x80.jpg" },
        { "not utf-8", "bad\xFF\xFEname" },
        { "trailing separator", "dir/" },
    };
    for (auto const& c : cases) {
        std::filesystem::path const from_bytes = path_from_bytes(c.bytes);
        EXPECT_EQ(from_bytes.native(), c.bytes) << c.name;
        EXPECT_EQ(path_bytes(from_bytes), c.bytes) << c.name;
        EXPECT_EQ(path_bytes(std::filesystem::path(c.bytes)), c.bytes) << c.name;
    }
}

TEST(AlignedBytes, honour_the_alignment_and_hold_the_size)
{
    for (std::size_t const alignment : { std::size_t { 64 }, std::size_t { 4096 }, std::size_t { 65'536 } }) {
        auto const bytes = allocate_aligned(3 * alignment + 1, alignment);
        ASSERT_TRUE(bytes) << alignment;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes.get()) % alignment, 0u) << alignment;
        std::memset(bytes.get(), 0xA5, 3 * alignment + 1);
    }
}

} // namespace
} // namespace fenk
