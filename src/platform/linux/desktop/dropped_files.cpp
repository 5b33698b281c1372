#include "platform/linux/desktop/dropped_files.h"

#include <glib.h>

namespace fenk::desktop {
namespace {

bool is_this_machine(gchar const* host)
{
    return host == nullptr || *host == '\0' || g_ascii_strcasecmp(host, "localhost") == 0
        || g_ascii_strcasecmp(host, g_get_host_name()) == 0;
}

} // namespace

std::vector<std::string> dropped_file_paths(std::string_view uri_list)
{
    std::vector<std::string> paths;
    gchar** uris = g_uri_list_extract_uris(std::string(uri_list).c_str());
    for (gchar** uri = uris; uri && *uri; ++uri) {
        // Only local files have paths; other addresses are left out. A file of another
        // machine has a path too, which here would name whatever lies there locally.
        gchar* host = nullptr;
        if (gchar* path = g_filename_from_uri(*uri, &host, nullptr)) {
            if (is_this_machine(host))
                paths.emplace_back(path);
            g_free(path);
        }
        g_free(host);
    }
    g_strfreev(uris);
    return paths;
}

} // namespace fenk::desktop
