#pragma once

namespace fenk {
class CommandTable;
}

namespace fenk::quickroute {

// record_hotkey_diagnostic and get_hotkey_diagnostics.
void register_diagnostics_commands(CommandTable& table);

} // namespace fenk::quickroute
