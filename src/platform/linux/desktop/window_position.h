#pragma once

#include <optional>

#include "platform/desktop.h"
#include "platform/linux/desktop/gtk_compat.h"

namespace fenk::desktop {

// Where a window stands, in physical pixels, as the program sees it. UI thread only.
//
// A window manager carries out a move only once it has handled the request, and until
// then the X server still has the window at its old place. A move counts from the
// moment it is asked for, as a move does on other systems, so that what the program
// reads right after moving a window is where it sent it; the X server's answer counts
// again once the window's configure event shows the move handled, wherever the window
// manager put the window.
class WindowPosition {
public:
    // The outer corner: the frame's, where the window manager draws one.
    platform::PhysicalPosition outer(GtkWindow* window) const;
    // The corner of the client area.
    platform::PhysicalPosition inner(GtkWindow* window) const;
    // Asks for the outer corner to go to `outer`.
    void move(GtkWindow* window, platform::PhysicalPosition outer);
    // The window's configure event: the X server has the outer corner at `outer`.
    void configured(platform::PhysicalPosition outer);

private:
    struct PendingMove {
        platform::PhysicalPosition from;
        platform::PhysicalPosition to;
    };
    std::optional<PendingMove> m_pending;
};

} // namespace fenk::desktop
