/*
 * Lets the program drive one GTK window from any thread and reports what happens to it. Calls pass
 * through with_window, which runs them on the UI thread and fails once the window is destroyed. In
 * the other direction GTK's signals arrive in static handlers, which record state, tell the page
 * about focus and dispatch window events to the program's handler. Position, size and maximizing
 * go through m_position, and the handlers for window changes keep it informed. Destruction ends in
 * `detach`, after which both GTK pointers are null and the object may live on in its callers'
 * hands.
 */
#include "platform/linux/desktop/host_window.h"

#include <cmath>
#include <tuple>

#include "platform/linux/desktop/gtk_desktop.h"
#include "platform/linux/desktop/monitors.h"
#include "platform/linux/desktop/session_services.h"
#include "platform/linux/desktop/window_region.h"

namespace fenk::desktop {
namespace {

Error window_gone() { return Error::custom(ErrorKind::Unavailable, "the window is no longer available"); }

// The window calls return a dummy `true`, because with_window needs a value to put into its
// optional. This drops it and keeps the error.
Result<void> as_void(Result<bool> const& done)
{
    if (!done)
        return std::unexpected(done.error());
    return {};
}

// 1001 physical pixels at scale 2 are 500.5 and round to 501. A scale below 1 counts as 1.
int logical(double physical, int scale) { return static_cast<int>(std::lround(physical / std::max(scale, 1))); }

// A window's move takes the pointer from the page while the button is still down, and the
// page never hears of its release: it would hold the button down after the move and take the
// next press for part of the same gesture, so the first click after a move was lost. The view
// is told of the release as the move begins.
void release_button_in_view(WebKitWebView* view, GdkDevice* pointer)
{
    auto* widget = GTK_WIDGET(view);
    auto* window = gtk_widget_get_window(widget);
    // A view that is not realized has no GDK window and has seen no press.
    if (!window)
        return;
    GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
    auto& button = release->button;
    // gdk_event_free releases the event's window, so the event needs a reference of its own.
    button.window = GDK_WINDOW(g_object_ref(window));
    button.send_event = TRUE;
    button.time = gtk_get_current_event_time();
    button.button = 1;
    GdkModifierType held {};
    // The view-relative position tells the page where the release happened, the root position
    // where on the screen.
    gdk_window_get_device_position_double(window, pointer, &button.x, &button.y, &held);
    gdk_device_get_position_double(pointer, nullptr, &button.x_root, &button.y_root);
    // A release reports the buttons as they were just before it, so the left button is still
    // marked as held.
    button.state = static_cast<guint>(held | GDK_BUTTON1_MASK);
    gdk_event_set_device(release, pointer);
    gtk_widget_event(widget, release);
    gdk_event_free(release);
}

GdkWindowEdge gdk_edge(ResizeEdge edge)
{
    switch (edge) {
    case ResizeEdge::NorthWest:
        return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeEdge::North:
        return GDK_WINDOW_EDGE_NORTH;
    case ResizeEdge::NorthEast:
        return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeEdge::West:
        return GDK_WINDOW_EDGE_WEST;
    case ResizeEdge::East:
        return GDK_WINDOW_EDGE_EAST;
    case ResizeEdge::SouthWest:
        return GDK_WINDOW_EDGE_SOUTH_WEST;
    case ResizeEdge::South:
        return GDK_WINDOW_EDGE_SOUTH;
    case ResizeEdge::SouthEast:
        return GDK_WINDOW_EDGE_SOUTH_EAST;
    }
    // Reached when the value is none of the enumerators; the function must return something.
    return GDK_WINDOW_EDGE_SOUTH_EAST;
}

} // namespace

// Signals are connected after the shared pointer exists, since handlers can reach methods that
// call shared_from_this, which needs an owner.
std::shared_ptr<HostWindow> HostWindow::adopt(
    GtkDesktop& desktop, platform::WindowConfig const& config, GtkWindow* window, WebKitWebView* view)
{
    std::shared_ptr<HostWindow> host(new HostWindow(desktop, config, window, view));
    host->connect_signals();
    return host;
}

// m_maximizable keeps what the configuration said, while m_resizable starts equal and follows
// set_resizable later.
HostWindow::HostWindow(
    GtkDesktop& desktop, platform::WindowConfig const& config, GtkWindow* window, WebKitWebView* view)
    : m_desktop(desktop)
    , m_label(config.label)
    , m_maximizable(config.has(platform::WindowFlag::Resizable))
    , m_window(window)
    , m_view(view)
    , m_resizable(config.has(platform::WindowFlag::Resizable))
    , m_keep_above(config.has(platform::WindowFlag::AlwaysOnTop))
    , m_min_size(config.min_size)
{
    // A window that starts fixed takes its size from the configuration, so the first hints already
    // hold it there.
    if (!m_resizable)
        m_fixed_size = std::pair { static_cast<int>(std::lround(config.size.width)),
            static_cast<int>(std::lround(config.size.height)) };
    apply_size_hints();
}

// A window the user may not resize is one whose smallest and largest sizes are the
// same: GTK 3 sizes a window it was told is not resizable from its content alone
// and ignores the program's own resize requests, which the compact panel needs.
std::pair<GdkGeometry, GdkWindowHints> HostWindow::size_hints() const
{
    GdkGeometry geometry {};
    // A fixed size of 360 by 120 gives 360 and 120 as both the smallest and the largest size.
    if (!m_resizable && m_fixed_size) {
        geometry.min_width = geometry.max_width = m_fixed_size->first;
        geometry.min_height = geometry.max_height = m_fixed_size->second;
        return { geometry, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE) };
    }
    // A resizable window gets no largest size, which also lifts the one a fixed size had set.
    // Without a minimum the limit is 1 by 1.
    geometry.min_width = m_min_size ? static_cast<int>(std::lround(m_min_size->width)) : 1;
    geometry.min_height = m_min_size ? static_cast<int>(std::lround(m_min_size->height)) : 1;
    return { geometry, GDK_HINT_MIN_SIZE };
}

