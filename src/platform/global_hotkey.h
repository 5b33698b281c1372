#pragma once

// The global hotkey Alt+C and what its handling needs of the desktop: the keys, the
// window in front, the copy keystroke and the clipboard's file list. Everything here
// is used on the hotkey thread only.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fenk::platform {

// The window in front: a description for the diagnostics log ("hwnd={}; pid={};
// image={}; explorer_foreground={}"), whether it belongs to a file manager, and
// which window it is.
struct ForegroundWindow {
    std::string description;
    bool file_manager { false };
    std::uint64_t id { 0 };
};

// How many of the asked key events the desktop took, and its error code when it took
// fewer.
struct KeystrokeOutcome {
    unsigned inserted { 0 };
    std::optional<int> error_code;
};

// What the clipboard held when it was read for files.
struct ClipboardFiles {
    std::vector<std::string> paths; // the local files, in the listed order
    std::uint32_t listed { 0 }; // entries of the file list
    bool opened { false }; // the clipboard answered
    bool file_list_offered { false };
    bool file_list_read { false };
    // Items were listed but none is a local file: inside an archive, on a phone or
    // another location the file manager reaches without a path.
    bool only_virtual_items { false };
};

// Lost: the keyboard's mapping moved C to a key whose Alt chord another client holds,
// so the hotkey holds none (lost_reason says why); Regained: a later change of the
// mapping gave it back.
enum class HotkeyWait { Pressed, Ended, Lost, Regained };

struct HotkeyRegistrationFailure;

class GlobalHotkey {
public:
    virtual ~GlobalHotkey() = default;

    // Waits for the next press of the hotkey (held keys repeat nothing). Ended when
    // the desktop connection is gone; Lost and Regained when the chord's key moved.
    virtual HotkeyWait wait_for_press() = 0;
    // Why the chord is not held, after wait_for_press answered Lost.
    virtual HotkeyRegistrationFailure lost_reason();
    // Whether Alt or C is down now.
    virtual bool chord_keys_down() = 0;
    virtual ForegroundWindow foreground_window() = 0;
    // A number that changes whenever the clipboard gets a new owner.
    virtual std::uint32_t clipboard_sequence() = 0;
    // Sends Ctrl+C (Ctrl down, C down, C up, Ctrl up) when `window` is still the one in
    // front; otherwise sends nothing and answers 0 inserted.
    virtual KeystrokeOutcome send_copy_keystroke(std::uint64_t window) = 0;
    virtual ClipboardFiles read_clipboard_files() = 0;
    // Text describing the loop's end for the diagnostics log.
    virtual std::string end_reason() = 0;
};

struct HotkeyRegistrationFailure {
    enum class Reason { HeldByAnother, NoDisplay, Other };
    Reason reason { Reason::Other };
    int code { 0 }; // the error's code, as the log shows it
    std::string text; // the system's text "{} (os error {})" or the desktop's words
};

inline HotkeyRegistrationFailure GlobalHotkey::lost_reason() { return {}; }

// Registers Alt+C for the calling thread.
std::expected<std::unique_ptr<GlobalHotkey>, HotkeyRegistrationFailure> register_global_hotkey();

// The calling thread's id, as the diagnostics log shows it.
std::uint64_t current_thread_id();

} // namespace fenk::platform
