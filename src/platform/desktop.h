#pragma once

// What the core asks of the desktop: windows by label, the tray, events to the pages
// and the UI thread. The GTK host implements it for the real program; the headless
// test host implements it with recording fakes.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace fenk::platform {

enum class WindowEffect { Mica, Acrylic, Blur };

// One window of the application, created hidden at start-up.
class Window {
public:
    virtual ~Window() = default;

    virtual std::string const& label() const = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> focus() = 0;
    virtual bool is_visible() const = 0;
    // Asks for the first effect of the list the window supports.
    virtual Result<void> set_effects(std::vector<WindowEffect> const& effects) = 0;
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

// The answer to one call: the JSON text of the value, or of the refusal.
struct BridgeReply {
    bool ok { false };
    std::string json;
};

// One call from a page, as the bridge hands it to the command layer. The window
// label comes from the web view that sent the call, never from the message.
struct BridgeCall {
    std::string command;
    std::string arguments;        // JSON text of an object with camelCase keys
    bool bytes_payload { false }; // the page sent raw bytes, which no command takes
    std::string window;
    std::function<void(BridgeReply)> reply; // takes exactly one answer
};

// What the host needs to build the windows: one entry per window, each created
// hidden before the setup step runs.
struct WindowConfig {
    std::string label;
};

struct ApplicationContext {
    std::string identifier;
    std::string version;
    std::vector<WindowConfig> windows;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // Handles every call the pages make; installed before run().
    virtual void set_command_handler(std::function<void(BridgeCall)> handler) = 0;

    // Called on the UI thread with a second launch's command line (the program path
    // first) when another start of the program hands over to this one.
    virtual void set_second_instance_handler(std::function<void(std::vector<std::string>)> handler) = 0;

    // Builds the windows of `context` (hidden), runs `setup` once on the UI thread
    // before any other event, then runs the event loop until an exit is requested.
    // Returns the exit code. A failing setup ends the process with an error.
    virtual int run(ApplicationContext const& context, std::function<Result<void>()> setup) = 0;

    // The window with this label, or null.
    virtual std::shared_ptr<Window> window(std::string_view label) = 0;

    // Creates the tray icon with its menu.
    virtual Result<std::unique_ptr<TrayIcon>> create_tray(TraySpec spec) = 0;

    // Sends an event to every window's page.
    virtual void emit_all(std::string_view event, Json const& payload) = 0;
    // Sends an event to the page of one window.
    virtual void emit_to(std::string_view label, std::string_view event, Json const& payload) = 0;

    // Runs `work` on the UI thread, after what is already queued there.
    virtual void post_to_ui(std::function<void()> work) = 0;
    virtual bool on_ui_thread() const = 0;

    // Ends the event loop; the process then exits with `code`.
    virtual void request_exit(int code) = 0;

    // This process's command line, the program path first.
    virtual std::vector<std::string> command_line() const = 0;
};

} // namespace fenk::platform
