#include "platform/download_mark.h"

#include <array>
#include <cerrno>
#include <string_view>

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

// Whether a listing of NUL-ended names holds `name`.
bool lists_name(std::string_view names, std::string_view name)
{
    while (!names.empty()) {
        auto const end = names.find('\0');
        if (names.substr(0, end) == name)
            return true;
        if (end == std::string_view::npos)
            break;
        names.remove_prefix(end + 1);
    }
    return false;
}

} // namespace

Result<DownloadMark> read_download_mark(FileHandle const& file)
{
    // Most files carry no attribute at all: one listing answers for all three names.
    auto const names = sys::flistxattr(file.native(), {});
    if (!names) {
        if (names.error().native_code() == ENOTSUP)
            return DownloadMark {};
        return std::unexpected(names.error());
    }
    DownloadMark mark;
    for (char const* name : mark_attributes) {
        if (!lists_name(*names, name))
            continue;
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