void HostWindow::apply_size_hints()
{
    if (!m_window)
        return;
    auto [geometry, hints] = size_hints();
    gtk_window_set_geometry_hints(m_window, nullptr, &geometry, hints);
}

HostWindow::~HostWindow() = default;

void HostWindow::connect_signals()
{
    // The signals carry a plain pointer: the desktop keeps this object alive for as
    // long as the window exists, and `detach` runs when GTK destroys it.
    auto* self = this;
    connect_signal(m_window, "delete-event", &HostWindow::on_delete, self);
    connect_signal(m_window, "configure-event", &HostWindow::on_configure, self);
    connect_signal(m_window, "window-state-event", &HostWindow::on_window_state, self);
    connect_signal(m_window, "focus-in-event", &HostWindow::on_focus_in, self);
    connect_signal(m_window, "focus-out-event", &HostWindow::on_focus_out, self);
    connect_signal(m_window, "destroy", &HostWindow::on_destroy, self);
    // The view asks for this when its page calls window.close().
    connect_signal(m_view, "close", &HostWindow::on_view_close, self);
    connect_signal(m_window, "notify::scale-factor", &HostWindow::on_scale_factor, self);
    // Before the view's own handlers: a press in the resize band never reaches the page.
    connect_signal(m_view, "motion-notify-event", &HostWindow::on_view_motion, self);
    connect_signal(m_view, "button-press-event", &HostWindow::on_view_press, self);
}

