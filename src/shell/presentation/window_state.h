#pragma once

#include "ipc/app.h"

namespace fenk::shell {

// Writes the saved compact position and full geometry to window-state.json. Holds
// the window-state lock throughout, and the presentation state's lock only while it
// copies the two parts. Failures are warnings.
void save_window_state(App const& app);

// Fills the presentation state's saved parts from window-state.json; called once by
// the setup step. A missing or unreadable file leaves both parts absent.
void load_window_state(App const& app);

} // namespace fenk::shell
