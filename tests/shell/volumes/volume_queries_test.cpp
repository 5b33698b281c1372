/*
 * Checks how VolumeQueries combines a drive listing with one probe per drive under a time limit,
 * and what describe_drive reads from a real mount. The query tests inject a fake listing and a
 * fake description; a ProbeGate makes a chosen drive hang and counts its probes.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "shell/volumes/describe_drive.h"
#include "shell/volumes/probe_gate.h"
#include "shell/volumes/volume_queries.h"

namespace fenk::shell {
namespace {

using namespace std::chrono_literals;
using testing::OpenOnExit;
using testing::ProbeGate;

// A query may wait 300 ms for its drives. The slack allows for a loaded machine, so an answer
// within 2.3 s still counts as on time.
constexpr auto limit = 300ms;
constexpr auto slack = 2s;

// The returned function owns a copy of the roots, so it can be called once per query and gives the
// same list each time.
ListDrives fake_list(std::vector<std::string> roots)
{
    return [roots]() -> Result<std::vector<platform::DriveMount>> {
        std::vector<platform::DriveMount> drives;
        for (auto const& root : roots)
            drives.push_back({ .root = root, .kind = platform::DriveKind::Fixed });
        return drives;
    };
}

// Every drive answers unless the gate holds it; "/gone" has no readable space.
DescribeDrive fake_describe(std::shared_ptr<ProbeGate> gate)
{
    return [gate](platform::DriveMount const& drive) -> std::optional<VolumeInfo> {
        gate->enter(drive.root);
        if (drive.root == "/gone")
            return std::nullopt;
        return VolumeInfo { .root = drive.root, .total_bytes = 100, .free_bytes = 40 };
    };
}

std::vector<std::string> roots_of(std::vector<VolumeInfo> const& volumes)
{
    std::vector<std::string> roots;
    for (auto const& volume : volumes)
        roots.push_back(volume.root);
    return roots;
}

// "/gone" answers without a volume and "/net/hung" does not answer in time. Both are left out, and
// neither makes the query fail.
TEST(VolumeQueries, a_hung_drive_is_left_out_while_the_others_keep_their_order)
{
    auto gate = ProbeGate::make();
    // Declared before queries, so it is destroyed after it: the query object goes away while its
    // probe still hangs, and only then does the gate open.
    OpenOnExit const release { gate };
    gate->hold("/net/hung");
    VolumeQueries queries(fake_list({ "/", "/gone", "/net/hung", "/media/usb" }), fake_describe(gate));

    for (int round = 0; round < 2; ++round) {
        auto const start = std::chrono::steady_clock::now();
        auto const volumes = queries.collect_volumes_within(limit);
        EXPECT_LT(std::chrono::steady_clock::now() - start, limit + slack);
        ASSERT_TRUE(volumes);
        EXPECT_EQ(roots_of(*volumes), (std::vector<std::string> { "/", "/media/usb" }));
    }
    // The second listing joined the probe that still hangs.
    EXPECT_EQ(gate->calls("/net/hung"), 1);
}

// A failed listing must come back as an error, not as an empty list of volumes.
TEST(VolumeQueries, a_listing_that_fails_fails_the_query)
{
    auto gate = ProbeGate::make();
    VolumeQueries queries(
        []() -> Result<std::vector<platform::DriveMount>> {
            return std::unexpected(Error::custom(ErrorKind::Other, "no mount table"));
        },
        fake_describe(gate));
    EXPECT_FALSE(queries.collect_volumes_within(limit));
}

TEST(DescribeDrive, reads_the_space_of_a_mount_and_leaves_out_one_it_cannot_read)
{
    auto const root = describe_drive({ .root = "/", .kind = platform::DriveKind::Fixed, .device = "" });
    ASSERT_TRUE(root);
    EXPECT_EQ(root->root, "/");
    EXPECT_EQ(root->kind, VolumeKind::Fixed);
    // Sizes differ between machines, so only their relation is checked.
    EXPECT_GT(root->total_bytes, 0u);
    EXPECT_LE(root->free_bytes, root->total_bytes);

    EXPECT_FALSE(describe_drive({ .root = "/no/such/mount", .kind = platform::DriveKind::Removable }));
}

} // namespace
} // namespace fenk::shell
