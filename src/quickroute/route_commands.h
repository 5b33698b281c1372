#pragma once

#include "ipc/dispatcher.h"

namespace fenk::quickroute {

// The hand-over and quick-route window commands: take_pending_send_to_fenk, the
// pending-route queries, show_quick_route, hide_quick_route, show_main_window,
// show_f_for_transfer and update_tray_tooltip.
void register_route_commands(CommandTable& table);

} // namespace fenk::quickroute
