#include "platform/stored_file.h"

#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "platform/linux/syscall.h"
#include "platform/paths.h"

namespace fenk::platform {

Result<std::string> read_stored_file(std::filesystem::path const& path, std::uint64_t max_bytes)
{
    auto file = TRY(File::open(path,
        OpenOptions {
            .links = Links::DoNotFollow,
            .kinds = FileKinds::RegularOnly,
        }));
    auto const too_large = [&] {
        return std::unexpected(Error::custom(
            ErrorKind::InvalidData, fmt::format("{} is larger than {} bytes", path_text(path), max_bytes)));
    };
    if (TRY(file.size()) > max_bytes)
        return too_large();
    // The file may grow while it is read: the cap holds for what is read, too.
    std::string content;
    std::array<std::byte, 65536> chunk {};
    for (;;) {
        std::size_t const count = TRY(file.read(chunk));
        if (count == 0)
            return content;
        if (content.size() + count > max_bytes)
            return too_large();
        content.append(reinterpret_cast<char const*>(chunk.data()), count);
    }
}

Result<File> open_stored_file_for_append(std::filesystem::path const& path, unsigned create_mode)
{
    return File::open(path,
        OpenOptions {
            .access = Access::ReadWrite,
            .creation = Creation::OpenOrCreate,
            .append = true,
            .links = Links::DoNotFollow,
            .kinds = FileKinds::RegularOnly,
            .create_mode = create_mode,
        });
}

Result<File> create_fresh_sibling(std::filesystem::path const& sibling, unsigned create_mode)
{
    // unlink removes a link itself, never what it points to.
    if (auto removed = sys::unlink(sibling); !removed && removed.error().native_code() != ENOENT)
        return std::unexpected(removed.error());
    return File::open(sibling,
        OpenOptions {
            .access = Access::Write,
            .creation = Creation::CreateNew,
            .links = Links::DoNotFollow,
            .create_mode = create_mode,
        });
}

} // namespace fenk::platform
