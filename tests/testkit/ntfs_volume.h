#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace fenk::testkit {

// A real NTFS volume for one test: an image file formatted with mkntfs and mounted
// with ntfs-3g (package ntfs-3g) on a new folder, unmounted again when the object
// goes. Tests run as root.
class NtfsVolume {
public:
    // Makes a volume of `megabytes` inside `parent`. On failure `reason` says why (the
    // tools are missing, FUSE is not available) and the result is empty; callers skip
    // the test with that reason.
    static std::unique_ptr<NtfsVolume> make(std::filesystem::path const& parent, int megabytes, std::string& reason);
    ~NtfsVolume();
    NtfsVolume(NtfsVolume const&) = delete;
    NtfsVolume& operator=(NtfsVolume const&) = delete;

    // Where the volume is mounted.
    std::filesystem::path const& path() const { return m_mount; }

private:
    NtfsVolume(std::filesystem::path image, std::filesystem::path mount)
        : m_image(std::move(image))
        , m_mount(std::move(mount))
    { }

    std::filesystem::path m_image;
    std::filesystem::path m_mount;
};

} // namespace fenk::testkit
