#pragma once

#include "ipc/app.h"

namespace fenk::shell {

// Creates the eleven shared states and registers them, in this fixed order: the
// transfer control, the conflict channel, the pending quick route, the hotkey
// status, the scan session, the keep-awake handle, the presentation, the floating
// F's position, the copy slot, the retry plans and the failed-file ledger.
void register_shared_states(App const& app);

} // namespace fenk::shell
