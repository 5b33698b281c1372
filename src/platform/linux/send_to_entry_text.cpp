#include "platform/linux/send_to_entry_text.h"

#include <fmt/format.h>

#include "platform/linux/autostart_entry.h"

namespace fenk::platform {

std::string shell_quoted(std::string_view text)
{
    std::string quoted = "'";
    for (char const c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string send_to_script(std::string_view program)
{
    return fmt::format(R"(#!/bin/sh
# Written by Fenk: sends the selected files and folders to Fenk.
program={}
for path do
    case "$path" in
        /*) ;;
        *) path="$PWD/$path" ;;
    esac
    set -- "$@" "$path"
    shift
done
exec "$program" "$@"
)",
        shell_quoted(program));
}

// Nemo reads Exec as a key file string (whose backslash escapes it undoes), then
// substitutes its %-codes (a literal percent sign is "%%"), then splits the line as
// GLib's shell parser does: each layer is written for in the opposite order.
std::string nemo_action(std::string_view program)
{
    std::string escaped;
    for (char const c : shell_quoted(program)) {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return fmt::format("[Nemo Action]\n"
                       "Name=Send to Fenk\n"
                       "Comment=Send the selected files and folders to Fenk\n"
                       "Exec={} %F\n"
                       "Icon-Name=fenk\n"
                       "Selection=notnone\n"
                       "Extensions=any;\n",
        desktop_string_value(escaped));
}

std::string kde_service_menu(std::string_view program)
{
    return fmt::format("[Desktop Entry]\n"
                       "Type=Service\n"
                       "MimeType=all/all;\n"
                       "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                       "Actions=SendToFenk\n"
                       "\n"
                       "[Desktop Action SendToFenk]\n"
                       "Name=Send to Fenk\n"
                       "Icon=fenk\n"
                       "Exec={} %F\n",
        desktop_exec_argument(program));
}

} // namespace fenk::platform
