#pragma once

#include "ipc/dispatcher.h"
#include "shell/startup.h"

namespace fenk::app {

// Adds every command of the program to the table.
void register_all_commands(CommandTable& table);

// The services start-up runs the program with: every command and the setup step's
// hooks of the subsystems built so far.
shell::StartupServices program_services();

} // namespace fenk::app
