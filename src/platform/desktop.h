#pragma once

// What the core asks of the desktop: windows by label with their geometry, monitors,
// the tray, dialogs, openers, events to the pages, the UI thread, single-instance
// hand-over, the taskbar, keep-awake and power actions. The GTK host implements it
// for the real program; the headless test host implements it with recording fakes.
//
// Geometry is in physical pixels of the desktop's virtual screen; a window's
// position and size are those of its client area unless a name says "outer".

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace fenk::platform {

enum class WindowEffect { Mica, Acrylic, Blur };

struct PhysicalPosition {
    std::int32_t x { 0 };
    std::int32_t y { 0 };
    bool operator==(PhysicalPosition const&) const = default;
};

struct PhysicalSize {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    bool operator==(PhysicalSize const&) const = default;
};

struct LogicalSize {
    double width { 0 };
    double height { 0 };
};

// An area of the virtual screen.
struct ScreenArea {
    std::int32_t x { 0 };
    std::int32_t y { 0 };
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    bool operator==(ScreenArea const&) const = default;
};

// A closed polygon of a window region, in physical pixels relative to the window's
// outer top-left corner.
using RegionPolygon = std::vector<PhysicalPosition>;

struct Monitor {
    std::optional<std::string> name;
    ScreenArea work_area; // the screen without panels and docks
    double scale_factor { 1.0 };
};

enum class Resizable { No, Yes };

enum class ProgressStatus { None, Normal, Indeterminate, Paused, Error };

struct TaskbarProgress {
    ProgressStatus status { ProgressStatus::None };
    std::optional<std::uint64_t> value; // 0 to 100
    std::string desktop_file; // the desktop entry the launcher knows the program by
};

// Something that happened to a window, handed to its event handler on the UI thread.
class WindowEvent {
public:
    enum class Kind { Moved, CloseRequested, Resized, Focused, Unfocused, ScaleFactorChanged, Other };

    explicit WindowEvent(Kind kind, PhysicalPosition position = {})
        : m_kind(kind)
        , m_position(position)
    { }

    Kind kind() const { return m_kind; }
    // The window's new outer position, for a move.
    PhysicalPosition position() const { return m_position; }
    // Keeps the window from being closed; only meaningful for a close request.
    void prevent_close() { m_close_prevented = true; }
    bool close_prevented() const { return m_close_prevented; }

private:
    Kind m_kind;
    PhysicalPosition m_position;
    bool m_close_prevented { false };
};

// One window of the application, created hidden at start-up. Every member may be
// called from any thread: work that the toolkit needs on the UI thread is carried
// there, and a question that cannot be answered fails (or reads false).
class Window {
public:
    virtual ~Window() = default;

    virtual std::string const& label() const = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> focus() = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_minimized() const = 0;
    virtual bool is_maximized() const = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> maximize() = 0;
    virtual Result<void> unmaximize() = 0;
    virtual Result<void> set_resizable(Resizable resizable) = 0;
    // The smallest size the user may give the window; none removes the limit.
    virtual Result<void> set_min_size(std::optional<LogicalSize> size) = 0;

    virtual Result<PhysicalPosition> inner_position() const = 0;
    virtual Result<PhysicalSize> inner_size() const = 0;
    virtual Result<PhysicalPosition> outer_position() const = 0;
    // Moves the window's outer top-left corner.
    virtual Result<void> set_position(PhysicalPosition outer) = 0;
    // Sizes the client area.
    virtual Result<void> set_size(PhysicalSize inner) = 0;
    virtual Result<double> scale_factor() const = 0;
    // The monitor that holds most of the window; none when it is on none.
    virtual Result<std::optional<Monitor>> current_monitor() const = 0;

    // Asks for the user's attention without taking the focus.
    virtual Result<void> request_attention() = 0;
    virtual Result<void> set_taskbar_progress(TaskbarProgress const& progress) = 0;
    // Asks for the first effect of the list the window supports.
    virtual Result<void> set_effects(std::vector<WindowEffect> const& effects) = 0;

    // Cuts the window to the union of `polygons` (filled by the nonzero winding rule):
    // outside it the window neither paints nor takes the pointer, whose clicks reach
    // the window below. None gives the window its whole rectangle back.
    virtual Result<void> set_region(std::optional<std::vector<RegionPolygon>> const& polygons) = 0;
    // Keeps the window above others, or lets it go back among them.
    virtual Result<void> set_always_on_top(bool on_top) = 0;
    virtual Result<bool> is_always_on_top() const = 0;
    // Whether the window has the keyboard focus.
    virtual Result<bool> is_focused() const = 0;

    // Replaces the window's event handler.
    virtual void set_event_handler(std::function<void(WindowEvent&)> handler) = 0;
};

struct TrayMenuItem {
    std::string id;
    std::string text;
};

struct TraySpec {
    std::vector<TrayMenuItem> items;
    std::string tooltip;
    // Called on the UI thread with the id of the chosen item.
    std::function<void(std::string_view item_id)> on_menu;
    // Called on the UI thread when the icon itself is activated.
    std::function<void()> on_activate;
};

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual Result<void> set_tooltip(std::string const& text) = 0;
};

enum class MessageKind { Info, Warning, Error };

// A question with a confirming and a cancelling button.
struct MessageDialog {
    std::string title;
    std::string message;
    MessageKind kind { MessageKind::Info };
    std::string confirm_label;
    std::string cancel_label;
};

