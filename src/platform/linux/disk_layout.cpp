/*
 * Finds the physical disk behind a path, reads the available memory, and prepares files for direct
 * I/O. `volume_of_path` yields the device numbers of the path or its nearest existing ancestor;
 * `probe_volume_disk` follows those through sysfs down to whole disks and gives a result only when
 * exactly one is found. The remaining functions work independently of that lookup.
 */
#include "platform/disk_layout.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <set>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/fs.h"
#include "platform/linux/block_devices.h"
#include "platform/linux/syscall.h"
#include "platform/os_error.h"

namespace fenk::platform {
namespace {

namespace fs = std::filesystem;

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// "major:minor" as a device number.
std::optional<dev_t> parse_device(std::string const& text)
{
    auto const colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    unsigned major = 0;
    unsigned minor = 0;
    auto const first = std::from_chars(text.data(), text.data() + colon, major);
    auto const second = std::from_chars(text.data() + colon + 1, text.data() + text.size(), minor);
    if (first.ec != std::errc() || second.ec != std::errc())
        return std::nullopt;
    return makedev(major, minor);
}

// The whole disks under the block device whose sysfs folder is `node`: a
// partition's disk is its parent folder; device mapper and md volumes list the
// devices they are made of under "slaves".
bool collect_disks(fs::path const& node, std::set<fs::path>& disks, int depth)
{
    // Bounds the recursion through stacked volumes; going deeper fails the whole probe.
    if (depth > 16)
        return false;
    std::error_code error;
    if (fs::exists(node / "partition", error)) {
        // The set merges duplicates: a volume built from two partitions of one disk still counts
        // as one disk.
        disks.insert(node.parent_path());
        return true;
    }
    fs::path const slaves = node / "slaves";
    if (fs::is_directory(slaves, error)) {
        bool any = false;
        for (auto const& entry : fs::directory_iterator(slaves, error)) {
            // Entries under "slaves" are symbolic links, and the parent folder is the disk only on
            // the resolved path. One failure rejects everything, since a partial set could pass
            // for a single disk.
            auto const target = fs::canonical(entry.path(), error);
            if (error || !collect_disks(target, disks, depth + 1))
                return false;
            any = true;
        }
        // A folder that could not be opened gives an empty loop, which would otherwise look like a
        // device without slaves.
        if (error)
            return false;
        if (any)
            return true;
    }
    disks.insert(node);
    return true;
}

} // namespace

Result<VolumeRef> volume_of_path(fs::path const& path)
{
    fs::path current = path;
    for (;;) {
        auto const info = sys::statx(AT_FDCWD, current, 0, STATX_BASIC_STATS | STATX_MNT_ID);
        if (info) {
            VolumeRef volume;
            // The mask tells whether the kernel filled in the mount id; 0 stands for unknown.
            volume.mount_id = (info->stx_mask & STATX_MNT_ID) != 0 ? info->stx_mnt_id : 0;
            volume.device_major = info->stx_dev_major;
            volume.device_minor = info->stx_dev_minor;
            return volume;
        }
        auto parent = current.parent_path();
        // Only a missing path moves up a level, so a file about to be created is judged by its
        // folder. Other errors are returned at once, and the root or an exhausted relative path
        // ends the walk.
        if (info.error().kind() != ErrorKind::NotFound || parent.empty() || parent == current)
            return std::unexpected(info.error());
        current = std::move(parent);
    }
}

DiskProbeResult probe_volume_disk(VolumeRef const& volume)
{
    fs::path const link = fmt::format("/sys/dev/block/{}:{}", volume.device_major, volume.device_minor);
    std::error_code error;
    // Filesystems without a block device, such as tmpfs or a network mount, have no entry here.
    if (!fs::exists(link, error))
        return DiskRefusal::NotLocal;
    auto const node = fs::canonical(link, error);
    if (error)
        return DiskRefusal::NotQueryable;

    std::set<fs::path> disks;
    if (!collect_disks(node, disks, 0))
        return DiskRefusal::CannotReport;
    if (disks.size() != 1)
        return DiskRefusal::SpansDisks;
    fs::path const& disk = *disks.begin();

    VolumeDisk result;
    auto const number = read_file(disk / "dev");
    auto const device = number ? parse_device(trimmed(*number)) : std::nullopt;
    if (!device)
        return DiskRefusal::CannotReport;
    // This is the whole disk's number, so its partitions all report the same one: "8:16" becomes 8
    // * 256 + 16 = 2064.
    result.disk = static_cast<std::uint32_t>(*device);
    result.seek_penalty = seek_penalty_of_disk(disk);
    return result;
}

std::optional<std::uint64_t> available_memory()
{
    auto const text = read_file("/proc/meminfo");
    if (!text)
        return std::nullopt;
    constexpr std::string_view key = "MemAvailable:";
    auto const at = text->find(key);
    if (at == std::string::npos)
        return std::nullopt;
    auto begin = text->data() + at + key.size();
    auto const end = text->data() + text->size();
    // `from_chars` does not skip blanks, and the value is padded with them.
    while (begin < end && *begin == ' ')
        ++begin;
    std::uint64_t kib = 0;
    if (std::from_chars(begin, end, kib).ec != std::errc())
        return std::nullopt;
    // The figure is in KiB; a product too large for 64 bits becomes the maximum instead of
    // wrapping.
    return kib > UINT64_MAX / 1024 ? UINT64_MAX : kib * 1024;
}

Result<FileHandle> reopen_unbuffered(FileHandle const& file)
{
    // Linux has no ReOpenFile: the descriptor's /proc link opens the same file anew,
    // with a file position of its own that starts at 0.
    fs::path const link = fmt::format("/proc/self/fd/{}", file.native());
    return FileHandle(TRY(sys::open(link, O_WRONLY | O_DIRECT)));
}

Result<std::uint32_t> unbuffered_alignment(FileHandle const& file)
{
    auto const info = TRY(sys::statx(file.native(), "", AT_EMPTY_PATH, STATX_DIOALIGN));
    // A clear mask bit means the alignment was not reported, and a zero means the file does not
    // support direct I/O. Both end as EOPNOTSUPP.
    if ((info.stx_mask & STATX_DIOALIGN) == 0 || info.stx_dio_offset_align == 0)
        return std::unexpected(os_error("statx", EOPNOTSUPP));
    // One value serves for file offsets and memory addresses: 512 and 4 give 512.
    return std::max(info.stx_dio_offset_align, info.stx_dio_mem_align);
}

} // namespace fenk::platform
