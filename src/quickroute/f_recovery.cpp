/*
 * Turns a failed F operation into a window the user can still work with, and writes the outcome as
 * JSON. Recovery goes down a ladder: the quick-route window as a plain rectangle, then the main
 * window, then an error. It stops at the first rung that works, and failures met on the way are
 * collected into the resulting text.
 */
#include "quickroute/f_recovery.h"

#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace fenk::quickroute {

Json f_placement_json(FPlacementResult const& result)
{
    Json answer = Json::object();
    std::visit(
        [&answer](auto const& value) {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, FPlaced>) {
                answer["state"] = "placed";
                // JSON has no infinity or NaN, so such a height is answered as null.
                answer["availableHeight"]
                    = std::isfinite(value.available_height) ? Json(value.available_height) : Json(nullptr);
            } else if constexpr (std::is_same_v<Case, FRegionApplied>) {
                answer["state"] = "applied";
            } else if constexpr (std::is_same_v<Case, FRectangularFallback>) {
                answer["state"] = "rectangularFallback";
                answer["message"] = value.message;
            } else {
                // This branch takes whatever the tests above leave over. Another variant case with
                // a `message` would compile and be reported as the main window, so it needs its
                // own branch.
                answer["state"] = "mainWindowFallback";
                answer["message"] = value.message;
            }
        },
        result);
    return answer;
}

std::expected<void, std::string> restore_rectangular_quick_route(platform::Window& window)
{
    // A window that is gone answers the desktop's own text; a refusal of the region
    // itself is ours.
    if (auto removed = window.set_region(std::nullopt); !removed)
        return std::unexpected(removed.error().kind() == ErrorKind::Unavailable
                ? removed.error().message()
                : std::string("Could not restore the rectangular QuickRoute window"));
    return {};
}

std::expected<FPlacementResult, std::string> recover_from_f_failure(
    std::string_view operation, std::string_view failure, platform::Window& window, App const& app)
{
    std::optional<std::string> hide_error;
    // A failed hide does not stop the recovery; its text is only kept for the final message.
    if (auto hidden = window.hide(); !hidden)
        hide_error = hidden.error().message();

    std::string rectangular_error;
    // The window is shown only once its region is gone, since otherwise it would come back still
    // cut to the F. Either failure leads on to the main window.
    if (auto restored = restore_rectangular_quick_route(window); !restored) {
        rectangular_error = restored.error();
    } else if (auto shown = window.show(); !shown) {
        rectangular_error = shown.error().message();
    } else {
        // A region failure reads, for instance, "F region update failed (SetWindowRgn failed);
        // native region cleared and rectangular QuickRoute shown", with the hide error appended if
        // there was one.
        return FRectangularFallback { fmt::format(
            "{} failed ({}); native region cleared and rectangular QuickRoute shown{}", operation, failure,
            hide_error ? fmt::format("; overlay hide also failed ({})", *hide_error) : std::string()) };
    }

    std::string const hide_suffix = hide_error ? fmt::format("; overlay hide failed ({})", *hide_error) : std::string();
    std::string main_error;
    // The lookup may give no window, which counts as a failed rung just like a refused show.
    if (auto const main = app.desktop().window("main"); !main) {
        main_error = "main window is unavailable";
    } else if (auto shown = main->show(); !shown) {
        main_error = shown.error().message();
    } else {
        return FMainWindowFallback { fmt::format(
            "{} failed ({}); rectangular QuickRoute recovery failed ({}); main window shown{}", operation, failure,
            rectangular_error, hide_suffix) };
    }
    // Reached only when neither window could be shown; the caller gets an error instead of a
    // fallback.
    return std::unexpected(
        fmt::format("{} failed ({}); rectangular QuickRoute recovery failed ({}); main-window recovery failed ({}){}",
            operation, failure, rectangular_error, main_error, hide_suffix));
}

} // namespace fenk::quickroute
