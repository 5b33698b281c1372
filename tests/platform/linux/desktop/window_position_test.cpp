// A real window moved and sized under window managers written into the test: one that
// carries out a move only when the test lets it, as a busy window manager does, and one
// that carries out the move and the resize of a request apart, keeping the window on
// the screen at its old size, as some managers do. Needs an X display (Xvfb will do)
// on which no other window manager runs; skipped otherwise.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "platform/linux/desktop/window_position.h"

// Xlib's macros (None, Status) would break our headers: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace fenk::desktop {
namespace {

// Set when the X server refuses the redirect: another window manager runs.
bool redirect_refused = false;

int note_refusal(Display*, XErrorEvent*)
{
    redirect_refused = true;
    return 0;
}

// A window manager of the test's own on a connection of its own: it maps what asks to
// be mapped and carries out moves as asked, or holds them until the test lets them
// through, or puts the window elsewhere, or carries out a request's move before its
// resize with the window kept on the screen at the size it had. It maximizes a window
// to the whole screen and gives it back the place and size it had, as managers do.
class HeldManager {
public:
    HeldManager()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        redirect_refused = false;
        auto* previous = XSetErrorHandler(note_refusal);
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureRedirectMask);
        XSync(m_display, False);
        XSetErrorHandler(previous);
    }
    ~HeldManager()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    bool ready() const { return m_display && !redirect_refused; }

    // Handles what has arrived: maps windows, grants a move at once while moves are
    // let through, else keeps it.
    void serve()
    {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == MapRequest) {
                XMapWindow(m_display, event.xmaprequest.window);
            } else if (event.type == ConfigureRequest) {
                m_held.push_back(event.xconfigurerequest);
                if (!m_holding)
                    grant_held();
            } else if (event.type == ClientMessage
                && event.xclient.message_type == XInternAtom(m_display, "_NET_WM_STATE", False)) {
                change_maximized(event.xclient);
            }
        }
        XFlush(m_display);
    }

    void hold() { m_holding = true; }
    void move_before_resize() { m_steps_apart = true; }
    // Moves the window as a user's drag through the manager does.
    void drag_to(GtkWindow* window, int x, int y)
    {
        XMoveWindow(m_display, GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))), x, y);
        XFlush(m_display);
    }
    std::size_t held() const { return m_held.size(); }

    // From now on carries out every request, the held ones first: as asked, or with the
    // window moved to `instead`.
    void let_through(std::optional<std::pair<int, int>> instead = std::nullopt)
    {
        m_holding = false;
        m_instead = instead;
        grant_held();
    }

private:
    void grant_held()
    {
        for (auto const& request : m_held) {
            if (m_steps_apart) {
                grant_in_steps(request);
                continue;
            }
            XWindowChanges changes {};
            changes.x = m_instead ? m_instead->first : request.x;
            changes.y = m_instead ? m_instead->second : request.y;
            changes.width = request.width;
            changes.height = request.height;
            XConfigureWindow(m_display, request.window,
                static_cast<unsigned>(request.value_mask | CWX | CWY) & (CWX | CWY | CWWidth | CWHeight), &changes);
        }
        m_held.clear();
        XFlush(m_display);
    }

    // A _NET_WM_STATE message naming the maximized state: 0 removes it, 1 adds it, 2
    // toggles it.
    void change_maximized(XClientMessageEvent const& message)
    {
        Atom const vertical = XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
        auto const names = [&](Atom atom) {
            return static_cast<Atom>(message.data.l[1]) == atom || static_cast<Atom>(message.data.l[2]) == atom;
        };
        if (!names(vertical))
            return;
        long const action = message.data.l[0];
        bool const maximize = action == 1 || (action == 2 && !m_normal);
        Window const window = message.window;
        if (maximize && !m_normal) {
            Window root = 0;
            XWindowAttributes attributes {};
            XGetWindowAttributes(m_display, window, &attributes);
            int x = 0;
            int y = 0;
            XTranslateCoordinates(m_display, window, attributes.root, 0, 0, &x, &y, &root);
            m_normal = std::array { x, y, attributes.width, attributes.height };
            Atom const state[] { vertical, XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False) };
            XChangeProperty(m_display, window, message.message_type, XA_ATOM, 32, PropModeReplace,
                reinterpret_cast<unsigned char const*>(state), 2);
            int const screen = DefaultScreen(m_display);
            XMoveResizeWindow(m_display, window, 0, 0, static_cast<unsigned>(DisplayWidth(m_display, screen)),
                static_cast<unsigned>(DisplayHeight(m_display, screen)));
        } else if (!maximize && m_normal) {
            XChangeProperty(m_display, window, message.message_type, XA_ATOM, 32, PropModeReplace, nullptr, 0);
            auto const [x, y, width, height] = *std::exchange(m_normal, std::nullopt);
            XMoveResizeWindow(m_display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        }
        XFlush(m_display);
    }

    void grant_in_steps(XConfigureRequestEvent const& request)
    {
        Window root = 0;
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
        unsigned border = 0;
        unsigned depth = 0;
        XGetGeometry(m_display, request.window, &root, &x, &y, &width, &height, &border, &depth);
        auto const screen_height = DisplayHeight(m_display, DefaultScreen(m_display));
        if (request.value_mask & (CWX | CWY)) {
            int const wanted_y = (request.value_mask & CWY) ? request.y : y;
            XMoveWindow(m_display, request.window, (request.value_mask & CWX) ? request.x : x,
                std::min(wanted_y, screen_height - static_cast<int>(height)));
        }
        if (request.value_mask & (CWWidth | CWHeight)) {
            XResizeWindow(m_display, request.window, (request.value_mask & CWWidth) ? request.width : width,
                (request.value_mask & CWHeight) ? request.height : height);
        }
    }

    Display* m_display;
    std::deque<XConfigureRequestEvent> m_held;
    bool m_holding { false };
    bool m_steps_apart { false };
    std::optional<std::pair<int, int>> m_instead;
    std::optional<std::array<int, 4>> m_normal; // the maximized window's place and size before
};