// The common path of the window calls. The answer has two layers: the outer is empty when the UI
// thread did not answer in time, the inner when the window is already destroyed. Callers get the
// same error for both. `work` must hold copies or shared pointers, since it can run after the
// caller has given up.
template <typename Work>
auto HostWindow::with_window(Work work) const -> Result<decltype(work(std::declval<GtkWindow*>()))>
{
    using Answer = decltype(work(std::declval<GtkWindow*>()));
    // Keeps this object alive until the work has run. The cast lets const methods share the path.
    auto self = std::const_pointer_cast<HostWindow>(shared_from_this());
    auto const answer = m_desktop.call_on_ui([self, work]() -> std::optional<Answer> {
        // Checked on the UI thread, where `detach` clears it, so the window cannot vanish between
        // the check and the work.
        if (!self->m_window)
            return std::nullopt;
        return work(self->m_window);
    });
    if (!answer || !*answer)
        return std::unexpected(window_gone());
    return std::move(**answer);
}

Result<void> HostWindow::show()
{
    return as_void(with_window([](GtkWindow* window) {
        gtk_widget_show(GTK_WIDGET(window));
        return true;
    }));
}

Result<void> HostWindow::hide()
{
    return as_void(with_window([](GtkWindow* window) {
        gtk_widget_hide(GTK_WIDGET(window));
        return true;
    }));
}

Result<void> HostWindow::focus()
{
    return as_void(with_window([](GtkWindow* window) {
        // Presenting also shows a hidden window and restores a minimized one. Outside an event the
        // time is GDK's "current time" value.
        gtk_window_present_with_time(window, gtk_get_current_event_time());
        return true;
    }));
}

bool HostWindow::is_visible() const
{
    // A window that is gone, or a UI thread that does not answer, counts as not visible.
    return with_window([](GtkWindow* window) {
        return gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE;
    }).value_or(false);
}

bool HostWindow::is_minimized() const
{
    auto self = shared_from_this();
    return with_window([self](GtkWindow*) {
        // Taken from the last state event, which on_window_state stored on this same thread.
        return (self->m_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    }).value_or(false);
}

bool HostWindow::is_maximized() const
{
    return with_window([](GtkWindow* window) { return gtk_window_is_maximized(window) != FALSE; }).value_or(false);
}

Result<void> HostWindow::unminimize()
{
    return as_void(with_window([](GtkWindow* window) {
        gtk_window_deiconify(window);
        return true;
    }));
}

Result<void> HostWindow::maximize()
{
    auto self = shared_from_this();
    return as_void(with_window([self](GtkWindow* window) {
        // GTK gives the window manager new size limits only at its next layout, and a
        // manager does not maximize a window whose limits still fix its size (the
        // compact card, made resizable again just before).
        if (auto* gdk = gtk_widget_get_window(GTK_WIDGET(window)); gdk && self->m_resizable) {
            // The limits go straight to the GDK window here, ahead of the layout that would
            // otherwise pass them on.
            auto [geometry, hints] = self->size_hints();
            gdk_window_set_geometry_hints(gdk, &geometry, hints);
        }
        self->m_position.maximize(window);
        return true;
    }));
}

Result<void> HostWindow::unmaximize()
{
    auto self = shared_from_this();
    return as_void(with_window([self](GtkWindow* window) {
        self->m_position.unmaximize(window);
        return true;
    }));
}

Result<void> HostWindow::set_resizable(platform::Resizable resizable)
{
    auto self = shared_from_this();
    bool const yes = resizable == platform::Resizable::Yes;
    return as_void(with_window([self, yes](GtkWindow* window) {
        // The size is captured when the window changes from resizable to fixed. Asking again for a
        // fixed window keeps the stored size, which set_size may have changed: fixed at 800 by
        // 600, then set to 360 by 120, it stays 360 by 120.
        if (!yes && self->m_resizable) {
            int width = 0;
            int height = 0;
            gtk_window_get_size(window, &width, &height);
            self->m_fixed_size = std::pair { width, height };
        }
        self->m_resizable = yes;
        self->apply_size_hints();
        return true;
    }));
}

Result<void> HostWindow::set_min_size(std::optional<platform::LogicalSize> size)
{
    auto self = shared_from_this();
    return as_void(with_window([self, size](GtkWindow*) {
        // While the size is fixed this is stored without effect, since size_hints prefers the
        // fixed size. It applies once the window is resizable again.
        self->m_min_size = size;
        self->apply_size_hints();
        return true;
    }));
}

Result<platform::PhysicalPosition> HostWindow::inner_position() const
{
    auto self = shared_from_this();
    return with_window([self](GtkWindow* window) { return self->m_position.inner(window); });
}

Result<platform::PhysicalSize> HostWindow::inner_size() const
{
    auto self = shared_from_this();
    return with_window([self](GtkWindow* window) {
        int const scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
        auto const [width, height] = self->m_position.size(window);
        // A window of 800 by 600 at scale 2 measures 1600 by 1200. Negative sizes become 0 first,
        // as they would turn into huge numbers when unsigned.
        return platform::PhysicalSize { static_cast<std::uint32_t>(std::max(width, 0) * scale),
            static_cast<std::uint32_t>(std::max(height, 0) * scale) };
    });
}

Result<platform::PhysicalPosition> HostWindow::outer_position() const
{
    auto self = shared_from_this();
    return with_window([self](GtkWindow* window) { return self->m_position.outer(window); });
}

Result<void> HostWindow::set_position(platform::PhysicalPosition outer)
{
    auto self = shared_from_this();
    return as_void(with_window([self, outer](GtkWindow* window) {
        self->m_position.move(window, outer);
        return true;
    }));
}

Result<void> HostWindow::set_size(platform::PhysicalSize inner)
{
    auto self = shared_from_this();
    return as_void(with_window([self, inner](GtkWindow* window) {
        int const scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
        // Never below 1, even when 0 is asked for or a small size rounds down to it.
        int const width = std::max(logical(inner.width, scale), 1);
        int const height = std::max(logical(inner.height, scale), 1);
        // The limits move to the new size before the resize. Otherwise the old ones, equal at both
        // ends, would hold the window at its former size.
        if (!self->m_resizable) {
            self->m_fixed_size = std::pair { width, height };
            self->apply_size_hints();
        }
        self->m_position.resize(window, width, height);
        return true;
    }));
}

Result<double> HostWindow::scale_factor() const
{
    return with_window(
        [](GtkWindow* window) { return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window))); });
}

