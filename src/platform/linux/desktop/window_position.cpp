/*
 * Answers where a window is and how large, taking either GTK's current answer or the program's
 * last request. The calls that move, resize or unmaximize record what they want through `ask`,
 * which also sets a deadline; until it passes, the getters return the recorded values for a
 * visible window. A configure event for that window restarts a short timer, and when it fires
 * `compare_with_asked` drops the request or sends it a second time. Maximizing, or the user taking
 * over, cancels both request and timer.
 */
#include "platform/linux/desktop/window_position.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace fenk::desktop {
namespace {

int scale_of(GtkWindow* window) { return std::max(gtk_widget_get_scale_factor(GTK_WIDGET(window)), 1); }

// Halves round away from zero: 101 physical pixels at scale 2 give 51, and -101 give -51.
int logical(double physical, int scale) { return static_cast<int>(std::lround(physical / scale)); }

platform::PhysicalPosition server_outer(GtkWindow* window)
{
    int const scale = scale_of(window);
    auto* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    // Without a GDK window, or while hidden, there is no frame to measure, so GTK's own idea of
    // the position is used.
    if (gdk && gtk_widget_get_visible(GTK_WIDGET(window))) {
        GdkRectangle frame {};
        gdk_window_get_frame_extents(gdk, &frame);
        return { frame.x * scale, frame.y * scale };
    }
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    return { x * scale, y * scale };
}

platform::PhysicalPosition server_inner(GtkWindow* window)
{
    int const scale = scale_of(window);
    int x = 0;
    int y = 0;
    if (auto* gdk = gtk_widget_get_window(GTK_WIDGET(window)); gdk && gtk_widget_get_visible(GTK_WIDGET(window)))
        gdk_window_get_origin(gdk, &x, &y);
    else
        gtk_window_get_position(window, &x, &y);
    return { x * scale, y * scale };
}

} // namespace

platform::PhysicalPosition WindowPosition::outer(GtkWindow* window) const
{
    if (auto const place = asked_place(window))
        return *place;
    return server_outer(window);
}

platform::PhysicalPosition WindowPosition::inner(GtkWindow* window) const
{
    auto const inner = server_inner(window);
    auto const place = asked_place(window);
    if (!place)
        return inner;
    // The frame moves with the window: the client area keeps its place inside it.
    auto const outer = server_outer(window);
    // The sum is made in 64 bits and clamped, so extreme coordinates cannot overflow. With the
    // client area at 110, the frame at 100 and a requested place of 500, the result is 510.
    auto const moved = [](std::int32_t at, std::int32_t from, std::int32_t to) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(at) - from + to,
            std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    };
    return { moved(inner.x, outer.x, place->x), moved(inner.y, outer.y, place->y) };
}

std::pair<int, int> WindowPosition::size(GtkWindow* window) const
{
    if (live() && m_asked->size && m_window == window && gtk_widget_get_visible(GTK_WIDGET(window)))
        return *m_asked->size;
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    return { width, height };
}

void WindowPosition::move(GtkWindow* window, platform::PhysicalPosition outer)
{
    int const scale = scale_of(window);
    int const x = logical(outer.x, scale);
    int const y = logical(outer.y, scale);
    gtk_window_move(window, x, y);
    // Records the rounded place that GTK was given, not the caller's: asking for 101 at scale 2
    // records 102. A size still being waited for stays in the same request.
    ask(window).outer = platform::PhysicalPosition { x * scale, y * scale };
}

void WindowPosition::resize(GtkWindow* window, int width, int height)
{
    gtk_window_resize(window, width, height);
    ask(window).size = std::pair { width, height };
}

void WindowPosition::configured(GtkWindow* window, platform::PhysicalPosition outer, int width, int height)
{
    // Kept even when no request is live; only the timer depends on one.
    m_got = Got { outer, { width, height } };
    if (live() && m_window == window)
        wait_for_stillness();
}

void WindowPosition::maximize(GtkWindow* window)
{
    // Must run before the request is dropped below, because `outer` and `size` may answer from it.
    // A window already maximized keeps the earlier record, since its present geometry fills the
    // screen.
    if (!gtk_window_is_maximized(window))
        m_before_maximized = Got { outer(window), size(window) };
    // The manager places and sizes a maximized window: a place or size asked just before
    // (the saved geometry restored under it) is not asked for again once it has.
    if (m_still_timer)
        g_source_remove(std::exchange(m_still_timer, 0));
    m_asked.reset();
    gtk_window_maximize(window);
}

