#pragma once

#include <chrono>

#include "ipc/app.h"

namespace fenk::shell {

// How long quitting waits for a cancelled copy to remove its unfinished output.
inline constexpr std::chrono::seconds copy_cleanup_limit { 5 };

// Quits at once when no copy holds the copy slot; otherwise asks first, one
// question at a time, without waiting for the answer.
void confirm_quit(App const& app);

// The answer to the question. "Quit" cancels the running copy, waits for it to
// clean up (at most `copy_cleanup_limit`) and then ends the process; any other
// answer changes nothing.
void on_quit_answer(App const& app, bool confirmed);

} // namespace fenk::shell
