#pragma once

// What the F commands answer, and how the quick route stays usable when the
// floating F cannot be shaped or placed.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "ipc/app.h"
#include "platform/desktop.h"
#include "support/json.h"

namespace fenk::quickroute {

struct FPlaced {
    double available_height { 0 }; // logical pixels of the monitor's work area
};
struct FRegionApplied { };
struct FRectangularFallback {
    std::string message;
};
struct FMainWindowFallback {
    std::string message;
};
using FPlacementResult = std::variant<FPlaced, FRegionApplied, FRectangularFallback, FMainWindowFallback>;

// {"state": ...} first, then the case's own key.
Json f_placement_json(FPlacementResult const& result);

// Gives the window its whole rectangle back. Fails with the desktop's text.
std::expected<void, std::string> restore_rectangular_quick_route(platform::Window& window);

// Hides the F, removes its region and shows the rectangular quick-route window, or
// the main window when that fails; answers which fallback took place, or an error
// text when nothing could be shown. `operation` and `failure` name what failed.
std::expected<FPlacementResult, std::string> recover_from_f_failure(
    std::string_view operation, std::string_view failure, platform::Window& window, App const& app);

} // namespace fenk::quickroute