// A save dialog: its title, the proposed file name and one filter of extensions.
struct SaveDialog {
    std::string title;
    std::string file_name;
    std::string filter_name;
    std::vector<std::string> extensions; // without the dot
    // The label of the window the dialog belongs to; empty for none.
    std::string parent;
};

// The file a save dialog chose: a local path, or the address of a file that the
// dialog could only name by URL.
struct FileUrl {
    std::string address;
};
using ChosenFile = std::variant<std::filesystem::path, FileUrl>;

// Held while the machine is asked to stay awake; destroying it ends the request.
// The system may answer after the request was made: `refused` tells, from any
// thread, that it said no, and the inhibitor then holds nothing.
class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    virtual bool refused() const { return false; }
};

// The answer to one call: the JSON text of the value, or of the refusal.
struct BridgeReply {
    bool ok { false };
    std::string json;
};

// One call from a page, as the bridge hands it to the command layer. The window
// label comes from the web view that sent the call, never from the message.
struct BridgeCall {
    std::string command;
    std::string arguments; // JSON text of an object with camelCase keys
    bool bytes_payload { false }; // the page sent raw bytes, which no command takes
    std::string window;
    std::function<void(BridgeReply)> reply; // takes exactly one answer, from any thread
};

enum class WindowFlag : std::uint32_t {
    Resizable = 1u << 0,
    AlwaysOnTop = 1u << 1,
    SkipTaskbar = 1u << 2,
    Centred = 1u << 3,
};

// What the host needs to build a window; each is created hidden before the setup
// step runs.
struct WindowConfig {
    std::string label;
    std::string title;
    LogicalSize size;
    std::optional<LogicalSize> min_size;
    std::uint32_t flags { 0 }; // WindowFlag bits

    bool has(WindowFlag flag) const { return (flags & static_cast<std::uint32_t>(flag)) != 0; }
};

struct ApplicationContext {
    std::string identifier;
    std::string product_name;
    std::string version;
    std::vector<WindowConfig> windows;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // Handles every call the pages make; installed before run().
    virtual void set_command_handler(std::function<void(BridgeCall)> handler) = 0;

    // Called on the UI thread with the command line (program path first) a later start hands over. Set to
    // none once the program ends: a later start then waits for this process to end and starts on its own.
    virtual void set_second_instance_handler(std::function<void(std::vector<std::string>)> handler) = 0;

    // Called on the UI thread when the session ends the program: logout, shutdown or
    // a termination signal. A desktop that learns of no such end never calls it.
    virtual void set_session_end_handler(std::function<void()> handler) { (void)handler; }

    // Builds the windows of `context` (hidden), runs `setup` once on the UI thread
    // before any other event, then runs the event loop until an exit is requested.
    // When the loop has ended, every dialog still open is answered as cancelled, so
    // that no work waits for an answer that cannot come.
    // Returns the exit code. A failing setup ends the process with an error.
    virtual int run(ApplicationContext const& context, std::function<Result<void>()> setup) = 0;

    // The window with this label, or null.
    virtual std::shared_ptr<Window> window(std::string_view label) = 0;

    // Monitors: the primary one, all of them, and the one holding a point. None
    // means the desktop has no such monitor.
    virtual Result<std::optional<Monitor>> primary_monitor() = 0;
    virtual Result<std::vector<Monitor>> monitors() = 0;
    virtual Result<std::optional<Monitor>> monitor_at(PhysicalPosition point) = 0;
    virtual Result<PhysicalPosition> pointer_position() = 0;

    // Creates the tray icon with its menu.
    virtual Result<std::unique_ptr<TrayIcon>> create_tray(TraySpec spec) = 0;

    // Shows a question without waiting for it. `on_answer` is called once, with true
    // when the user chose the confirming button and false for any other answer.
    virtual void show_message_dialog(MessageDialog dialog, std::function<void(bool confirmed)> on_answer) = 0;

    // Shows a save dialog without waiting for it. `on_answer` is called once, from any
    // thread, with the chosen file, or with nothing when the user cancelled.
    virtual void show_save_dialog(SaveDialog dialog, std::function<void(std::optional<ChosenFile>)> on_answer) = 0;

    // Opens a folder, or an https page, with the user's default program.
    virtual Result<void> open_folder(std::filesystem::path const& folder) = 0;
    virtual Result<void> open_web_page(std::string const& address) = 0;

    // Keeps the machine from sleeping and the screen from blanking while held.
    virtual Result<std::unique_ptr<SleepInhibitor>> inhibit_sleep(std::string const& why) = 0;
    // Shuts the machine down after `delay`, or suspends it now.
    virtual Result<void> power_off_after(std::chrono::seconds delay) = 0;
    virtual Result<void> suspend() = 0;

    // Sends an event to every window's page. May be called from any thread.
    virtual void emit_all(std::string_view event, Json const& payload) = 0;
    // Sends an event to the page of one window. May be called from any thread.
    virtual void emit_to(std::string_view label, std::string_view event, Json const& payload) = 0;

    // Runs `work` on the UI thread, after what is already queued there.
    virtual void post_to_ui(std::function<void()> work) = 0;
    virtual bool on_ui_thread() const = 0;

    // Ends the event loop; the process then exits with `code`. Any thread.
    virtual void request_exit(int code) = 0;

    // This process's command line, the program path first.
    virtual std::vector<std::string> command_line() const = 0;
};

} // namespace fenk::platform
