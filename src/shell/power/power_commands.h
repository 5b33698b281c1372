#pragma once

namespace fenk {
class CommandTable;
}

namespace fenk::shell {

// set_taskbar_progress, set_keep_awake and run_completion_action.
void register_power_commands(CommandTable& table);

} // namespace fenk::shell
