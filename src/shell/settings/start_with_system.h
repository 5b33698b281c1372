#pragma once

#include <expected>
#include <string>

#include "ipc/app.h"

namespace fenk::shell {

// Makes the user's login start this program, or stop starting it, as `run_on_startup`
// says: the start-with-Windows value, an autostart entry on Linux. Opens (creates)
// the place of the registration whatever the flag says; an absent registration to
// remove is no failure. Fails with the text the save command answers.
std::expected<void, std::string> update_start_with_system(App const& app, bool run_on_startup);

} // namespace fenk::shell
