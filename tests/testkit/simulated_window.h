/*
 * Keeps a window's state in memory and answers the platform's window interface from it. Calls that
 * change something go through act, which updates the state under the window's lock and then tells
 * the recorder; queries are answered from the state and not recorded. A test works from the other
 * side: it edits the state, names calls that must fail, or delivers events to the handler set on
 * the window. The stored position is that of the client area, and outer positions are worked out
 * from it with the frame. The screen is shared by reference and guarded by a mutex of its own.
 */
#pragma once

// A window and a screen made of plain numbers, for the in-process recording desktop
// and the headless test host alike. Every call is handed to a recorder with its
// arguments; geometry behaves as a window manager without decorations would place
// it. Header-only, so the test host can use it without linking the test kit.

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "support/json_value.h"

namespace fenk::testkit {

using CallRecorder = std::function<void(std::string const& call, Json const& arguments)>;

// Takes no lock itself: code that changes a screen while a window uses it must hold the mutex that
// was given to that window.
struct SimulatedScreen {
    // The first monitor is the primary one.
    std::vector<platform::Monitor> monitors {
        { .name = "Screen-1", .work_area = { 0, 0, 1920, 1040 }, .scale_factor = 1.0 }
    };
    platform::PhysicalPosition pointer { 100, 100 };

    std::optional<platform::Monitor> monitor_at(platform::PhysicalPosition point) const
    {
        // The left and top edges belong to a monitor, the right and bottom ones do not: the
        // default monitor covers x from 0 to 1919, so a point at x 1920 finds nothing. The sums
        // are made in signed 64 bits, so negative origins and large sizes compare rightly. Where
        // areas overlap, the first monitor in the list wins.
        for (auto const& monitor : monitors) {
            auto const& area = monitor.work_area;
            if (point.x >= area.x && point.y >= area.y && point.x < area.x + std::int64_t(area.width)
                && point.y < area.y + std::int64_t(area.height))
                return monitor;
        }
        return std::nullopt;
    }
};

inline Json area_json(platform::ScreenArea const& area)
{
    return { { "x", area.x }, { "y", area.y }, { "w", area.width }, { "h", area.height } };
}

class SimulatedWindow final : public platform::Window {
public:
    // What a test can make fail or read.
    struct State {
        bool visible { false };
        bool minimized { false };
        bool maximized { false };
        bool resizable { true };
        // The top left of the client area, not of the frame: with a frame of { -8, -30 } the outer
        // position is { 92, 70 }.
        platform::PhysicalPosition position { 100, 100 };
        platform::PhysicalSize size { 1280, 800 };
        std::optional<platform::LogicalSize> min_size;
        // Outer minus inner position: a frame the window manager adds.
        platform::PhysicalPosition frame { 0, 0 };
        // The window's region; none is its whole rectangle.
        std::optional<std::vector<platform::RegionPolygon>> region;
        bool always_on_top { false };
        bool focused { false };
        // Calls named here fail with "the window refused {call}".
        std::set<std::string> failing;
    };

    // `screen` and `screen_mutex` are kept by reference, so both must outlive the window. The
    // recorder is called without a check and must not be empty.
    SimulatedWindow(std::string label, SimulatedScreen const& screen, std::mutex& screen_mutex, CallRecorder recorder)
        : m_label(std::move(label))
        , m_screen(screen)
        , m_screen_mutex(screen_mutex)
        , m_record(std::move(recorder))
    { }

    // A copy taken under the lock, so later calls do not alter what the caller holds.
    State state() const
    {
        std::lock_guard lock(m_mutex);
        return m_state;
    }
    // Runs `change` on the live state with the lock held, so it must not call back into this
    // window: the mutex is not recursive. Nothing is recorded and no event is sent.
    template <typename Change> void change(Change change)
    {
        std::lock_guard lock(m_mutex);
        change(m_state);
    }

