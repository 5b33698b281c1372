#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace fenk::testkit {

// A small file system mounted for one test (tests run as root): a tmpfs of a few
// MiB gives a real ENOSPC, a ramfs a file system without extended attributes. The
// mount is taken away again when the object goes.
class ScratchMount {
public:
    // Mounts `type` with `options` on a new folder `name` inside `parent`. On failure
    // `reason` says why (no privilege to mount, in a container that forbids it) and
    // the result is empty; callers skip the test with that reason.
    static std::unique_ptr<ScratchMount> make(std::filesystem::path const& parent, std::string const& name,
        std::string const& type, std::string const& options, std::string& reason);
    ~ScratchMount();
    ScratchMount(ScratchMount const&) = delete;
    ScratchMount& operator=(ScratchMount const&) = delete;

    std::filesystem::path const& path() const { return m_path; }

private:
    explicit ScratchMount(std::filesystem::path path)
        : m_path(std::move(path))
    { }

    std::filesystem::path m_path;
};

} // namespace fenk::testkit
