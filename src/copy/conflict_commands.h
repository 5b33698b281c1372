#pragma once

namespace fenk {
class CommandTable;
}

namespace fenk::copy {

// resolve_conflict. The other transfer commands come with the copy command.
void register_conflict_commands(CommandTable& table);

} // namespace fenk::copy
