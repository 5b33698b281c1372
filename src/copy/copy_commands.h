#pragma once

namespace fenk {
class App;
class CommandTable;
} // namespace fenk

namespace fenk::copy {

// copy_files, pause_transfer, resume_transfer and cancel_transfer.
void register_copy_commands(CommandTable& table);

// Asks a running copy to stop, as cancel_transfer does, so that it removes its
// unfinished output before the program ends.
void stop_running_copy(App const& app);

} // namespace fenk::copy
