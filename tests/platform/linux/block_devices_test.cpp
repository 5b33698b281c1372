#include <gtest/gtest.h>

#include "platform/linux/block_devices.h"
#include "testkit/temp_dir.h"

namespace fenk::platform {
namespace {

namespace fs = std::filesystem;

TEST(BlockDevices, decodes_udev_escapes)
{
    EXPECT_EQ(decode_udev_name(R"(My\x20Disk)"), "My Disk");
    EXPECT_EQ(decode_udev_name(R"(a\x2fb\x5C)"), "a/b\\");
    EXPECT_EQ(decode_udev_name(R"(\xzz\x2)"), R"(\xzz\x2)");
}

// A /dev with two partitions, one reached through a mapper-style link, and udev's
// label folder naming only the first.
TEST(BlockDevices, finds_the_label_of_a_device_through_links)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "dev/sdb1", "");
    testkit::write_file(dir / "dev/sdb2", "");
    fs::create_directories(dir / "dev/mapper");
    fs::create_symlink("../sdb1", dir / "dev/mapper/data");
    fs::create_directories(dir / "by-label");
    fs::create_symlink("../dev/sdb1", dir / R"(by-label/My\x20Disk)");

    EXPECT_EQ(label_of_block_device(dir / "dev/sdb1", dir / "by-label"), "My Disk");
    EXPECT_EQ(label_of_block_device(dir / "dev/mapper/data", dir / "by-label"), "My Disk");
    EXPECT_EQ(label_of_block_device(dir / "dev/sdb2", dir / "by-label"), "");
    EXPECT_EQ(label_of_block_device(dir / "dev/absent", dir / "by-label"), "");
    EXPECT_EQ(label_of_block_device(dir / "dev/sdb1", dir / "no-such-folder"), "");
}

// sysfs as the kernel lays it out: /sys/class/block/<name> links into the device
// tree, a partition's folder lies inside its disk's folder and has a "partition"
// file, and the disk's folder holds "removable".
TEST(BlockDevices, reads_the_removable_flag_of_the_disk_behind_a_partition)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "devices/usb/block/sdb/removable", "1\n");
    testkit::write_file(dir / "devices/usb/block/sdb/sdb1/partition", "1\n");
    testkit::write_file(dir / "devices/sata/block/sda/removable", "0\n");
    testkit::write_file(dir / "devices/sata/block/sda/sda1/partition", "1\n");
    fs::create_directories(dir / "class");
    fs::create_symlink("../devices/usb/block/sdb/sdb1", dir / "class/sdb1");
    fs::create_symlink("../devices/usb/block/sdb", dir / "class/sdb");
    fs::create_symlink("../devices/sata/block/sda/sda1", dir / "class/sda1");
    for (char const* name : { "sdb1", "sdb", "sda1", "sdz9" })
        testkit::write_file(dir / "dev" / name, "");

    EXPECT_TRUE(is_removable_block_device(dir / "dev/sdb1", dir / "class"));
    EXPECT_TRUE(is_removable_block_device(dir / "dev/sdb", dir / "class"));
    EXPECT_FALSE(is_removable_block_device(dir / "dev/sda1", dir / "class"));
    EXPECT_FALSE(is_removable_block_device(dir / "dev/sdz9", dir / "class"));
}

} // namespace
} // namespace fenk::platform
