#pragma once

namespace fenk {
class CommandTable;
}

namespace fenk::shell {

// set_presentation, get_presentation, hide_presentation, dismiss_presentation,
// set_compact_height and request_attention.
void register_presentation_commands(CommandTable& table);

} // namespace fenk::shell
