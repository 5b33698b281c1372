#pragma once

// Reading and applying the main window's client rectangle.

#include <optional>
#include <string>

#include "platform/desktop.h"
#include "shell/presentation_state.h"

namespace fenk::shell {

// The first failure of a sequence of window operations; later ones are dropped.
class FirstError {
public:
    template <typename T> void record(Result<T> const& result)
    {
        if (!result && !m_text)
            m_text = result.error().message();
    }
    void record(std::string text)
    {
        if (!m_text)
            m_text = std::move(text);
    }
    std::optional<std::string> const& text() const { return m_text; }

private:
    std::optional<std::string> m_text;
};

Rect rect_of(platform::ScreenArea const& area);

// The outer position that puts the client area's top-left corner at (x, y). A
// position that cannot be read gives no offset.
platform::PhysicalPosition add_frame_offset(platform::Window const& window, std::int32_t x, std::int32_t y);

// Moves and sizes the window so that its client area becomes `rect`, growing after
// the move and shrinking before it, and tries once more when the result differs.
void apply_window_rect(platform::Window& window, Rect rect, FirstError& first_error);

// The client area, absent when the position or the size cannot be read.
std::optional<Rect> read_window_rect(platform::Window const& window);

// The window's current monitor, else the primary one; failed queries count as none.
std::optional<platform::Monitor> current_work_area(platform::Window const& window, platform::Desktop& desktop);

} // namespace fenk::shell