Result<std::optional<platform::Monitor>> HostWindow::current_monitor() const
{
    return with_window([](GtkWindow* window) -> std::optional<platform::Monitor> {
        auto* gdk = gtk_widget_get_window(GTK_WIDGET(window));
        // Before it is realized the window is on no monitor. That is an empty answer and not an
        // error.
        if (!gdk)
            return std::nullopt;
        auto* display = gtk_widget_get_display(GTK_WIDGET(window));
        return monitor_description(display, gdk_display_get_monitor_at_window(display, gdk));
    });
}

Result<void> HostWindow::request_attention()
{
    return as_void(with_window([](GtkWindow* window) {
        // The hint stays until the window gets the focus, when on_focus_in clears it.
        gtk_window_set_urgency_hint(window, TRUE);
        return true;
    }));
}

Result<void> HostWindow::set_taskbar_progress(platform::TaskbarProgress const& progress)
{
    // The progress belongs to the session's launcher entry and not to the GTK window, so this goes
    // around with_window and does not look at m_window.
    auto const answer
        = m_desktop.call_on_ui([this, progress] { return m_desktop.session().set_launcher_progress(progress); });
    if (!answer)
        return std::unexpected(window_gone());
    return *answer;
}

Result<void> HostWindow::set_effects(std::vector<platform::WindowEffect> const&)
{
    // The window is transparent where the desktop composites it; the named effects
    // themselves have no counterpart here.
    return {};
}

Result<void> HostWindow::set_region(std::optional<std::vector<platform::RegionPolygon>> const& polygons)
{
    // The polygons are copied into the work, which may outlast the caller's reference.
    return as_void(with_window([polygons](GtkWindow* window) {
        apply_window_region(window, polygons);
        return true;
    }));
}

