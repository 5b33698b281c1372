#pragma once

// The file manager's "Send to Fenk" entry for the current user: on Windows a verb in
// the user's registry classes, on Linux an entry for each common file manager.

#include <filesystem>

#include "support/result.h"

namespace fenk::platform {

// The program the file manager's entries and the login entry start: the installed
// program. Fails, of kind NotFound, when the running program is not an installed
// one and no installed copy is found where the install step puts it.
Result<std::filesystem::path> installed_program();

// Writes every entry so that it starts `program` with the selected paths, replacing
// earlier ones. Stops at the first failure with the system's error; entries written
// before it stay.
Result<void> write_send_to_entries(std::filesystem::path const& program);

// Removes every entry; missing ones and failures are ignored.
void remove_send_to_entries();

// Whether the entry for files is in place.
bool send_to_entries_present();

} // namespace fenk::platform