// Runs GTK's and the manager's events for about half a second.
void run_a_while(HeldManager& manager)
{
    for (int i = 0; i < 250; ++i) {
        manager.serve();
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        g_usleep(2000);
    }
}

// Runs GTK's and the manager's events until `done`, for at most 5 seconds.
bool run_until(HeldManager& manager, std::function<bool()> const& done)
{
    for (int i = 0; i < 2500; ++i) {
        manager.serve();
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        if (done())
            return true;
        g_usleep(2000);
    }
    return false;
}

struct Configured {
    WindowPosition* position;
};

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* configure, gpointer data)
{
    // As the program's windows do: the frame's corner from the X server.
    GdkRectangle frame {};
    gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
    static_cast<Configured*>(data)->position->configured(
        GTK_WINDOW(widget), { frame.x, frame.y }, configure->width, configure->height);
    return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* state, gpointer data)
{
    static_cast<Configured*>(data)->position->state_changed(*state);
    return FALSE;
}

// A window without a frame whose events reach its position, as the program's windows' do.
GtkWindow* frameless_window(Configured& configured)
{
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_decorated(window, FALSE);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), &configured);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), &configured);
    return window;
}

// The client area on the X server: its corner and size.
struct ServerRect {
    int x, y, width, height;
    bool operator==(ServerRect const&) const = default;
};

ServerRect client_on_server(GtkWindow* window)
{
    auto* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    return { x, y, gdk_window_get_width(gdk), gdk_window_get_height(gdk) };
}

platform::PhysicalPosition on_server(GtkWindow* window)
{
    GdkRectangle frame {};
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window)), &frame);
    return { frame.x, frame.y };
}

// Each test's window manager, on the display the test runs on; skipped without one.
class WindowPositionOnX : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !manager.ready() || !gtk_init_check(nullptr, nullptr))
            GTEST_SKIP() << "needs an X display on which no other window manager runs";
    }

    // Puts a 200 x 150 window at `place` and shows it; false when it did not come up there.
    bool shown_at(WindowPosition& position, GtkWindow* window, platform::PhysicalPosition place)
    {
        gtk_window_set_default_size(window, 200, 150);
        position.move(window, place);
        gtk_widget_show_all(GTK_WIDGET(window));
        return run_until(
            manager, [&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) && on_server(window) == place; });
    }

    HeldManager manager;
};

TEST_F(WindowPositionOnX, a_move_counts_from_when_it_is_asked_until_the_manager_has_handled_it)
{
    WindowPosition position;
    Configured configured { &position };
    GtkWindow* window = frameless_window(configured);
    ASSERT_TRUE(shown_at(position, window, { 100, 100 })) << "the window did not come up where it was put";
    EXPECT_EQ(position.outer(window), (platform::PhysicalPosition { 100, 100 }));

    // The manager is busy: the X server still has the window where it was.
    manager.hold();
    position.move(window, { 300, 200 });
    ASSERT_TRUE(run_until(manager, [&] { return manager.held() > 0; })) << "no move reached the manager";
    ASSERT_EQ(on_server(window), (platform::PhysicalPosition { 100, 100 }));
    EXPECT_EQ(position.outer(window), (platform::PhysicalPosition { 300, 200 })) << "the move just asked for";
    EXPECT_EQ(position.inner(window), (platform::PhysicalPosition { 300, 200 })) << "a window without a frame";

    // Handled as asked, the X server's answer counts again.
    manager.let_through();
    ASSERT_TRUE(run_until(manager, [&] { return on_server(window) == platform::PhysicalPosition { 300, 200 }; }));
    EXPECT_EQ(position.outer(window), (platform::PhysicalPosition { 300, 200 }));

    // A manager that puts the window elsewhere has the last word.
    manager.hold();
    position.move(window, { 600, 500 });
    ASSERT_TRUE(run_until(manager, [&] { return manager.held() > 0; }));
    EXPECT_EQ(position.outer(window), (platform::PhysicalPosition { 600, 500 }));
    manager.let_through(std::pair { 550, 450 });
    ASSERT_TRUE(run_until(manager, [&] { return on_server(window) == platform::PhysicalPosition { 550, 450 }; }));
    run_until(manager, [&] { return position.outer(window) == platform::PhysicalPosition { 550, 450 }; });
    EXPECT_EQ(position.outer(window), (platform::PhysicalPosition { 550, 450 }));
    EXPECT_EQ(position.inner(window), (platform::PhysicalPosition { 550, 450 }));

    gtk_widget_destroy(GTK_WIDGET(window));
    manager.serve();
}