Result<void> HostWindow::set_always_on_top(bool on_top)
{
    auto self = shared_from_this();
    return as_void(with_window([self, on_top](GtkWindow* window) {
        gtk_window_set_keep_above(window, on_top ? TRUE : FALSE);
        // Remembered because is_always_on_top answers from it. It holds what was last asked for,
        // whether or not the window manager complied.
        self->m_keep_above = on_top;
        return true;
    }));
}

Result<bool> HostWindow::is_always_on_top() const
{
    auto self = shared_from_this();
    return with_window([self](GtkWindow*) { return self->m_keep_above; });
}

Result<bool> HostWindow::is_focused() const
{
    return with_window([](GtkWindow* window) { return gtk_window_is_active(window) != FALSE; });
}

void HostWindow::set_event_handler(std::function<void(platform::WindowEvent&)> handler)
{
    std::lock_guard lock(m_handler_mutex);
    m_handler = std::move(handler);
}

void HostWindow::dispatch(platform::WindowEvent& event)
{
    // The handler is copied and then called with the mutex free, so it may itself call
    // set_event_handler. The event goes by reference, because the handler can mark a close as
    // prevented.
    std::function<void(platform::WindowEvent&)> handler;
    {
        std::lock_guard lock(m_handler_mutex);
        handler = m_handler;
    }
    if (handler)
        handler(event);
}

