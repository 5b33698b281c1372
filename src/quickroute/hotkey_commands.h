#pragma once

#include "ipc/dispatcher.h"

namespace fenk::quickroute {

// get_hotkey_status and get_hotkey_registration_error.
void register_hotkey_commands(CommandTable& table);

} // namespace fenk::quickroute
