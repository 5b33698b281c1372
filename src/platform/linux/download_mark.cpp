#include "platform/download_mark.h"

#include <array>
#include <cerrno>

#include "platform/linux/syscall.h"

namespace fenk::platform {
namespace {

// Where Windows keeps the zone stream's content and where Linux browsers and
// download tools (wget, curl --xattr, Chromium, Firefox) record the origin.
constexpr std::array<char const*, 3> mark_attributes {
    "user.Zone.Identifier",
    "user.xdg.origin.url",
    "user.xdg.referrer.url",
};

} // namespace

Result<DownloadMark> read_download_mark(FileHandle const& file)
{
    DownloadMark mark;
    for (char const* name : mark_attributes) {
        auto value = sys::fgetxattr(file.native(), name, {});
        if (value) {
            mark.attributes.emplace_back(name, std::move(*value));
            continue;
        }
        int const code = value.error().native_code();
        if (code == ENODATA)
            continue;
        if (code == ENOTSUP)
            return DownloadMark {}; // the source's file system keeps no such attributes
        return std::unexpected(value.error());
    }
    return mark;
}

Result<void> write_download_mark(FileHandle const& file, DownloadMark const& mark)
{
    for (auto const& [name, value] : mark.attributes)
        TRY(sys::fsetxattr(file.native(), name, value, 0, {}));
    return {};
}

} // namespace fenk::platform
