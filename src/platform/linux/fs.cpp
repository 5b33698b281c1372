/*
 * Makes folders, reads whole files, and replaces or removes them, passing failures back as
 * results. replace_file_atomically writes a temporary file beside the target, flushes it and
 * renames it over the target, so a reader sees the old content or the new, never a mixture. It
 * makes no folders, so the target's folder has to exist before the call.
 */
#include "platform/fs.h"

#include <atomic>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/linux/syscall.h"
#include "platform/os_error.h"

namespace fenk::platform {

Result<void> create_directories(std::filesystem::path const& path, unsigned mode)
{
    if (path.empty())
        return {};
    auto const existing = sys::stat(path);
    if (existing) {
        if (S_ISDIR(existing->st_mode))
            return {};
        return std::unexpected(os_error("mkdir", EEXIST, path));
    }
    if (existing.error().native_code() != ENOENT)
        return std::unexpected(existing.error());

    auto const parent = path.parent_path();
    // The parent of "/" is "/" itself, where the recursion has to end. The parents are made with
    // the default mode; the caller's mode is for the last folder only.
    if (!parent.empty() && parent != path)
        TRY(platform::create_directories(parent));
    auto const made = sys::mkdir(path, static_cast<mode_t>(mode));
    if (!made && made.error().native_code() != EEXIST)
        return made;
    // Someone else may have made it meanwhile; what matters is that a folder stands.
    auto const now = TRY(sys::stat(path));
    if (!S_ISDIR(now.st_mode))
        return std::unexpected(os_error("mkdir", EEXIST, path));
    return {};
}

Result<void> ensure_private_directory(std::filesystem::path const& path)
{
    auto const parent = path.parent_path();
    if (!parent.empty())
        TRY(platform::create_directories(parent));
    auto const made = sys::mkdir(path, 0700);
    if (!made && made.error().native_code() != EEXIST)
        return made;

    // lstat, not stat: a link planted under this name must not be followed.
    auto const info = TRY(sys::lstat(path));
    // An existing folder that is too open is refused, not tightened: 0755 & 077 leaves 055.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
        return std::unexpected(os_error("mkdir", EACCES, path));
    return {};
}

Result<std::string> read_file(std::filesystem::path const& path)
{
    auto file = TRY(File::open(path, OpenOptions {}));
    return file.read_to_end();
}

Result<void> replace_file_atomically(std::filesystem::path const& path, std::string_view bytes, unsigned create_mode)
{
    static std::atomic<std::uint64_t> counter { 0 };
    // A rename cannot cross file systems, so the temporary file goes into the target's own folder;
    // a bare file name means the current one.
    auto const folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();

    std::filesystem::path temporary;
    std::optional<File> file;
    for (;;) {
        // For settings.json, process 4242 and count 0 this gives .settings.json.4242-0.tmp. If a
        // leftover already has that name, CreateNew fails and the next round tries the next count.
        temporary = folder / fmt::format(".{}.{}-{}.tmp", path.filename().native(), getpid(), counter.fetch_add(1));
        auto opened = File::open(temporary,
            OpenOptions {
                .access = Access::Write,
                .creation = Creation::CreateNew,
                .links = Links::DoNotFollow,
                .create_mode = create_mode,
            });
        if (opened) {
            file.emplace(std::move(*opened));
            break;
        }
        if (opened.error().kind() != ErrorKind::AlreadyExists)
            return std::unexpected(opened.error());
    }

    auto const written = [&]() -> Result<void> {
        TRY(file->write_all(bytes));
        // Has to come before the rename: otherwise a crash could leave the target's name on data
        // that never reached the disk.
        TRY(file->sync());
        file.reset();
        // A link at this path is itself replaced, and the old file's permissions are not carried
        // over.
        TRY(sys::rename(temporary, path));
        return {};
    }();
    if (!written) {
        file.reset();
        (void)sys::unlink(temporary);
        return written;
    }

    // The rename is durable only once the folder itself is flushed.
    if (auto const dir_fd = sys::open(folder, O_RDONLY | O_DIRECTORY)) {
        (void)sys::fsync(*dir_fd, folder);
        // The result of the folder's flush is dropped, as the target already has its new content.
        sys::close(*dir_fd);
    }
    return {};
}

Result<void> remove_file(std::filesystem::path const& path) { return sys::unlink(path); }

} // namespace fenk::platform
