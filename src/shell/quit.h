#pragma once

#include <chrono>

#include "ipc/app.h"

namespace fenk::shell {

// How long quitting waits for a cancelled copy to remove its unfinished output.
inline constexpr std::chrono::seconds copy_cleanup_limit { 5 };

// How long the runtime's work may go on once the event loop has ended; then the
// process ends without it.
inline constexpr std::chrono::seconds shutdown_limit = copy_cleanup_limit;

// Quits at once when no copy holds the copy slot; otherwise asks first, one
// question at a time, without waiting for the answer.
void confirm_quit(App const& app);

// The answer to the question. "Quit" cancels the running copy, waits for it to
// clean up (at most `copy_cleanup_limit`) and then ends the process; any other
// answer changes nothing.
void on_quit_answer(App const& app, bool confirmed);

// The session ends (logout, shutdown, a termination signal): quits as the answer
// "Quit" does, without asking.
void quit_without_asking(App const& app);

} // namespace fenk::shell
