/*
 * Translates between the client rectangle the presentations work with and the outer position the
 * window is moved by. apply_window_rect corrects for the frame through add_frame_offset, then
 * reads the window back and repeats both steps if it missed the target.
 */
#include "shell/presentation/window_rect.h"

namespace fenk::shell {

Rect rect_of(platform::ScreenArea const& area) { return { area.x, area.y, area.width, area.height }; }

// The frame's thickness is the outer position minus the inner one. With outer x 100 and inner x
// 108, a client area wanted at 200 needs an outer x of 200 + 100 - 108 = 192.
platform::PhysicalPosition add_frame_offset(platform::Window const& window, std::int32_t x, std::int32_t y)
{
    auto const outer = window.outer_position();
    auto const inner = window.inner_position();
    if (!outer || !inner)
        return { x, y };
    // 32-bit arithmetic that wraps, as the window system's own coordinates do.
    auto const add = [](std::int32_t a, std::int32_t b, std::int32_t c) {
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(c));
    };
    return { add(x, outer->x, inner->x), add(y, outer->y, inner->y) };
}

void apply_window_rect(platform::Window& window, Rect rect, FirstError& first_error)
{
    auto const size = window.inner_size();
    auto const position = window.inner_position();
    // Height alone picks the order, and a window that cannot be read counts as growing.
    bool const growing = !size || !position || rect.h > size->height;

    auto const set_size = [&] { first_error.record(window.set_size({ rect.w, rect.h })); };
    auto const set_position
        = [&] { first_error.record(window.set_position(add_frame_offset(window, rect.x, rect.y))); };
    if (growing) {
        set_position();
        set_size();
    } else {
        set_size();
        set_position();
    }

    auto const now_size = window.inner_size();
    auto const now_position = window.inner_position();
    if (!now_size || !now_position)
        return;
    if (*now_size == platform::PhysicalSize { rect.w, rect.h }
        && *now_position == platform::PhysicalPosition { rect.x, rect.y })
        return;
    // The second pass measures the frame offset again, so it corrects a frame that changed during
    // the first, for instance on a monitor with another scale.
    set_size();
    set_position();
}

std::optional<Rect> read_window_rect(platform::Window const& window)
{
    auto const position = window.inner_position();
    auto const size = window.inner_size();
    if (!position || !size)
        return std::nullopt;
    return Rect { position->x, position->y, size->width, size->height };
}

std::optional<platform::Monitor> current_work_area(platform::Window const& window, platform::Desktop& desktop)
{
    if (auto const current = window.current_monitor(); current && *current)
        return **current;
    if (auto const primary = desktop.primary_monitor(); primary && *primary)
        return **primary;
    return std::nullopt;
}

} // namespace fenk::shell
