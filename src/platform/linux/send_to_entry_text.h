#pragma once

// The texts of the file managers' "Send to Fenk" entries, apart from the file work so
// that their quoting can be checked on its own.

#include <string>
#include <string_view>

namespace fenk::platform {

// `text` as one word of the POSIX shell (and of GLib's g_shell_parse_argv): in single
// quotes, each single quote written as '\''.
std::string shell_quoted(std::string_view text);

// The script Nautilus and Caja run with the selected items as arguments. Relative
// names are made absolute against the folder the file manager runs it in, so that a
// name beginning with "-" is never read as an option.
std::string send_to_script(std::string_view program);

// A Nemo action for files and folders.
std::string nemo_action(std::string_view program);

// A KDE service menu for files and folders (Dolphin, Konqueror).
std::string kde_service_menu(std::string_view program);

} // namespace fenk::platform
