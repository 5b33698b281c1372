/*
 * Hands folders and https pages to the desktop's default programs through GIO. Each opener checks
 * its argument first and starts nothing when the check fails; a launch that GIO refuses comes back
 * as an Unavailable error carrying GIO's message, or a fixed text when it gives none.
 */
#include "platform/linux/desktop/openers.h"

#include <sys/stat.h>

#include "platform/linux/desktop/gtk_compat.h"
#include "platform/linux/syscall.h"
#include "platform/os_error.h"

namespace fenk::desktop {
namespace {

Result<void> launch(char const* uri)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        // The message belongs to the GError, so it is copied before the error is freed.
        std::string const text = error ? error->message : "no program opens it";
        if (error)
            g_error_free(error);
        return std::unexpected(Error::custom(ErrorKind::Unavailable, text));
    }
    return {};
}

} // namespace

Result<void> open_folder_with_default(std::filesystem::path const& folder)
{
    auto const info = TRY(platform::sys::stat(folder));
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(platform::os_error("stat", ENOTDIR, folder));
    // The program the desktop opens folders with, handed the folder itself: should a
    // file take the folder's place after the check, it still reaches the file
    // manager, never the file's own program.
    GRef<GAppInfo> file_manager(g_app_info_get_default_for_type("inode/directory", FALSE));
    if (!file_manager)
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "no program opens folders"));
    GRef<GFile> file(g_file_new_for_path(folder.c_str()));
    // A one-element list on the stack: the launch only borrows it, and `file` keeps the reference
    // and outlives the call.
    GList files { .data = file.get(), .next = nullptr, .prev = nullptr };
    GError* error = nullptr;
    if (!g_app_info_launch(file_manager.get(), &files, nullptr, &error)) {
        std::string const text = error ? error->message : "the file manager did not start";
        if (error)
            g_error_free(error);
        return std::unexpected(Error::custom(ErrorKind::Unavailable, text));
    }
    return {};
}

Result<void> open_https_with_default(std::string const& address)
{
    GUri* parsed = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    // GLib gives the scheme in lower case, so "HTTPS" passes too. An address that does not parse,
    // or whose host is missing or empty, is refused.
    bool const https = parsed && g_strcmp0(g_uri_get_scheme(parsed), "https") == 0 && g_uri_get_host(parsed)
        && *g_uri_get_host(parsed);
    // Freed only now, as the scheme and host strings belong to the parsed address.
    if (parsed)
        g_uri_unref(parsed);
    if (!https)
        return std::unexpected(Error::custom(ErrorKind::InvalidInput, "Only https pages can be opened."));
    return launch(address.c_str());
}

} // namespace fenk::desktop
