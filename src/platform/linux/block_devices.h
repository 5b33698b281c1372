#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/disk_layout.h"

namespace fenk::platform {

// The label of the file system on `device` ("/dev/sdb1", or a link to it such as
// "/dev/mapper/data") as udev publishes it in `by_label` (a folder of links named
// after the labels), or empty when it has none.
std::string label_of_block_device(
    std::string const& device, std::filesystem::path const& by_label = "/dev/disk/by-label");

// Whether `device`, or the disk it is a partition of, reports itself as removable
// media in sysfs (`class_block` holds one link per block device, as
// /sys/class/block does). False when that cannot be read.
bool is_removable_block_device(
    std::string const& device, std::filesystem::path const& class_block = "/sys/class/block");

// Whether the whole disk whose sysfs folder is `disk` makes seeks expensive. The
// block layer sets "queue/rotational" for every disk whose driver does not say
// otherwise, so a 1 there counts only where the disk can tell: a disk that reports
// its medium rotation rate (SCSI and ATA, `device/vpd_pgb1`) spins when it gives a
// speed and is unknown when it leaves the rate unreported; a SCSI disk without that
// page keeps the flag's word; a disk of any other kind (virtio, Xen, network block
// devices) has no way to report it and is unknown.
SeekPenalty seek_penalty_of_disk(std::filesystem::path const& disk);

// A name as udev writes it under /dev/disk: "\xHH" stands for the byte HH (udev
// escapes spaces, slashes and other unsafe bytes that way).
std::string decode_udev_name(std::string_view name);

} // namespace fenk::platform