void HostWindow::deliver(std::string const& delivery_json)
{
    // The view is gone after `detach`, and messages still on their way are dropped.
    if (!m_view)
        return;
    // The JSON text stands in the script as a literal argument. The test in front makes the script
    // do nothing in a page that has not defined the function yet, so such a message is lost and
    // not queued.
    std::string const script = "globalThis.__FENK_DELIVER__&&globalThis.__FENK_DELIVER__(" + delivery_json + ");";
    webkit_web_view_evaluate_javascript(
        m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Runs a window action directly on the GTK objects, without with_window, so it must be called on
// the UI thread.
void HostWindow::perform(WindowAction action)
{
    if (!m_window)
        return;
    switch (action) {
    case WindowAction::Minimize:
        gtk_window_iconify(m_window);
        break;
    case WindowAction::ToggleMaximize:
        // Both must hold: the configuration allowed resizing, and the window is not fixed at
        // present.
        if (!m_maximizable || !m_resizable)
            break;
        if (gtk_window_is_maximized(m_window))
            m_position.unmaximize(m_window);
        else
            m_position.maximize(m_window);
        break;
    case WindowAction::Close:
        request_close();
        break;
    case WindowAction::StartDragging: {
        auto* display = gtk_widget_get_display(GTK_WIDGET(m_window));
        auto* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        // The page asks for the move a moment after the press; a button let go by then
        // would leave the manager moving the window with the pointer until the next click.
        GdkModifierType held {};
        // Asks the device for its buttons as they are now, not as the last event reported them.
        gdk_device_get_state(pointer, gtk_widget_get_window(GTK_WIDGET(m_window)), nullptr, &held);
        if ((held & GDK_BUTTON1_MASK) == 0)
            break;
        // Begun from the press, the window keeps the point pressed under the pointer however
        // far the pointer went before the page asked.
        int x = 0;
        int y = 0;
        // on_view_press stored this in root coordinates, which is what GTK expects below. Without
        // a recorded press the pointer's present place has to do.
        if (m_left_press)
            std::tie(x, y) = *m_left_press;
        else
            gdk_device_get_position(pointer, nullptr, &x, &y);
        m_position.user_takes_over();
        // Comes before the move begins, because the window manager takes over the pointer from
        // then on.
        release_button_in_view(m_view, pointer);
        gtk_window_begin_move_drag(m_window, 1, x, y, gtk_get_current_event_time());
        break;
    }
    }
}

void HostWindow::set_logical_size(double width, double height)
{
    if (!m_window)
        return;
    // set_size takes physical pixels and divides by the same scale again: a width of 360 at scale
    // 2 goes in as 720 and comes out as 360.
    int const scale = gtk_widget_get_scale_factor(GTK_WIDGET(m_window));
    (void)set_size({ static_cast<std::uint32_t>(std::lround(width * scale)),
        static_cast<std::uint32_t>(std::lround(height * scale)) });
}

// Closes as the user would: GTK sends a delete-event, and on_delete lets the program's handler
// refuse. Nothing is destroyed by the time this returns.
void HostWindow::request_close()
{
    if (m_window)
        gtk_window_close(m_window);
}

// Called as GTK destroys the window. The methods test these pointers, so later calls fail or do
// nothing instead of reaching freed widgets.
void HostWindow::detach()
{
    m_window = nullptr;
    m_view = nullptr;
}

gboolean HostWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self)
{
    auto* host = static_cast<HostWindow*>(self);
    platform::WindowEvent event(platform::WindowEvent::Kind::CloseRequested);
    host->dispatch(event);
    // TRUE keeps the window. FALSE lets GTK destroy it, which leads to on_destroy.
    return event.close_prevented() ? TRUE : FALSE;
}

gboolean HostWindow::on_configure(GtkWidget* widget, GdkEventConfigure* configure, gpointer self)
{
    auto* host = static_cast<HostWindow*>(self);
    int const scale = gtk_widget_get_scale_factor(widget);
    platform::PhysicalPosition position { configure->x * scale, configure->y * scale };
    // The frame's corner includes any decoration the window manager added, where the event's own
    // position may not. A frame at 50, 40 with scale 2 is reported as 100, 80.
    if (auto* gdk = gtk_widget_get_window(widget)) {
        GdkRectangle frame {};
        gdk_window_get_frame_extents(gdk, &frame);
        position = { frame.x * scale, frame.y * scale };
    }
    // Told before the events below go out, so a handler that asks for the position or size meets
    // an m_position that knows of this change.
    host->m_position.configured(GTK_WINDOW(widget), position, configure->width, configure->height);
    platform::PhysicalSize const size { static_cast<std::uint32_t>(configure->width * scale),
        static_cast<std::uint32_t>(configure->height * scale) };
    // GTK also sends this signal when nothing moved, so the last values are compared. The first
    // position is recorded without an event, as there was none to move from, while the first size
    // does raise Resized.
    if (host->m_last_position != position) {
        bool const first = !host->m_last_position;
        host->m_last_position = position;
        if (!first) {
            platform::WindowEvent event(platform::WindowEvent::Kind::Moved, position);
            host->dispatch(event);
        }
    }
    if (host->m_last_size != size) {
        host->m_last_size = size;
        platform::WindowEvent event(platform::WindowEvent::Kind::Resized);
        host->dispatch(event);
    }
    // GTK's own handling must still run, as it lays out the window for the new size.
    return FALSE;
}

gboolean HostWindow::on_window_state(GtkWidget*, GdkEventWindowState* state, gpointer self)
{
    auto* host = static_cast<HostWindow*>(self);
    // The whole new state is kept: is_minimized and resize_edge_under read their bits from it.
    host->m_state = state->new_window_state;
    host->m_position.state_changed(*state);
    return FALSE;
}

gboolean HostWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self)
{
    auto* host = static_cast<HostWindow*>(self);
    // The user has come to the window, which settles a request_attention.
    gtk_window_set_urgency_hint(host->m_window, FALSE);
    // The page hears of the focus before the program's handler does; on_focus_out keeps the same
    // order.
    host->deliver(R"({"kind":"focus","focused":true})");
    platform::WindowEvent event(platform::WindowEvent::Kind::Focused);
    host->dispatch(event);
    return FALSE;
}

