/*
 * Builds the text of a login entry with two layers of escaping. The name gets the string escapes
 * alone, while the program's path is first quoted as a command argument and then passed through
 * the same string escapes.
 */
#include "platform/linux/autostart_entry.h"

#include <fmt/format.h>

#include "platform/paths.h"

namespace fenk::platform {

std::string autostart_entry_name(std::string_view identifier) { return fmt::format("{}.desktop", identifier); }

std::string autostart_entry_text(AutostartProgram const& program)
{
    return fmt::format("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name={}\n"
                       "Exec={}\n",
        desktop_string_value(program.name), desktop_exec_argument(path_text(program.executable)));
}

std::string desktop_exec_argument(std::string_view argument)
{
    // Readers undo the layers in the opposite order: string escapes first (a key
    // file parser), then field codes ("%%"), then the quoting (a shell-like split).
    std::string quoted = "\"";
    // For /opt/a$1% the loop gives "/opt/a\$1%%", and the string escapes then double the
    // backslash: "/opt/a\\$1%%".
    for (char const c : argument) {
        switch (c) {
        case '"':
        case '`':
        case '$':
        case '\\':
            quoted += '\\';
            quoted += c;
            break;
        case '%':
            quoted += "%%";
            break;
        default:
            quoted += c;
        }
    }
    quoted += '"';
    return desktop_string_value(quoted);
}

std::string desktop_string_value(std::string_view text)
{
    std::string value;
    value.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        // A raw line feed would end the key's line, and the rest would be read as a line of its
        // own.
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        case ' ':
            // Only a blank at index 0 needs this; an Exec argument never has one there, as it
            // starts with its quote.
            value += i == 0 ? "\\s" : " ";
            break;
        default:
            value += c;
        }
    }
    return value;
}

} // namespace fenk::platform