    // Delivers an event as the toolkit would; answers whether a close was prevented.
    bool deliver(platform::WindowEvent event)
    {
        std::function<void(platform::WindowEvent&)> handler;
        {
            // The handler is copied out and run without the lock, because it may call this
            // window's methods, which take the same lock. It gets `event` by reference, so a close
            // it prevents shows in the result.
            std::lock_guard lock(m_mutex);
            handler = m_handler;
        }
        if (handler)
            handler(event);
        return event.close_prevented();
    }
    // The user drags the window: its client area moves to `inner`.
    bool user_moves_to(platform::PhysicalPosition inner)
    {
        platform::PhysicalPosition outer;
        {
            std::lock_guard lock(m_mutex);
            m_state.position = inner;
            // The state keeps the inner position but the event carries the outer one: a move to {
            // 50, 60 } with a frame of { -8, -30 } reports { 42, 30 }. Unlike set_position, this
            // tells the handler.
            outer = { inner.x + m_state.frame.x, inner.y + m_state.frame.y };
        }
        return deliver(platform::WindowEvent(platform::WindowEvent::Kind::Moved, outer));
    }

    std::string const& label() const override { return m_label; }
    Result<void> show() override
    {
        return act("show", {}, [](State& s) { s.visible = true; });
    }
    Result<void> hide() override
    {
        return act("hide", {}, [](State& s) { s.visible = false; });
    }
    Result<void> focus() override
    {
        // No window call clears this flag again; a test does so through change.
        return act("focus", {}, [](State& s) { s.focused = true; });
    }
    // These three return a plain bool, so they read the state directly and cannot be made to fail.
    bool is_visible() const override { return state().visible; }
    bool is_minimized() const override { return state().minimized; }
    bool is_maximized() const override { return state().maximized; }
    Result<void> unminimize() override
    {
        return act("unminimize", {}, [](State& s) { s.minimized = false; });
    }
    Result<void> maximize() override
    {
        // Only the flag flips; position and size stay as they were.
        return act("maximize", {}, [](State& s) { s.maximized = true; });
    }
    Result<void> unmaximize() override
    {
        return act("unmaximize", {}, [](State& s) { s.maximized = false; });
    }
    Result<void> set_resizable(platform::Resizable resizable) override
    {
        bool const yes = resizable == platform::Resizable::Yes;
        return act("set_resizable", { { "resizable", yes } }, [yes](State& s) { s.resizable = yes; });
    }
    Result<void> set_min_size(std::optional<platform::LogicalSize> size) override
    {
        Json const args = size ? Json { { "width", size->width }, { "height", size->height } } : Json();
        return act("set_min_size", { { "size", args } }, [size](State& s) { s.min_size = size; });
    }
    Result<platform::PhysicalPosition> inner_position() const override
    {
        return read("inner_position", [](State const& s) { return s.position; });
    }
    Result<platform::PhysicalSize> inner_size() const override
    {
        return read("inner_size", [](State const& s) { return s.size; });
    }
    Result<platform::PhysicalPosition> outer_position() const override
    {
        return read("outer_position", [](State const& s) {
            return platform::PhysicalPosition { s.position.x + s.frame.x, s.position.y + s.frame.y };
        });
    }
    Result<void> set_position(platform::PhysicalPosition outer) override
    {
        return act("set_position", { { "x", outer.x }, { "y", outer.y } }, [outer](State& s) {
            // The inverse of outer_position: asking for { 92, 70 } with a frame of { -8, -30 }
            // stores { 100, 100 }, and outer_position then gives { 92, 70 } back.
            s.position = { outer.x - s.frame.x, outer.y - s.frame.y };
        });
    }
    Result<void> set_size(platform::PhysicalSize inner) override
    {
        return act("set_size", { { "width", inner.width }, { "height", inner.height } },
            [inner](State& s) { s.size = inner; });
    }
    Result<double> scale_factor() const override
    {
        // Rests on inner_position, so making that call fail makes this one and current_monitor
        // fail too.
        auto const monitor = TRY(current_monitor());
        return monitor ? monitor->scale_factor : 1.0;
    }
    Result<std::optional<platform::Monitor>> current_monitor() const override
    {
        // The position is read, and the window's lock let go, before the screen's lock is taken,
        // so the two are not held together and cannot deadlock here.
        auto const position = TRY(inner_position());
        std::lock_guard lock(m_screen_mutex);
        if (auto found = m_screen.monitor_at(position))
            return found;
        // A window outside every monitor counts as being on the first one; only an empty list
        // gives no monitor.
        return m_screen.monitors.empty() ? std::nullopt : std::optional(m_screen.monitors.front());
    }
    Result<void> request_attention() override
    {
        return act("request_attention", {}, [](State&) {});
    }
    Result<void> set_taskbar_progress(platform::TaskbarProgress const& progress) override
    {
        // Indexed by the enum's value, so the names must stay in the order of the status
        // enumerators.
        static constexpr char const* names[] = { "none", "normal", "indeterminate", "paused", "error" };
        Json args = { { "status", names[static_cast<int>(progress.status)] },
            { "value", progress.value ? Json(*progress.value) : Json() }, { "desktopFile", progress.desktop_file } };
        return act("set_taskbar_progress", std::move(args), [](State&) {});
    }
    Result<void> set_effects(std::vector<platform::WindowEffect> const& effects) override
    {
        Json names = Json::array();
        // Whatever is neither Mica nor Acrylic is recorded as "blur", so a further effect needs a
        // case of its own here.
        for (auto const effect : effects)
            names.push_back(effect == platform::WindowEffect::Mica ? "mica"
                    : effect == platform::WindowEffect::Acrylic    ? "acrylic"
                                                                   : "blur");
        return act("set_effects", { { "effects", names } }, [](State&) {});
    }
    Result<void> set_region(std::optional<std::vector<platform::RegionPolygon>> const& polygons) override
    {
        // Becomes an array only when a region is given, so the record tells "no region" from a
        // region without polygons. Each polygon is a list of [x, y] pairs.
        Json shapes;
        if (polygons) {
            shapes = Json::array();
            for (auto const& polygon : *polygons) {
                Json points = Json::array();
                for (auto const& point : polygon)
                    points.push_back(Json::array({ point.x, point.y }));
                shapes.push_back(std::move(points));
            }
        }
        return act("set_region", { { "polygons", std::move(shapes) } }, [polygons](State& s) { s.region = polygons; });
    }
    Result<void> set_always_on_top(bool on_top) override
    {
        return act("set_always_on_top", { { "onTop", on_top } }, [on_top](State& s) { s.always_on_top = on_top; });
    }
    Result<bool> is_always_on_top() const override
    {
        return read("is_always_on_top", [](State const& s) { return s.always_on_top; });
    }
    Result<bool> is_focused() const override
    {
        return read("is_focused", [](State const& s) { return s.focused; });
    }
    void set_event_handler(std::function<void(platform::WindowEvent&)> handler) override
    {
        // A delivery that has already copied the former handler still runs that one.
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }

private:
    // Looking up the failure and changing the state are one locked step, and a refused call leaves
    // the state alone. The recorder runs after the lock is let go, so it may query the window. It
    // hears of refused calls too: with "show" in `failing`, show() is recorded, `visible` stays as
    // it was and the caller gets "the window refused show".
    template <typename Change> Result<void> act(std::string const& call, Json arguments, Change change)
    {
        bool failed = false;
        {
            std::lock_guard lock(m_mutex);
            failed = m_state.failing.contains(call);
            if (!failed)
                change(m_state);
        }
        m_record(call, arguments);
        if (failed)
            return std::unexpected(Error::custom(ErrorKind::Other, "the window refused " + call));
        return {};
    }

    template <typename Read>
    auto read(std::string const& call, Read read) const -> Result<decltype(read(std::declval<State const&>()))>
    {
        // `read` runs with the lock held and must work only on the state it is given; calling a
        // window method from it would lock the mutex twice.
        std::lock_guard lock(m_mutex);
        if (m_state.failing.contains(call))
            return std::unexpected(Error::custom(ErrorKind::Other, "the window could not tell its " + call));
        return read(m_state);
    }

    std::string m_label;
    SimulatedScreen const& m_screen;
    std::mutex& m_screen_mutex;
    CallRecorder m_record;
    // Guards m_state and m_handler; mutable so that const queries can lock it.
    mutable std::mutex m_mutex;
    State m_state;
    std::function<void(platform::WindowEvent&)> m_handler;
};

} // namespace fenk::testkit
