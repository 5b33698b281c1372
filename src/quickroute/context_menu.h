#pragma once

// The file manager's "Send to Fenk" entry, which starts the installed program with
// the selected items' paths.

#include <expected>
#include <string>

#include "ipc/dispatcher.h"

namespace fenk::quickroute {

// Writes the entries for files and folders, naming the installed program. Fails with
// "exe path: {}" when there is no installed program to name, or with the system's
// text when an entry cannot be written.
std::expected<void, std::string> register_context_menu();

// Removes the entries; never fails.
void unregister_context_menu();

bool is_context_menu_registered();

// register_context_menu, unregister_context_menu and is_context_menu_registered.
void register_context_menu_commands(CommandTable& table);

} // namespace fenk::quickroute
