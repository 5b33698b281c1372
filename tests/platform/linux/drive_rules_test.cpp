/*
 * Feeds mount tables in the form of /proc/self/mountinfo through parse_mountinfo and select_drives
 * and checks which mounts come out as drives, of which kind and in which order. The question of
 * removable media goes to fake_removable, so the results do not depend on the disks of the
 * machine. One test takes single lines, each judged alone; the other takes a whole table in which
 * later mounts cover earlier ones.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/drive_rules.h"

namespace fenk::platform {
namespace {

// Only /dev/sdc1 is on removable media in these tables.
bool fake_removable(std::string const& device) { return device == "/dev/sdc1"; }

std::vector<DriveMount> drives_of(std::string_view table)
{
    // The device check is handed in as a function, which is how /dev/sdc1 at /data becomes
    // Removable though nothing in its path says so.
    return select_drives(parse_mountinfo(table), fake_removable);
}

struct DriveCase {
    char const* name;
    // One mountinfo line: ids and device number, the root inside the file system, the mount point
    // and its options, then after the lone dash the type, the source and the file system's own
    // options.
    char const* line;
    std::optional<DriveKind> kind; // nothing: not a drive
    char const* root = nullptr; // when the root differs from the unescaped mount point
};

// Some rows differ in a single point to show which rule wins. A cifs share under /mnt stays
// Network, so the type goes before the place; /mntx is not under /mnt, so whole path components
// count. A btrfs root of /@home equals its subvol option and is a drive, while /@/srv under
// subvol=/@ is a folder bound elsewhere.
TEST(DriveRules, decides_which_mounts_are_drives_and_their_kind)
{
    using enum DriveKind;
    DriveCase const cases[] = {
        { "ext4 root", "1 0 8:1 / / rw - ext4 /dev/sda1 rw", Fixed },
        { "separate home", "1 0 8:2 / /home rw - xfs /dev/sda2 rw", Fixed },
        { "nfs", "1 0 0:50 / /net/a rw - nfs server:/a rw", Network },
        { "nfs4", "1 0 0:50 / /net/b rw - nfs4 server:/b rw", Network },
        { "cifs", "1 0 0:51 / /srv/win rw - cifs //host/share rw", Network },
        { "sshfs", "1 0 0:52 / /home/u/remote rw - fuse.sshfs u@host:/ rw", Network },
        { "cifs under /mnt is still network", "1 0 0:51 / /mnt/share rw - cifs //h/s rw", Network },
        { "tmpfs under /media", "1 0 0:53 / /media/u/ram rw - tmpfs tmpfs rw", Removable },
        { "tmpfs under /run/media", "1 0 0:53 / /run/media/u/ram rw - tmpfs tmpfs rw", Removable },
        { "tmpfs under /mnt", "1 0 0:53 / /mnt/scratch rw - tmpfs tmpfs rw", Removable },
        { "tmpfs under /run", "1 0 0:54 / /run/user/1000 rw - tmpfs tmpfs rw", std::nullopt },
        { "tmpfs at /tmp", "1 0 0:54 / /tmp rw - tmpfs tmpfs rw", std::nullopt },
        { "shared memory", "1 0 0:23 / /dev/shm rw - tmpfs tmpfs rw", std::nullopt },
        { "a folder named like /mnt", "1 0 0:53 / /mntx rw - tmpfs tmpfs rw", std::nullopt },
        { "proc", "1 0 0:20 / /proc rw - proc proc rw", std::nullopt },
        { "sysfs", "1 0 0:21 / /sys rw - sysfs sysfs rw", std::nullopt },
        { "cgroup2", "1 0 0:41 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw", std::nullopt },
        { "devpts", "1 0 0:24 / /dev/pts rw - devpts devpts rw", std::nullopt },
        { "mqueue", "1 0 0:25 / /dev/mqueue rw - mqueue mqueue rw", std::nullopt },
        { "autofs trigger", "1 0 0:26 / /mnt/auto rw - autofs systemd-1 rw", std::nullopt },
        { "bind mount of a sub-folder", "1 0 8:1 /data/sub /srv/bind rw - ext4 /dev/sda1 rw", std::nullopt },
        { "bind mount of a file", "1 0 8:1 /var/lib/x/hosts /etc/hosts rw - ext4 /dev/sda1 rw", std::nullopt },
        { "btrfs subvolume as root", "1 0 0:30 /@ / rw - btrfs /dev/nvme0n1p2 rw,subvolid=256,subvol=/@", Fixed },
        { "btrfs home subvolume", "1 0 0:30 /@home /home rw - btrfs /dev/nvme0n1p2 rw,subvol=/@home", Fixed },
        { "bind inside a btrfs subvolume", "1 0 0:30 /@/srv /srv rw - btrfs /dev/nvme0n1p2 rw,subvol=/@",
            std::nullopt },
        { "overlay at the root", "1 0 0:60 / / rw - overlay overlay rw,lowerdir=/l", Fixed },
        { "overlay of a container layer", "1 0 0:61 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw",
            std::nullopt },
        { "disk on removable media", "1 0 8:33 / /data rw - ext4 /dev/sdc1 rw", Removable },
        { "escaped space under /media", R"(1 0 8:17 / /media/u/My\040Disk rw - vfat /dev/sdb1 rw)", Removable,
            "/media/u/My Disk" },
        { "boot", "1 0 8:1 / /boot rw - ext4 /dev/sda1 rw", std::nullopt },
        { "EFI under boot", "1 0 8:2 / /boot/efi rw - vfat /dev/sda2 rw", std::nullopt },
        { "EFI", "1 0 8:2 / /efi rw - vfat /dev/sda2 rw", std::nullopt },
        { "snap package", "1 0 7:3 / /snap/core/123 ro - squashfs /dev/loop3 ro", std::nullopt },
        { "NTFS through FUSE", "1 0 8:49 / /data2 rw - fuseblk /dev/sdd1 rw", Fixed },
        { "FUSE helper of the desktop", "1 0 0:70 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw",
            std::nullopt },
        { "FUSE image under /mnt", "1 0 0:71 / /mnt/image rw - fuse /root/ntfs.img rw", Removable },
        { "optical disc", "1 0 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro", std::nullopt },
        { "ZFS dataset", "1 0 0:80 / / rw - zfs rpool/ROOT/ubuntu rw", Fixed },
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.name);
        auto const drives = drives_of(row.line);
        if (!row.kind) {
            // The message is built only when the expectation fails, so front() is not called on an
            // empty list.
            EXPECT_TRUE(drives.empty()) << drives.front().root;
            continue;
        }
        // Stops the test before drives[0] could index an empty list.
        ASSERT_EQ(drives.size(), 1u);
        EXPECT_EQ(drives[0].kind, *row.kind);
        // Most rows expect the mount point as parsed. The row with an escaped space spells its
        // root out, so that decoding \040, octal for 32, is checked against fixed text.
        if (row.root)
            EXPECT_EQ(drives[0].root, row.root);
        else
            EXPECT_EQ(drives[0].root, parse_mountinfo(row.line).at(0).mount_point);
    }
}

// Six lines leave three drives: the tmpfs hides /data, and the overlay takes the place of
// /dev/sda1 at the root. The first line of the table, /media/usb, comes last in the result.
TEST(DriveRules, the_last_mount_on_a_point_decides_and_the_list_is_ordered_with_root_first)
{
    auto const drives = drives_of("5 1 8:3 / /media/usb rw - vfat /dev/sdb1 rw\n"
                                  "2 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                  "3 1 8:2 / /data rw - ext4 /dev/sda2 rw\n"
                                  "4 1 0:40 / /home rw - ext4 /dev/sda4 rw\n"
                                  // Covers /data with something that is no drive: /data is gone from the list.
                                  "6 3 0:41 / /data rw - tmpfs tmpfs rw\n"
                                  // Covers the first root mount: the overlay is what is seen at /.
                                  "7 2 0:42 / / rw - overlay overlay rw\n");
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].root, "/");
    // Both root mounts have the path /, so only the device shows which of them was kept.
    EXPECT_EQ(drives[0].device, "overlay");
    EXPECT_EQ(drives[1].root, "/home");
    EXPECT_EQ(drives[2].root, "/media/usb");
    EXPECT_EQ(drives[2].device, "/dev/sdb1");
}

} // namespace
} // namespace fenk::platform