void WindowPosition::unmaximize(GtkWindow* window)
{
    gtk_window_unmaximize(window);
    // GTK's maximized flag changes only with the state event, so it normally still reads true
    // here. If it is false there is no restore to wait for.
    if (!m_before_maximized || !gtk_window_is_maximized(window))
        return;
    auto& asked = ask(window);
    asked.outer = m_before_maximized->outer;
    asked.size = m_before_maximized->size;
}

void WindowPosition::state_changed(GdkEventWindowState const& state)
{
    // The mask matters: a mere focus change on a window not yet maximized also lacks the maximized
    // bit, and would otherwise discard the geometry just saved.
    if ((state.changed_mask & GDK_WINDOW_STATE_MAXIMIZED) && !(state.new_window_state & GDK_WINDOW_STATE_MAXIMIZED))
        m_before_maximized.reset();
}

void WindowPosition::user_takes_over()
{
    if (m_still_timer)
        g_source_remove(std::exchange(m_still_timer, 0));
    m_asked.reset();
}

// Expiry is passive: an overdue request stays stored but is ignored until replaced or reset.
bool WindowPosition::live() const { return m_asked && MonotonicClock::now() < m_asked->until; }

std::optional<platform::PhysicalPosition> WindowPosition::asked_place(GtkWindow* window) const
{
    // A hidden window takes its place when it is shown.
    if (live() && m_asked->outer && m_window == window && gtk_widget_get_visible(GTK_WIDGET(window)))
        return m_asked->outer;
    return std::nullopt;
}

WindowPosition::Asked& WindowPosition::ask(GtkWindow* window)
{
    if (m_window != window) {
        forget();
        m_window = window;
        // GObject sets `m_window` to null when the window goes, so the timer callback never uses a
        // dead window.
        g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&m_window));
    }
    if (!live())
        m_asked = Asked {};
    // Each new request earns its own second attempt and a full deadline.
    m_asked->asked_again = false;
    m_asked->until = MonotonicClock::now() + asked_counts_for;
    return *m_asked;
}

void WindowPosition::wait_for_stillness()
{
    if (m_still_timer)
        g_source_remove(m_still_timer);
    // Restarting makes the delay count from the last event: events at 0, 50 and 100 ms lead to one
    // comparison at about 220 ms.
    m_still_timer = g_timeout_add(
        static_cast<guint>(still_for.count()),
        [](gpointer self) -> gboolean {
            auto* position = static_cast<WindowPosition*>(self);
            // Returning G_SOURCE_REMOVE destroys the source, so its id is cleared first; otherwise
            // a later call would remove a source that no longer exists.
            position->m_still_timer = 0;
            position->compare_with_asked();
            return G_SOURCE_REMOVE;
        },
        this);
}

void WindowPosition::compare_with_asked()
{
    if (!live() || !m_got || !m_window)
        return;
    bool const place_missing = m_asked->outer && *m_asked->outer != m_got->outer;
    bool const size_missing = m_asked->size && *m_asked->size != m_got->size;
    auto* gdk = gtk_widget_get_window(GTK_WIDGET(m_window));
    if ((!place_missing && !size_missing) || m_asked->asked_again || !gdk) {
        m_asked.reset();
        return;
    }
    m_asked->asked_again = true;
    // Extends the deadline so that the getters keep returning the request while the second attempt
    // is under way.
    m_asked->until = MonotonicClock::now() + asked_counts_for;
    // GTK sends a geometry only when it differs from the last one it sent, so the
    // second request goes to the window itself.
    int const scale = scale_of(m_window);
    // The call below sets place and size together, so whichever was not asked for is filled with
    // what the window already has.
    auto const place = m_asked->outer.value_or(m_got->outer);
    auto const size = m_asked->size.value_or(m_got->size);
    gdk_window_move_resize(gdk, place.x / scale, place.y / scale, size.first, size.second);
}

void WindowPosition::forget()
{
    if (m_still_timer)
        g_source_remove(std::exchange(m_still_timer, 0));
    if (m_window)
        g_object_remove_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    m_window = nullptr;
    m_asked.reset();
}

// The timer and the weak pointer both hold addresses inside this object, so neither may outlive
// it.
WindowPosition::~WindowPosition() { forget(); }

} // namespace fenk::desktop
