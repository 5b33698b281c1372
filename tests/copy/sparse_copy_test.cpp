// A sparse source stays sparse in its copy: the holes take no disk space, while a
// reader, the progress figures and Verified Delivery's digest see every byte.

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "copy/engine_harness.h"
#include "platform/disk_layout.h"
#include "platform/sha256.h"
#include "support/json_value.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using testkit::read_file;

constexpr std::uint64_t kib = 1'024;
constexpr std::uint64_t mib = 1'048'576;

// A file of `size` bytes holding data only in `stretches` (offset, length).
struct SparseShape {
    std::uint64_t size { 0 };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> stretches;
};

// 24 MiB holding 12 KiB: a piece at the start, one in the middle, a hole at the end.
SparseShape const large { 24 * mib, { { 0, 4 * kib }, { 12 * mib, 8 * kib } } };
// A small file: a hole first, data in the middle, a hole at the end.
SparseShape const small { 1 * mib, { { 256 * kib, 8 * kib } } };
// Nothing but a hole.
SparseShape const empty_of_data { 64 * kib, {} };

void write_sparse(fs::path const& file, SparseShape const& shape)
{
    fs::create_directories(file.parent_path());
    int const fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    char fill = 'a';
    for (auto const& [offset, length] : shape.stretches) {
        std::string const bytes(length, fill++);
        ASSERT_EQ(
            ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
    }
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(shape.size)), 0);
    ::close(fd);
}

std::uint64_t allocated_bytes(fs::path const& file)
{
    struct stat info { };
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

std::string sha256_hex(std::string const& bytes)
{
    platform::Sha256 sha;
    sha.update(std::as_bytes(std::span(bytes.data(), bytes.size())));
    auto const digest = sha.digest_so_far();
    EXPECT_TRUE(digest);
    std::string hex;
    for (auto const byte : *digest) {
        static char const digits[] = "0123456789abcdef";
        hex += digits[static_cast<unsigned>(byte) >> 4];
        hex += digits[static_cast<unsigned>(byte) & 15];
    }
    return hex;
}

std::uint64_t data_bytes(SparseShape const& shape)
{
    std::uint64_t total = 0;
    for (auto const& stretch : shape.stretches)
        total += stretch.second;
    return total;
}

bool keeps_no_holes(fs::path const& folder)
{
    write_sparse(folder / "probe.img", large);
    bool const full = allocated_bytes(folder / "probe.img") >= mib;
    fs::remove(folder / "probe.img");
    return full;
}

// Every output route that writes a regular file: a stage by the data ladder, by
// passes on one spinning disk and by metered steps; a direct output, also one after
// another file of its folder (whose next files the helper may write ahead); a
// verified stage.
TEST(SparseCopy, holes_stay_holes_and_every_byte_still_counts_and_is_proven)
{
    struct Row {
        char const* name;
        SparseShape const& shape;
        bool verified { false };
        bool spinning { false };
        std::uint32_t speed_cap { 0 };
        bool privacy_guard { false };
        bool behind_small_file { false };
        char const* strategy { nullptr }; // the large file's, when it gets one
    };
    std::vector<Row> const rows {
        { "staged by the data ladder", large, false, false, 0, false, false, "native-chunks" },
        { "staged in passes on one spinning disk", large, false, true, 0, false, false, "same-hdd-bulk" },
        { "staged in metered steps under a speed cap", large, false, false, 64 },
        { "staged in metered steps under Privacy Guard", large, false, false, 0, true },
        { "verified", large, true },
        { "direct", small },
        { "direct after another file of its folder", small, false, false, 0, false, true },
        { "direct, nothing but a hole", empty_of_data },
        { "verified small", small, true },
    };
    testkit::TempDir probe;
    if (keeps_no_holes(probe.path()))
        GTEST_SKIP() << "the build tree's file system keeps no holes";
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        write_sparse(dir / "src/disk.img", row.shape);
        std::string const before(5'000, 'x');
        if (row.behind_small_file)
            testkit::write_file(dir / "src/a.txt", before);
        EngineHarness harness;
        if (row.spinning)
            harness.disks.answer = platform::VolumeDisk { 3, platform::SeekPenalty::Spinning };
        auto inputs = harness.inputs({ dir / "src" }, dir / "dst");
        if (row.verified)
            inputs.verified_folder = dir / "journals";
        inputs.speed_cap_mbps = row.speed_cap;
        inputs.privacy_guard = row.privacy_guard;
        auto const result = harness.run(inputs);
        ASSERT_TRUE(result) << result.error();

        auto const copy = dir / "dst/src/disk.img";
        auto const source_bytes = read_file(dir / "src/disk.img");
        EXPECT_TRUE(read_file(copy) == source_bytes);
        EXPECT_EQ(fs::file_size(copy), row.shape.size);
        EXPECT_LE(allocated_bytes(copy), data_bytes(row.shape) + 16 * kib);
        if (row.behind_small_file) {
            EXPECT_EQ(read_file(dir / "dst/src/a.txt"), before);
        }

        std::uint64_t const total = row.shape.size + (row.behind_small_file ? before.size() : 0);
        auto const complete = harness.payloads("transfer-complete").at(0);
        EXPECT_EQ(complete.at("totalBytes"), total);
        auto const progress = harness.payloads("transfer-progress").back();
        EXPECT_EQ(progress.at("bytesCopied"), total);
        EXPECT_EQ(progress.at("bytesAccounted"), total);

        auto const strategies = harness.payloads("transfer-copy-strategy");
        if (row.strategy) {
            ASSERT_EQ(strategies.size(), 1u);
            EXPECT_EQ(strategies[0].at("strategy"), row.strategy);
        }

        if (row.verified) {
            bool proven = false;
            for (auto const& journal : fs::directory_iterator(dir / "journals")) {
                std::istringstream lines(read_file(journal.path()));
                for (std::string line; std::getline(lines, line);) {
                    auto const parsed = Json::parse(line);
                    if (parsed.at("kind") != "file")
                        continue;
                    EXPECT_EQ(parsed.at("sha256"), sha256_hex(source_bytes));
                    proven = true;
                }
            }
            EXPECT_TRUE(proven);
        }
    }
}

} // namespace
} // namespace fenk::copy
