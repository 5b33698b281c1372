#include "platform/folder_listing.h"

#include <array>
#include <cstddef>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>

#include "platform/handles.h"
#include "platform/linux/syscall.h"

namespace fenk::platform {

Result<FolderHandle> open_folder_for_listing(FolderHandle const& parent, std::filesystem::path const& name)
{
    return FolderHandle(TRY(sys::openat(parent.native(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW)));
}

Result<FolderHandle> open_folder_for_listing(std::filesystem::path const& folder)
{
    return FolderHandle(TRY(sys::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW)));
}

Result<std::vector<std::filesystem::path>> list_folder(std::filesystem::path const& folder)
{
    return list_folder(TRY(open_folder_for_listing(folder)));
}

Result<std::vector<std::filesystem::path>> list_folder(FolderHandle const& handle)
{
    std::filesystem::path const folder;
    std::vector<std::filesystem::path> names;
    // 32 KiB holds a few hundred entries per call, as readdir's own buffer does.
    alignas(struct dirent64) std::array<std::byte, 32768> buffer;
    for (;;) {
        std::size_t const filled = TRY(sys::getdents64(handle.native(), buffer, folder));
        if (filled == 0)
            return names;
        for (std::size_t offset = 0; offset < filled;) {
            struct dirent64 entry;
            // The records are packed by the kernel; copy the fixed part out rather than
            // read through a pointer whose alignment the record does not promise.
            std::memcpy(&entry, buffer.data() + offset, offsetof(struct dirent64, d_name));
            char const* name
                = reinterpret_cast<char const*>(buffer.data() + offset + offsetof(struct dirent64, d_name));
            std::size_t const length = strnlen(name, entry.d_reclen - offsetof(struct dirent64, d_name));
            std::string_view const text(name, length);
            if (text != "." && text != "..")
                names.emplace_back(std::string(text));
            offset += entry.d_reclen;
        }
    }
}

} // namespace fenk::platform
