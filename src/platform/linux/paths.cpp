/*
 * Chooses per-user folders from the environment and turns paths into text and back. Both folder
 * functions take the first variable that serves and only name a folder; they create nothing.
 * path_text can lose bytes that are not UTF-8, so its result must not be used to open a file,
 * while path_exact_text and path_from_text keep the bytes.
 */
#include "platform/paths.h"

#include <cstdlib>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/environment.h"
#include "platform/linux/syscall.h"
#include "support/text.h"

namespace fenk::platform {
namespace { } // namespace

Result<std::filesystem::path> user_data_folder()
{
    if (auto data_home = absolute_from_environment("XDG_DATA_HOME"))
        return *data_home;
    if (auto home = absolute_from_environment("HOME"))
        return *home / ".local" / "share";
    return std::unexpected(Error::custom(ErrorKind::NotFound, "unknown path"));
}

std::filesystem::path private_temporary_folder(std::string_view identifier)
{
    // `su` without a login keeps the first user's runtime folder: only one's own is used.
    if (auto runtime = absolute_from_environment("XDG_RUNTIME_DIR")) {
        auto const info = sys::stat(*runtime);
        if (info && S_ISDIR(info->st_mode) && info->st_uid == geteuid())
            return *runtime / std::string(identifier);
    }
    auto const temp = absolute_from_environment("TMPDIR").value_or("/tmp");
    // The user's number keeps users apart in a shared folder: "app" for user 1000 gives
    // /tmp/app-1000.
    return temp / fmt::format("{}-{}", identifier, geteuid());
}

std::string path_text(std::filesystem::path const& path) { return utf8_lossy(path.native()); }

std::string path_exact_text(std::filesystem::path const& path) { return path.native(); }

std::filesystem::path path_from_text(std::string_view text) { return std::filesystem::path(std::string(text)); }

} // namespace fenk::platform
