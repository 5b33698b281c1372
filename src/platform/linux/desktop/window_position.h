#pragma once

#include <chrono>
#include <optional>
#include <utility>

#include "platform/desktop.h"
#include "platform/linux/desktop/gtk_compat.h"

namespace fenk::desktop {

// Where a window stands and how large it is, as the program sees it, and the place
// and size the program last asked for. UI thread only.
//
// A window manager carries out a request only once it has handled it, and until then
// the X server still has the window at its old place and size. What the program asked
// for counts from the moment it asks, as it does on other systems, so that what it
// reads right after is what it sent; the X server's answer counts again once the
// window has stood still after the request.
//
// A move and a resize asked together reach the window manager in steps (GTK sends the
// new size limits of a fixed-size window apart from the new geometry), and managers
// judge each step on its own: one keeps the window on the screen at its old size and
// so leaves a card shrunk at the bottom of the screen too high, another keeps the old
// bottom edge when the limits grow, and one places a window it maps wherever it likes.
// So once the window has stood still, what it got is compared with what was asked, and
// anything missing is asked for once more; where the manager puts it then stands.
class WindowPosition {
public:
    WindowPosition() = default;
    WindowPosition(WindowPosition const&) = delete;
    WindowPosition& operator=(WindowPosition const&) = delete;
    ~WindowPosition();

    // The outer corner in physical pixels: the frame's, where the window manager
    // draws one.
    platform::PhysicalPosition outer(GtkWindow* window) const;
    // The corner of the client area in physical pixels.
    platform::PhysicalPosition inner(GtkWindow* window) const;
    // The client area's width and height in logical pixels.
    std::pair<int, int> size(GtkWindow* window) const;
    // Asks for the outer corner to go to `outer`.
    void move(GtkWindow* window, platform::PhysicalPosition outer);
    // Asks for the client area to become `width` x `height` logical pixels.
    void resize(GtkWindow* window, int width, int height);
    // The window's configure event: the X server has the outer corner at `outer` and
    // the client area `width` x `height` logical pixels.
    void configured(GtkWindow* window, platform::PhysicalPosition outer, int width, int height);

    // Asks for the window to be maximized; the place and size it has now are where it
    // goes back to.
    void maximize(GtkWindow* window);
    // Asks for a maximized window to be restored. Until the manager has done so, the
    // X server still has it filling the screen; it counts as back at the place and size
    // it had before the program maximized it, so that what is read right after is the
    // window's ordinary geometry.
    void unmaximize(GtkWindow* window);
    // The window's state event: once restored, the geometry from before is forgotten.
    void state_changed(GdkEventWindowState const& state);
    // The user moves or resizes the window (a drag the program hands to the window
    // manager, or GDK's own where none runs): where it ends is the user's, so what the
    // program asked before no longer counts and is not asked for again.
    void user_takes_over();

private:
    using MonotonicClock = std::chrono::steady_clock;
    // How long the window must stand still before what it got is compared with what
    // was asked: long enough for a manager to carry out the steps of one request,
    // short enough that the user sees one motion.
    static constexpr std::chrono::milliseconds still_for { 120 };
    // A request no configure event answers (the window was there already, or the
    // manager ignored it) stops counting after this long.
    static constexpr std::chrono::milliseconds asked_counts_for { 1000 };

    struct Asked {
        std::optional<platform::PhysicalPosition> outer;
        std::optional<std::pair<int, int>> size;
        bool asked_again { false };
        MonotonicClock::time_point until;
    };
    struct Got {
        platform::PhysicalPosition outer;
        std::pair<int, int> size;
    };
    bool live() const;
    std::optional<platform::PhysicalPosition> asked_place(GtkWindow* window) const;
    Asked& ask(GtkWindow* window);
    void wait_for_stillness();
    void compare_with_asked();
    void forget();

    std::optional<Asked> m_asked;
    std::optional<Got> m_got;
    std::optional<Got> m_before_maximized;
    GtkWindow* m_window { nullptr }; // weak: cleared when the window goes
    unsigned m_still_timer { 0 };
};

} // namespace fenk::desktop
