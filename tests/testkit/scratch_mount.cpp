/*
 * Makes a folder, mounts a file system on it and hands back an owner whose destructor unmounts it
 * and removes the folder again.
 */
#include "testkit/scratch_mount.h"

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace fenk::testkit {

std::unique_ptr<ScratchMount> ScratchMount::make(std::filesystem::path const& parent, std::string const& name,
    std::string const& type, std::string const& options, std::string& reason)
{
    auto const point = parent / name;
    std::error_code ignored;
    std::filesystem::create_directories(point, ignored);
    if (::mount(type.c_str(), point.c_str(), type.c_str(), MS_NOSUID | MS_NODEV,
            options.empty() ? nullptr : options.c_str())
        != 0) {
        // Saved at once, as building the message and removing the folder may change errno.
        int const error = errno;
        reason = "cannot mount a " + type + " for this test (" + std::strerror(error)
            + "); it needs root and a system that allows mounts";
        std::filesystem::remove(point, ignored);
        return nullptr;
    }
    return std::unique_ptr<ScratchMount>(new ScratchMount(point));
}

// Detaching works even while files on the mount are still open. The unmount comes first because a
// folder that is still a mount point cannot be removed.
ScratchMount::~ScratchMount()
{
    ::umount2(m_path.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
}

} // namespace fenk::testkit
