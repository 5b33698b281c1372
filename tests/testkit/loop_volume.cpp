/*
 * Turns a sparse image file into a mounted file system in steps that each depend on the one
 * before: check the tool and loop control, create the file, format, mount. A step that fails gives
 * its reason and an empty pointer, so an object exists only for a mounted volume. The destructor
 * undoes the steps in reverse, and the free space figures come from the mounted system itself.
 */
#include "testkit/loop_volume.h"

#include <fstream>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "testkit/run_program.h"

namespace fenk::testkit {
namespace {

// The smallest image each file system formats without special options.
std::uintmax_t image_megabytes(std::string const& type)
{
    if (type == "xfs")
        return 300;
    if (type == "btrfs")
        return 128;
    return 32;
}

} // namespace

std::unique_ptr<LoopVolume> LoopVolume::make(
    std::filesystem::path const& parent, std::string const& type, std::string& reason)
{
    std::string const mkfs = "mkfs." + type;
    if (!on_path(mkfs)) {
        reason = mkfs + " is needed for a real " + type + " volume";
        return nullptr;
    }
    if (access("/dev/loop-control", R_OK | W_OK) != 0) {
        reason = "a " + type + " image needs a loop device, which this system does not offer";
        return nullptr;
    }
    auto const image = parent / (type + ".img");
    auto const mount = parent / type;
    std::error_code ignored;
    // Errors here and in the resize are dropped because they show up later, when formatting or
    // mounting fails.
    std::filesystem::create_directories(mount, ignored);
    {
        std::ofstream create(image, std::ios::binary);
    }
    // Only the length is set, so the image takes disk space as blocks are written: 128 for btrfs
    // gives 134,217,728 bytes.
    std::filesystem::resize_file(image, image_megabytes(type) * 1024 * 1024, ignored);
    // Each tool asks before it formats over something unless forced; quiet either way.
    std::vector<std::string> format { mkfs, type == "ext4" ? "-F" : "-f", "-q", image.string() };
    if (!run_quietly(format)) {
        reason = mkfs + " could not format the image";
        std::filesystem::remove(image, ignored);
        std::filesystem::remove(mount, ignored);
        return nullptr;
    }
    if (!run_quietly({ "mount", "-t", type, "-o", "loop,nosuid,nodev", image.string(), mount.string() })) {
        reason = "the " + type + " image could not be mounted; it needs root and a loop device";
        std::filesystem::remove(image, ignored);
        std::filesystem::remove(mount, ignored);
        return nullptr;
    }
    return std::unique_ptr<LoopVolume>(new LoopVolume(image, mount));
}

LoopVolume::~LoopVolume()
{
    // The loop device goes with the last unmount (mount -o loop sets it to clear
    // itself); a busy volume is detached instead.
    if (::umount(m_mount.c_str()) != 0)
        ::umount2(m_mount.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove(m_mount, ignored);
    std::filesystem::remove(m_image, ignored);
}

// Counts the blocks open to unprivileged users, in units of the fragment size, so blocks kept back
// for root are left out. A failed query reads as 0.
std::uint64_t LoopVolume::free_bytes() const
{
    struct statvfs facts { };
    if (::statvfs(m_mount.c_str(), &facts) != 0)
        return 0;
    return static_cast<std::uint64_t>(facts.f_bavail) * facts.f_frsize;
}

bool LoopVolume::fill_leaving(std::uint64_t left)
{
    auto const free = free_bytes();
    if (free <= left)
        return free == left;
    int const fd = ::open((m_mount / ".filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // With 10,000,000 bytes free and 1,000,000 to leave, 9,000,000 are reserved. posix_fallocate
    // returns its error number directly, so 0 is success, and the fsync must succeed too.
    bool const reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(free - left)) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    return reserved;
}

} // namespace fenk::testkit
