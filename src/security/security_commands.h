#pragma once

#include "ipc/dispatcher.h"

namespace fenk::security {

// The antivirus check, the antivirus status and the VirusTotal scan session's commands.
void register_security_commands(CommandTable& table);

} // namespace fenk::security
