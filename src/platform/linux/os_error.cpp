/*
 * Turns an errno value and the name of the failed call into an Error. os_error fills it from two
 * separate switches, one for a coarse ErrorKind and one for a Windows code, and adds the system's
 * text. last_os_error hands it the current errno, so nothing that can change errno may run between
 * the failed call and it. os_error_message takes the same path with an empty call name and keeps
 * only the message.
 */
#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace fenk::platform {
namespace {

// A code that lies in none of the front end's sets.
constexpr WindowsCode unmapped_code = 31;

ErrorKind kind_for(int native_code)
{
    switch (native_code) {
    case ENOENT:
        return ErrorKind::NotFound;
    case EEXIST:
        return ErrorKind::AlreadyExists;
    case EACCES:
    case EPERM:
        return ErrorKind::PermissionDenied;
    case EINVAL:
        return ErrorKind::InvalidInput;
    case ENOTSUP:
        return ErrorKind::Unsupported;
    case EINTR:
        return ErrorKind::Interrupted;
    case ENOSPC:
    case EDQUOT:
        return ErrorKind::StorageFull;
    case EAGAIN:
    case EBUSY:
        return ErrorKind::Unavailable;
    default:
        return ErrorKind::Other;
    }
}

// A prefix match, so variants of a call count too: "renameat2", "linkat" and "mkdirat" pass,
// "openat" does not.
bool creates_by_name(std::string_view call)
{
    return call.starts_with("rename") || call.starts_with("link") || call.starts_with("mkdir");
}

} // namespace

// The groups differ from those of kind_for: EISDIR shares 5 with EACCES although its kind is
// Other, and EAGAIN, whose kind is Unavailable, has no case here and gets unmapped_code.
WindowsCode windows_code_for(int native_code, std::string_view call)
{
    switch (native_code) {
    case EACCES:
    case EPERM:
    case EISDIR:
        return 5;
    case ENOENT:
        return 2;
    case ENOTDIR:
        return 3;
    case EEXIST:
        // The one case that depends on the call: EEXIST from "mkdirat" gives 183, from "openat"
        // 80.
        return creates_by_name(call) ? 183 : 80;
    case EBUSY:
    case ETXTBSY:
        return 32;
    case ENOSPC:
    case EDQUOT:
        return 112;
    case EROFS:
        return 19;
    case EIO:
        return 1117;
    case ENAMETOOLONG:
        return 206;
    case EMFILE:
    case ENFILE:
        return 4;
    case EINVAL:
        return 87;
    case ENOTSUP:
        return 50; // EOPNOTSUPP has the same value on Linux
    case EXDEV:
        return 17;
    case ENOTEMPTY:
        return 145;
    case EFBIG:
        return 223;
    case ELOOP:
        return 1921;
    case ENXIO:
    case ENODEV:
        return 21;
    case ENETUNREACH:
    case EHOSTUNREACH:
        return 1231;
    case ESTALE:
    case ECONNRESET:
        return 64;
    default:
        return unmapped_code;
    }
}

Error os_error(std::string_view call, int native_code, std::filesystem::path path)
{
    // strerrordesc_np is thread-safe and independent of the locale, unlike strerror.
    char const* description = strerrordesc_np(native_code);
    std::string text = description ? description : fmt::format("Unknown error {}", native_code);
    return Error::from_os(
        Error::OsDetails {
            .kind = kind_for(native_code),
            .call = std::string(call),
            .native_code = native_code,
            .windows_code = windows_code_for(native_code, call),
            .system_text = std::move(text),
        },
        std::move(path));
}

Error last_os_error(std::string_view call, std::filesystem::path path)
{
    return os_error(call, errno, std::move(path));
}

std::string os_error_message(int native_code) { return os_error("", native_code).message(); }

} // namespace fenk::platform
