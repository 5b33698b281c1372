/*
 * Builds an NTFS image and serves it through FUSE, checking for both tools and the device first so
 * that a test can be skipped with a precise reason. The object is created only after the mount
 * succeeds, and its destructor unmounts before it deletes the folder and the image.
 */
#include "testkit/ntfs_volume.h"

#include <cstdlib>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "testkit/run_program.h"

namespace fenk::testkit {

std::unique_ptr<NtfsVolume> NtfsVolume::make(std::filesystem::path const& parent, int megabytes, std::string& reason)
{
    if (!on_path("mkntfs") || !on_path("ntfs-3g")) {
        reason = "mkntfs and ntfs-3g (package ntfs-3g) are needed for a real NTFS volume";
        return nullptr;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        reason = "ntfs-3g needs /dev/fuse, which this system does not offer";
        return nullptr;
    }
    auto const image = parent / "ntfs.img";
    auto const mount = parent / "ntfs";
    std::error_code ignored;
    std::filesystem::create_directories(mount, ignored);
    {
        std::ofstream create(image, std::ios::binary);
    }
    // Widened before multiplying, since 4096 megabytes is 4,294,967,296 bytes and would overflow
    // an int.
    std::filesystem::resize_file(image, static_cast<std::uintmax_t>(megabytes) * 1024 * 1024, ignored);
    // -F is needed because the image is a plain file and not a block device; -Q skips zeroing the
    // whole volume.
    if (!run_quietly({ "mkntfs", "-F", "-Q", "-q", image.string() })) {
        reason = "mkntfs could not format the image";
        return nullptr;
    }
    if (!run_quietly({ "ntfs-3g", image.string(), mount.string() })) {
        reason = "ntfs-3g could not mount the image; it needs root and FUSE";
        return nullptr;
    }
    return std::unique_ptr<NtfsVolume>(new NtfsVolume(image, mount));
}

NtfsVolume::~NtfsVolume()
{
    // ntfs-3g writes its last changes before the unmount returns; a busy volume is
    // detached instead.
    if (::umount(m_mount.c_str()) != 0)
        ::umount2(m_mount.c_str(), MNT_DETACH);
    // The folder can only be removed once nothing is mounted on it, hence after the unmount.
    std::error_code ignored;
    std::filesystem::remove(m_mount, ignored);
    std::filesystem::remove(m_image, ignored);
}

} // namespace fenk::testkit
