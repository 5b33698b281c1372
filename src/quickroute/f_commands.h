#pragma once

// The floating F's commands: apply_f_region, clear_f_region,
// place_f_on_pointer_monitor and begin_f_drag, each only for the quick-route window.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/app.h"
#include "platform/desktop.h"
#include "quickroute/f_layout.h"
#include "quickroute/f_recovery.h"

namespace fenk {
class CommandTable;
}

namespace fenk::quickroute {

void register_f_commands(CommandTable& table);

// The UI-thread work of the commands, each answering through `reply` once.
using FPlacementReply = std::function<void(std::expected<FPlacementResult, std::string>)>;
void apply_f_region_on_ui_thread(
    App const& app, platform::Window& window, FLayout const& layout, FPlacementReply const& reply);
void clear_f_region_on_ui_thread(
    platform::Window& window, std::function<void(std::expected<void, std::string>)> const& reply);
void place_f_on_ui_thread(
    App const& app, platform::Window& window, std::optional<FLayout> const& layout, FPlacementReply const& reply);

} // namespace fenk::quickroute
