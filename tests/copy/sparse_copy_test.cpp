// A sparse source stays sparse in its copy: the holes take no disk space, while a
// reader, the progress figures and Verified Delivery's digest see every byte.

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "copy/engine_harness.h"
#include "platform/sha256.h"
#include "support/json_value.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using testkit::read_file;

constexpr std::uint64_t mib = 1'048'576;
constexpr std::uint64_t sparse_size = 24 * mib;

// 24 MiB holding 12 KiB: a piece at the start, one in the middle, a hole at the end.
void write_sparse(fs::path const& file)
{
    fs::create_directories(file.parent_path());
    int const fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string const start(4096, 's');
    std::string const middle(8192, 'm');
    ASSERT_EQ(::pwrite(fd, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
    ASSERT_EQ(::pwrite(fd, middle.data(), middle.size(), 12 * mib), static_cast<ssize_t>(middle.size()));
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(sparse_size)), 0);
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

TEST(SparseCopy, holes_stay_holes_and_every_byte_still_counts_and_is_proven)
{
    for (bool const verified : { false, true }) {
        SCOPED_TRACE(verified ? "verified" : "plain");
        testkit::TempDir dir;
        write_sparse(dir / "src/disk.img");
        if (allocated_bytes(dir / "src/disk.img") >= mib)
            GTEST_SKIP() << "the build tree's file system keeps no holes";
        EngineHarness harness;
        auto inputs = harness.inputs({ dir / "src" }, dir / "dst");
        if (verified)
            inputs.verified_folder = dir / "journals";
        auto const result = harness.run(inputs);
        ASSERT_TRUE(result) << result.error();

        auto const copy = dir / "dst/src/disk.img";
        auto const source_bytes = read_file(dir / "src/disk.img");
        EXPECT_TRUE(read_file(copy) == source_bytes);
        EXPECT_EQ(fs::file_size(copy), sparse_size);
        EXPECT_LT(allocated_bytes(copy), mib);

        auto const complete = harness.payloads("transfer-complete").at(0);
        EXPECT_EQ(complete.at("totalBytes"), sparse_size);
        auto const progress = harness.payloads("transfer-progress").back();
        EXPECT_EQ(progress.at("bytesCopied"), sparse_size);
        EXPECT_EQ(progress.at("bytesAccounted"), sparse_size);

        if (verified) {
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
