#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/desktop.h"
#include "platform/linux/desktop/bridge_protocol.h"
#include "platform/linux/desktop/gtk_compat.h"
#include "platform/linux/desktop/resize_edges.h"
#include "platform/linux/desktop/window_position.h"

namespace fenk::desktop {

class GtkDesktop;

// One window of the application: a GTK window holding the web view of its page.
// Every member may be called from any thread; GTK work is carried to the UI thread.
class HostWindow final : public platform::Window, public std::enable_shared_from_this<HostWindow> {
public:
    // Takes a window and its view, both made on the UI thread.
    static std::shared_ptr<HostWindow> adopt(
        GtkDesktop& desktop, platform::WindowConfig const& config, GtkWindow* window, WebKitWebView* view);
    ~HostWindow() override;

    std::string const& label() const override { return m_label; }
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> focus() override;
    bool is_visible() const override;
    bool is_minimized() const override;
    bool is_maximized() const override;
    Result<void> unminimize() override;
    Result<void> maximize() override;
    Result<void> unmaximize() override;
    Result<void> set_resizable(platform::Resizable resizable) override;
    Result<void> set_min_size(std::optional<platform::LogicalSize> size) override;
    Result<platform::PhysicalPosition> inner_position() const override;
    Result<platform::PhysicalSize> inner_size() const override;
    Result<platform::PhysicalPosition> outer_position() const override;
    Result<void> set_position(platform::PhysicalPosition outer) override;
    Result<void> set_size(platform::PhysicalSize inner) override;
    Result<double> scale_factor() const override;
    Result<std::optional<platform::Monitor>> current_monitor() const override;
    Result<void> request_attention() override;
    Result<void> set_taskbar_progress(platform::TaskbarProgress const& progress) override;
    Result<void> set_effects(std::vector<platform::WindowEffect> const& effects) override;
    Result<void> set_region(std::optional<std::vector<platform::RegionPolygon>> const& polygons) override;
    Result<void> set_always_on_top(bool on_top) override;
    Result<bool> is_always_on_top() const override;
    Result<bool> is_focused() const override;
    void set_event_handler(std::function<void(platform::WindowEvent&)> handler) override;

    // On the UI thread.
    WebKitWebView* web_view() const { return m_view; }
    GtkWindow* gtk_window() const { return m_window; }
    void deliver(std::string const& delivery_json);
    void perform(WindowAction action);
    void set_logical_size(double width, double height);
    // Closes the window as the window manager would: the handler may prevent it.
    void request_close();
    // Called when GTK destroys the window.
    void detach();

private:
    HostWindow(GtkDesktop& desktop, platform::WindowConfig const& config, GtkWindow* window, WebKitWebView* view);
    void connect_signals();
    void dispatch(platform::WindowEvent& event);
    // UI thread: the sizes the user may give the window, and telling GTK of them.
    std::pair<GdkGeometry, GdkWindowHints> size_hints() const;
    void apply_size_hints();
    // Runs `work` with the window on the UI thread; fails when the window is gone.
    template <typename Work> auto with_window(Work work) const -> Result<decltype(work(std::declval<GtkWindow*>()))>;

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_view_close(WebKitWebView*, gpointer self);
    static void on_scale_factor(GObject*, GParamSpec*, gpointer self);
    static gboolean on_view_motion(GtkWidget*, GdkEventMotion*, gpointer self);
    static gboolean on_view_press(GtkWidget*, GdkEventButton*, gpointer self);
    // UI thread: the edge of the window's own resize band under a point of the view,
    // none while the user may not resize it or it fills the screen.
    std::optional<ResizeEdge> resize_edge_under(double x, double y) const;

    GtkDesktop& m_desktop;
    std::string m_label;
    bool m_maximizable;
    GtkWindow* m_window;
    WebKitWebView* m_view;
    // UI thread only.
    GdkWindowState m_state {};
    std::optional<platform::PhysicalPosition> m_last_position;
    std::optional<platform::PhysicalSize> m_last_size;
    // Where the window stands, counting a move the window manager has not handled yet.
    WindowPosition m_position;
    bool m_resizable;
    // What the program last asked: without a window manager GDK never reports it.
    bool m_keep_above;
    std::optional<platform::LogicalSize> m_min_size;
    // The size of a window the user may not resize, in GTK's units.
    std::optional<std::pair<int, int>> m_fixed_size;
    // The view's pointer shows a resize arrow that this class set.
    bool m_resize_cursor { false };
    // Where the view's last left press was on the screen, in GDK's units: a move the page
    // asks for once the held pointer has travelled starts from there.
    std::optional<std::pair<int, int>> m_left_press;
    std::mutex m_handler_mutex;
    std::function<void(platform::WindowEvent&)> m_handler;
};

} // namespace fenk::desktop
