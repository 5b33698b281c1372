#include <optional>
#include <string>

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

// The rotational flag is the block layer's default wherever the driver does not set
// it, so it says "spinning" only when the disk itself could have said otherwise.
TEST(BlockDevices, reads_a_seek_penalty_only_the_disk_itself_reported)
{
    // Block Device Characteristics with the given rotation rate (bytes 4 and 5).
    auto const page = [](unsigned rate) {
        return std::string { '\0', '\xb1', '\0', '\x3c', static_cast<char>(rate >> 8), static_cast<char>(rate & 0xff) };
    };
    struct Disk {
        char const* name;
        std::optional<std::string> rotational;
        std::optional<std::string> rotation_page;
        bool scsi;
        SeekPenalty expected;
    };
    Disk const disks[] = {
        { "ssd", "0\n", std::nullopt, true, SeekPenalty::None },
        { "hdd reporting 7200 rpm", "1\n", page(7200), true, SeekPenalty::Spinning },
        { "hdd reporting 5400 rpm", "1\n", page(5400), true, SeekPenalty::Spinning },
        { "disk reporting no rotation", "1\n", page(1), true, SeekPenalty::None },
        { "rate not reported", "1\n", page(0), true, SeekPenalty::Unknown },
        { "reserved rate", "1\n", page(0x200), true, SeekPenalty::Unknown },
        { "rate 0xffff is reserved", "1\n", page(0xffff), true, SeekPenalty::Unknown },
        { "page cut short", "1\n", std::string("\0\xb1\0", 3), true, SeekPenalty::Unknown },
        { "scsi disk without the page", "1\n", std::nullopt, true, SeekPenalty::Spinning },
        { "virtio disk: the default flag", "1\n", std::nullopt, false, SeekPenalty::Unknown },
        { "virtio ssd", "0\n", std::nullopt, false, SeekPenalty::None },
        { "no flag", std::nullopt, std::nullopt, true, SeekPenalty::Unknown },
        { "garbled flag", "yes\n", page(7200), true, SeekPenalty::Unknown },
    };
    testkit::TempDir dir;
    for (auto const& disk : disks) {
        SCOPED_TRACE(disk.name);
        auto const folder = dir / disk.name;
        fs::create_directories(folder / "device");
        if (disk.rotational)
            testkit::write_file(folder / "queue/rotational", *disk.rotational);
        if (disk.rotation_page)
            testkit::write_file(folder / "device/vpd_pgb1", *disk.rotation_page);
        if (disk.scsi)
            testkit::write_file(folder / "device/scsi_level", "7\n");
        EXPECT_EQ(seek_penalty_of_disk(folder), disk.expected);
    }
}

} // namespace
} // namespace fenk::platform