gboolean HostWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self)
{
    auto* host = static_cast<HostWindow*>(self);
    host->deliver(R"({"kind":"focus","focused":false})");
    platform::WindowEvent event(platform::WindowEvent::Kind::Unfocused);
    host->dispatch(event);
    return FALSE;
}

void HostWindow::on_destroy(GtkWidget*, gpointer self)
{
    auto* host = static_cast<HostWindow*>(self);
    // A copy, because forget_window may drop the last reference and free the host. For the same
    // reason `detach` runs first and nothing touches the host afterwards.
    std::string const label = host->m_label;
    host->detach();
    host->m_desktop.forget_window(label);
}

std::optional<ResizeEdge> HostWindow::resize_edge_under(double x, double y) const
{
    // In these states the window manager decides the size, so the borders are left to the page.
    auto constexpr filling = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED;
    if (!m_window || !m_view || !m_resizable || (m_state & filling) != 0)
        return std::nullopt;
    auto* widget = GTK_WIDGET(m_view);
    return resize_edge_at(x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
}

gboolean HostWindow::on_view_motion(GtkWidget*, GdkEventMotion* motion, gpointer self)
{
    auto* host = static_cast<HostWindow*>(self);
    // A drag that began in the page (a selection, say) stays the page's.
    bool const held = (motion->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) != 0;
    // The coordinates and the view's size are both in logical pixels, so they compare without
    // scaling.
    auto const edge = held ? std::nullopt : host->resize_edge_under(motion->x, motion->y);
    if (edge) {
        auto* display = gdk_window_get_display(motion->window);
        // A cursor theme may lack the name and give null. The old pointer then stays, but the band
        // works as before.
        if (auto* cursor = gdk_cursor_new_from_name(display, resize_cursor_name(*edge))) {
            gdk_window_set_cursor(motion->window, cursor);
            g_object_unref(cursor);
        }
        host->m_resize_cursor = true;
        // Ends the signal here, so the page does not answer the motion with a pointer of its own.
        return TRUE;
    }
    if (host->m_resize_cursor) {
        // The page sets its own pointer again as the pointer moves on.
        gdk_window_set_cursor(motion->window, nullptr);
        // The flag makes the reset happen once, on leaving the band. Resetting at each motion
        // would keep wiping out the pointer the page has set.
        host->m_resize_cursor = false;
    }
    return FALSE;
}

gboolean HostWindow::on_view_press(GtkWidget*, GdkEventButton* press, gpointer self)
{
    auto* host = static_cast<HostWindow*>(self);
    // Double and triple clicks arrive as extra events of other types after the plain presses and
    // are passed on, like the other buttons.
    if (press->type != GDK_BUTTON_PRESS || press->button != 1)
        return FALSE;
    // Stored before the edge is looked up, so a press that goes on to the page is known when the
    // page asks for StartDragging.
    host->m_left_press
        = std::pair { static_cast<int>(std::lround(press->x_root)), static_cast<int>(std::lround(press->y_root)) };
    auto const edge = host->resize_edge_under(press->x, press->y);
    if (!edge)
        return FALSE;
    host->m_position.user_takes_over();
    // The event's own button, place and time are given, so the window manager ties the resize to
    // this press.
    gtk_window_begin_resize_drag(host->m_window, gdk_edge(*edge), static_cast<gint>(press->button),
        static_cast<gint>(press->x_root), static_cast<gint>(press->y_root), press->time);
    return TRUE;
}

// A page that closes itself takes the same route as the user's close, so the program can still
// refuse.
void HostWindow::on_view_close(WebKitWebView*, gpointer self) { static_cast<HostWindow*>(self)->request_close(); }

void HostWindow::on_scale_factor(GObject*, GParamSpec*, gpointer self)
{
    // The event carries no scale. A handler that needs it can ask scale_factor, which answers
    // directly on this thread.
    platform::WindowEvent event(platform::WindowEvent::Kind::ScaleFactorChanged);
    static_cast<HostWindow*>(self)->dispatch(event);
}

} // namespace fenk::desktop
