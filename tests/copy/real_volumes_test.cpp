// Copies onto real disk file systems: ext4, XFS and Btrfs images mounted through loop
// devices. Every way a file is written ends with the source's bytes under its name,
// and a disk that fills up stops the copy at the file that did not fit, keeping the
// files before it whole and leaving nothing half written under any name.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "copy/copy_test_support.h"
#include "copy/engine_harness.h"
#include "privacy/jpeg_gps.h"
#include "privacy/photo_bytes.h"
#include "testkit/loop_volume.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using test::patterned;
using testkit::read_file;
using testkit::write_file;

// A photo with its location and enough comment segments to go through a stage.
std::string large_photo()
{
    using namespace privacy::testing;
    std::string comments;
    for (int i = 0; i < 40; ++i)
        comments += segment(0xFE, patterned(60'000, 90 + i));
    return photo_with(xmp_segment(gps_xmp_packet) + comments);
}

// Holes with a little data between them.
std::string write_sparse(fs::path const& path, std::uint64_t size)
{
    std::string const island = patterned(65'536, 7);
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, island.data(), island.size(), 0), static_cast<ssize_t>(island.size()));
    EXPECT_EQ(
        ::pwrite(fd, island.data(), island.size(), static_cast<off_t>(size / 2)), static_cast<ssize_t>(island.size()));
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    std::string whole(size, '\0');
    whole.replace(0, island.size(), island);
    whole.replace(size / 2, island.size(), island);
    return whole;
}

std::uint64_t allocated_bytes(fs::path const& path)
{
    struct stat facts { };
    return ::stat(path.c_str(), &facts) == 0 ? static_cast<std::uint64_t>(facts.st_blocks) * 512 : 0;
}

std::vector<std::string> stages_below(fs::path const& root)
{
    std::vector<std::string> found;
    for (auto const& entry : testkit::tree_of(root))
        if (entry.ends_with(".fenk-part"))
            found.push_back(entry);
    return found;
}

// One way of writing files, as a copy's options choose it.
struct Route {
    char const* name;
    std::function<void(EngineHarness&, TransferInputs&, fs::path const& journals)> choose;
};

std::vector<Route> const routes {
    { "plain", [](EngineHarness&, TransferInputs&, fs::path const&) {} },
    { "one_spinning_disk",
        [](EngineHarness& harness, TransferInputs&, fs::path const&) {
            harness.disks.answer = platform::VolumeDisk { 3, platform::SeekPenalty::Spinning };
            harness.disks.memory = 300ull << 20;
        } },
    { "verified",
        [](EngineHarness&, TransferInputs& inputs, fs::path const& journals) { inputs.verified_folder = journals; } },
    { "privacy_guard", [](EngineHarness&, TransferInputs& inputs, fs::path const&) { inputs.privacy_guard = true; } },
    { "speed_cap", [](EngineHarness&, TransferInputs& inputs, fs::path const&) { inputs.speed_cap_mbps = 400; } },
};

struct Sources {
    std::vector<fs::path> paths;
    std::map<std::string, std::string> bytes; // by name
};

Sources write_sources(fs::path const& folder)
{
    Sources sources;
    auto const add = [&](std::string const& name, std::string bytes) {
        write_file(folder / name, bytes);
        sources.paths.push_back(folder / name);
        sources.bytes[name] = std::move(bytes);
    };
    add("small.txt", patterned(700, 1));
    add("photo.jpg", large_photo());
    add("mid.bin", patterned(3'000'000, 2));
    add("big.bin", patterned(9'000'000, 3));
    sources.paths.push_back(folder / "sparse.img");
    sources.bytes["sparse.img"] = write_sparse(folder / "sparse.img", 24u << 20);
    return sources;
}

// The copy of each file holds its source's bytes, a photo under Privacy Guard less
// its location.
void expect_copied(fs::path const& folder, std::string const& name, std::string const& source, bool privacy_guard)
{
    SCOPED_TRACE(name);
    auto const copied = read_file(folder / name);
    if (privacy_guard && name.ends_with(".jpg")) {
        EXPECT_NE(copied, source);
        auto const again = privacy::strip_gps_from_jpeg(copied);
        ASSERT_TRUE(again);
        EXPECT_TRUE(std::holds_alternative<privacy::NoGpsFound>(*again));
        return;
    }
    EXPECT_EQ(copied.size(), source.size());
    EXPECT_TRUE(copied == source);
}

class RealVolumes : public ::testing::TestWithParam<char const*> {
protected:
    void SetUp() override { sources = write_sources(dir / "src"); }

    // A fresh volume of the test's file system, or none with the test skipped.
    std::unique_ptr<testkit::LoopVolume> volume()
    {
        std::string reason;
        auto made = testkit::LoopVolume::make(dir.path(), GetParam(), reason);
        if (!made)
            skip_reason = reason;
        return made;
    }

    testkit::TempDir dir;
    Sources sources;
    std::string skip_reason;
};

TEST_P(RealVolumes, every_route_writes_whole_files)
{
    auto const mounted = volume();
    if (!mounted)
        GTEST_SKIP() << skip_reason;
    for (auto const& route : routes) {
        SCOPED_TRACE(route.name);
        auto const destination = mounted->path() / route.name;
        EngineHarness harness;
        auto inputs = harness.inputs(sources.paths, destination);
        route.choose(harness, inputs, mounted->path() / "journals");
        auto const result = harness.run(inputs);
        ASSERT_TRUE(result) << result.error();
        for (auto const& [name, bytes] : sources.bytes)
            expect_copied(destination, name, bytes, inputs.privacy_guard);
        EXPECT_EQ(stages_below(destination), std::vector<std::string> {});
        auto const outcomes = harness.outcomes();
        EXPECT_EQ(outcomes.size(), sources.bytes.size());
        for (auto const& outcome : outcomes)
            EXPECT_EQ(outcome.at("status"), "copied") << outcome.dump();
        // Holes stay holes, except where a single-disk strategy writes every byte.
        if (std::string_view(route.name) != "one_spinning_disk") {
            EXPECT_LT(allocated_bytes(destination / "sparse.img"), 1u << 20);
        }
        fs::remove_all(destination);
    }
}

TEST_P(RealVolumes, a_full_disk_stops_the_copy_at_the_file_that_did_not_fit)
{
    for (auto const& route : routes) {
        SCOPED_TRACE(route.name);
        auto const mounted = volume();
        if (!mounted)
            GTEST_SKIP() << skip_reason;
        fs::create_directories(mounted->path() / "journals");
        // Room for the small file, the photo and the 3 MB file, not for the 9 MB one.
        ASSERT_TRUE(mounted->fill_leaving(7u << 20));
        auto const destination = mounted->path() / "dst";
        EngineHarness harness;
        auto inputs = harness.inputs(sources.paths, destination);
        route.choose(harness, inputs, mounted->path() / "journals");
        auto const result = harness.run(inputs);
        ASSERT_FALSE(result);
        EXPECT_EQ(harness.error_kind, ErrorKind::StorageFull) << result.error();
        auto const errors = harness.payloads("transfer-error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].at("file"), "big.bin");
        EXPECT_EQ(errors[0].at("kind"), "disk_full");
        EXPECT_TRUE(errors[0].at("error").get<std::string>().ends_with("No space left on device (os error 112)"))
            << errors[0].dump();

        std::vector<std::string> copied;
        for (auto const& outcome : harness.outcomes())
            if (outcome.at("status") == "copied")
                copied.push_back(outcome.at("name"));
        std::vector<std::string> const kept { "small.txt", "photo.jpg", "mid.bin" };
        EXPECT_EQ(copied, kept);
        EXPECT_EQ(testkit::tree_of(destination), (std::vector<std::string> { "mid.bin", "photo.jpg", "small.txt" }));
        for (auto const& name : kept)
            expect_copied(destination, name, sources.bytes.at(name), inputs.privacy_guard);
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, RealVolumes, ::testing::Values("ext4", "xfs", "btrfs"),
    [](::testing::TestParamInfo<char const*> const& type) { return std::string(type.param); });

} // namespace
} // namespace fenk::copy
