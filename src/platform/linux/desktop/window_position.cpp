#include "platform/linux/desktop/window_position.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace fenk::desktop {
namespace {

int scale_of(GtkWindow* window) { return std::max(gtk_widget_get_scale_factor(GTK_WIDGET(window)), 1); }

int logical(double physical, int scale) { return static_cast<int>(std::lround(physical / scale)); }

platform::PhysicalPosition server_outer(GtkWindow* window)
{
    int const scale = scale_of(window);
    auto* gdk = gtk_widget_get_window(GTK_WIDGET(window));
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
    if (m_pending && gtk_widget_get_visible(GTK_WIDGET(window)))
        return m_pending->to;
    return server_outer(window);
}

platform::PhysicalPosition WindowPosition::inner(GtkWindow* window) const
{
    auto const inner = server_inner(window);
    if (!m_pending || !gtk_widget_get_visible(GTK_WIDGET(window)))
        return inner;
    // The frame moves with the window: the client area keeps its place inside it.
    auto const outer = server_outer(window);
    auto const moved = [](std::int32_t at, std::int32_t from, std::int32_t to) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(at) - from + to,
            std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    };
    return { moved(inner.x, outer.x, m_pending->to.x), moved(inner.y, outer.y, m_pending->to.y) };
}

void WindowPosition::move(GtkWindow* window, platform::PhysicalPosition outer)
{
    int const scale = scale_of(window);
    int const x = logical(outer.x, scale);
    int const y = logical(outer.y, scale);
    gtk_window_move(window, x, y);
    // A hidden window takes its place when it is shown, and without a window manager
    // the X server has moved it already.
    platform::PhysicalPosition const to { x * scale, y * scale };
    auto const from = server_outer(window);
    if (!gtk_widget_get_visible(GTK_WIDGET(window)) || from == to) {
        m_pending.reset();
        return;
    }
    m_pending = PendingMove { from, to };
}

void WindowPosition::configured(platform::PhysicalPosition outer)
{
    // The move is handled once the window stands where it was sent or anywhere but
    // where it stood: a window manager may put it elsewhere.
    if (m_pending && (outer == m_pending->to || outer != m_pending->from))
        m_pending.reset();
}

} // namespace fenk::desktop
