#pragma once

// Bringing the floating F back to where the user left it, and settling it after it
// has moved: kept on a work area and, after a drag, remembered. On the UI thread.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "ipc/app.h"
#include "platform/desktop.h"
#include "quickroute/f_layout.h"

namespace fenk::quickroute {

// Moves the window so that the F lies at its saved place on today's monitors and
// answers the work area's height in logical pixels; none when there is no usable
// saved place or the window could not be moved (the caller places the F otherwise).
std::optional<double> return_f_to_saved_position(
    App const& app, platform::Window& window, std::optional<FLayout> const& layout);

// For the commands that show the quick-route window: true when a layout is stored
// and the window was moved to the F's saved place; false leaves the window where it
// is. Never shows, hides or focuses it; clears the drag mark.
bool restore_f_for_show(App const& app, platform::Window& window);

enum class SavePosition { No, Yes };

// Keeps a visible F on the work area of the monitor that holds it, updates its panel
// side and, with SavePosition::Yes, writes where it now lies to f-position.json.
// Fails with the text of the step that failed.
std::expected<void, std::string> settle_f_position(App const& app, platform::Window& window, SavePosition save);

// The settle, with its failure left as a warning.
void settle_f_position_on_ui_thread(App const& app, platform::Window& window, SavePosition save);

} // namespace fenk::quickroute
