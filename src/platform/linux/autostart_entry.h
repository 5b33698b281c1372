#pragma once

// The XDG desktop entry that starts a program at login. Kept apart from the file work
// so that its quoting can be checked on its own.

#include <string>
#include <string_view>

#include "platform/autostart.h"

namespace fenk::platform {

// The entry's file name in the autostart folder: "{identifier}.desktop".
std::string autostart_entry_name(std::string_view identifier);

// The whole entry: the group header, Type, Name and Exec, each line ending in a line
// feed. Exec holds the program's full path as one quoted argument and nothing else.
std::string autostart_entry_text(AutostartProgram const& program);

// `argument` as one argument of an Exec key, quoted by freedesktop.org's desktop
// entry rules: enclosed in double quotes with `"`, backquote, `$` and `\`
// escaped by a backslash, a literal `%` doubled, and then the escapes of a string
// value applied to the result (so a backslash in the path is written as four).
std::string desktop_exec_argument(std::string_view argument);

// `text` as a value of type string: backslash, line feed, tab and carriage return
// escaped, and a leading blank written as "\s" so that it is not trimmed away.
std::string desktop_string_value(std::string_view text);

} // namespace fenk::platform
