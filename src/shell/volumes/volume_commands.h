#pragma once

namespace fenk {
class CommandTable;
}

namespace fenk::shell {

// list_volumes and describe_paths.
void register_volume_commands(CommandTable& table);

} // namespace fenk::shell
