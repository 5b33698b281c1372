#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace fenk::testkit {

// A real disk file system for one test: an image file formatted with mkfs.{type}
// (ext4, xfs, btrfs) and mounted through a loop device on a new folder, unmounted
// and deleted again when the object goes. Tests run as root.
class LoopVolume {
public:
    // Makes the volume inside `parent`, as small as the file system allows. On
    // failure `reason` says why (the formatting tool is missing, no loop device, no
    // privilege to mount) and the result is empty; callers skip the test with it.
    static std::unique_ptr<LoopVolume> make(
        std::filesystem::path const& parent, std::string const& type, std::string& reason);
    ~LoopVolume();
    LoopVolume(LoopVolume const&) = delete;
    LoopVolume& operator=(LoopVolume const&) = delete;

    std::filesystem::path const& path() const { return m_mount; }
    // What an ordinary user may still write there.
    std::uint64_t free_bytes() const;
    // Takes the free space but `left` bytes with a file of reserved blocks (no data
    // is written); gives false when the file system would not reserve it.
    bool fill_leaving(std::uint64_t left);

private:
    LoopVolume(std::filesystem::path image, std::filesystem::path mount)
        : m_image(std::move(image))
        , m_mount(std::move(mount))
    { }

    std::filesystem::path m_image;
    std::filesystem::path m_mount;
};

} // namespace fenk::testkit
