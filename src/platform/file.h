#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "support/result.h"

namespace fenk::platform {

enum class Access : std::uint8_t { Read, Write, ReadWrite };
enum class Creation : std::uint8_t {
    OpenExisting, // fails when the file is missing
    OpenOrCreate,
    CreateNew, // fails when the name is taken
};
enum class Links : std::uint8_t { Follow, DoNotFollow };
enum class FileKinds : std::uint8_t {
    Any,
    // Opened without blocking (a FIFO or a device never holds the caller up) and
    // refused unless it is a regular file.
    RegularOnly,
};

struct OpenOptions {
    Access access { Access::Read };
    Creation creation { Creation::OpenExisting };
    bool append { false };
    // A link in the last component is refused rather than followed.
    Links links { Links::Follow };
    FileKinds kinds { FileKinds::Any };
    // Permissions of a created file, before the process's mask.
    unsigned create_mode { 0666 };
};

// An open file. Move-only; closed by the destructor. Every call that fails returns
// the operating-system error with the file's path.
class File {
public:
    static Result<File> open(std::filesystem::path const& path, OpenOptions const& options);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(File const&) = delete;
    File& operator=(File const&) = delete;
    ~File();

    // Reads up to buffer.size() bytes; 0 means the end of the file.
    Result<std::size_t> read(std::span<std::byte> buffer);
    // Reads from the current position to the end.
    Result<std::string> read_to_end();
    // Writes every byte; a write that accepts nothing fails with
    // "failed to write whole buffer".
    Result<void> write_all(std::string_view bytes);
    Result<std::uint64_t> size() const;
    Result<void> seek(std::uint64_t offset);
    Result<void> set_size(std::uint64_t size);
    // Flushes data and metadata to the device.
    Result<void> sync();

    std::filesystem::path const& path() const { return m_path; }
    int native_handle() const { return m_fd; }

private:
    File(int fd, std::filesystem::path path);

    int m_fd { -1 };
    std::filesystem::path m_path;
};

} // namespace fenk::platform
