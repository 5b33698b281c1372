#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "ipc/app.h"
#include "platform/desktop.h"

namespace fenk::shell {

// How long the compact window must stand still before its position is saved.
inline constexpr std::chrono::milliseconds compact_settle_time { 500 };

// Called for every move of the main window, on the UI thread. Counts the user's
// moves of the compact window and starts one saver per burst of moves, on the
// runtime's blocking pool.
void schedule_compact_position_save(App const& app, std::shared_ptr<platform::Window> const& window);

// The saver's body: waits until no move came for the settle time, then stores the
// window's offset on its monitor and writes window-state.json, unless the window
// stands where the program put it. Gives up at once when the program ends.
void save_compact_position_when_settled(App const& app, platform::Window& window, std::uint64_t generation);

} // namespace fenk::shell