TEST_F(WindowPositionOnX,
    a_card_at_the_bottom_of_the_screen_gets_the_place_and_size_asked_for_under_a_manager_that_takes_them_apart)
{
    manager.move_before_resize();
    WindowPosition position;
    Configured configured { &position };
    GtkWindow* window = frameless_window(configured);
    Display* const x_display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    int const bottom = DisplayHeight(x_display, DefaultScreen(x_display)) - 12;
    position.resize(window, 440, 150);
    position.move(window, { 100, bottom - 150 });
    gtk_widget_show_all(GTK_WIDGET(window));
    ASSERT_TRUE(run_until(manager, [&] {
        return gtk_widget_get_mapped(GTK_WIDGET(window))
            && client_on_server(window) == ServerRect { 100, bottom - 150, 440, 150 };
    })) << "the card did not come up where it was put";

    // Each new height keeps the bottom edge 12 pixels above the screen's.
    for (int const height : { 120, 150, 60, 360, 150 }) {
        position.resize(window, 440, height);
        position.move(window, { 100, bottom - height });
        EXPECT_EQ(position.outer(window), (platform::PhysicalPosition { 100, bottom - height })) << "as just asked";
        EXPECT_EQ(position.size(window), (std::pair { 440, height })) << "as just asked";
        ServerRect const asked { 100, bottom - height, 440, height };
        EXPECT_TRUE(run_until(manager, [&] { return client_on_server(window) == asked; }))
            << "height " << height << ": the card stands at y " << client_on_server(window).y << " with height "
            << client_on_server(window).height << " where y " << asked.y << " was asked";
    }

    gtk_widget_destroy(GTK_WIDGET(window));
    manager.serve();
}

TEST_F(WindowPositionOnX, a_window_being_restored_from_maximized_has_the_place_and_size_it_had_before)
{
    WindowPosition position;
    Configured configured { &position };
    GtkWindow* window = frameless_window(configured);
    position.resize(window, 400, 300);
    position.move(window, { 100, 120 });
    gtk_widget_show_all(GTK_WIDGET(window));
    ServerRect const normal { 100, 120, 400, 300 };
    ASSERT_TRUE(run_until(manager, [&] {
        return gtk_widget_get_mapped(GTK_WIDGET(window)) && client_on_server(window) == normal;
    })) << "the window did not come up where it was put";

    position.maximize(window);
    ASSERT_TRUE(run_until(manager, [&] {
        return gtk_window_is_maximized(window) && client_on_server(window).width > normal.width
            && position.size(window).first > normal.width;
    })) << "the window was not maximized";

    // Read at once, as the main window's geometry is read when it leaves the full
    // presentation: the place and size it goes back to, not the whole screen.
    position.unmaximize(window);
    EXPECT_EQ(position.outer(window), (platform::PhysicalPosition { 100, 120 }));
    EXPECT_EQ(position.size(window), (std::pair { 400, 300 }));
    EXPECT_TRUE(
        run_until(manager, [&] { return !gtk_window_is_maximized(window) && client_on_server(window) == normal; }));
    EXPECT_EQ(position.outer(window), (platform::PhysicalPosition { 100, 120 }));
    EXPECT_EQ(position.size(window), (std::pair { 400, 300 }));

    gtk_widget_destroy(GTK_WIDGET(window));
    manager.serve();
}

TEST_F(WindowPositionOnX, a_window_the_user_drags_right_after_the_program_moved_it_stays_where_the_user_left_it)
{
    WindowPosition position;
    Configured configured { &position };
    GtkWindow* window = frameless_window(configured);
    ASSERT_TRUE(shown_at(position, window, { 100, 100 }));

    // The program moves the window, and the user drags it away as soon as it stands there.
    position.move(window, { 150, 150 });
    ASSERT_TRUE(run_until(manager, [&] { return on_server(window) == platform::PhysicalPosition { 150, 150 }; }));
    position.user_takes_over();
    manager.drag_to(window, 400, 300);
    ASSERT_TRUE(run_until(manager, [&] { return on_server(window) == platform::PhysicalPosition { 400, 300 }; }));
    run_a_while(manager);
    EXPECT_EQ(on_server(window), (platform::PhysicalPosition { 400, 300 })) << "the program took the window back";
    EXPECT_EQ(position.outer(window), (platform::PhysicalPosition { 400, 300 }));

    gtk_widget_destroy(GTK_WIDGET(window));
    manager.serve();
}

} // namespace
} // namespace fenk::desktop
