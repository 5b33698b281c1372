/*
 * Learns what is selected by having it copied: a clipboard sequence number taken before the
 * keystroke is compared with later ones, and a change tells a fresh copy from old content. The key
 * wait, the send and a bounded run of polls follow in that order, and each can end the capture
 * with a SelectionCaptureError, which has a name and a notice of its own. One Capture object per
 * run wraps the foreground and clipboard reads and numbers the clipboard lines.
 */
#include "quickroute/selection_capture.h"

#include <thread>

#include <fmt/format.h>

namespace fenk::quickroute {
namespace {

// Bounds the wait after the keystroke: with the default clipboard_poll of 150 ms, five polls sleep
// 750 ms in all before the capture gives up.
constexpr int clipboard_polls = 5;

std::string_view wait_name(ChordReleaseWait wait)
{
    switch (wait) {
    case ChordReleaseWait::Released:
        return "Released";
    case ChordReleaseWait::ExplorerLost:
        return "ExplorerLost";
    case ChordReleaseWait::TimedOut:
        return "TimedOut";
    }
    return "";
}

std::string error_text(std::optional<int> const& code)
{
    return code ? fmt::format("Some({})", *code) : std::string("None");
}

// Keys already up at the first test give Released without a sleep. While they are down, losing the
// file manager is noticed ahead of the time limit, which with the defaults ends the wait at the
// first test at or past 2000 ms.
ChordReleaseWait wait_for_chord_release(platform::GlobalHotkey& hotkey, CaptureTiming const& timing)
{
    auto const start = std::chrono::steady_clock::now();
    while (hotkey.chord_keys_down()) {
        if (!hotkey.foreground_window().file_manager)
            return ChordReleaseWait::ExplorerLost;
        if (std::chrono::steady_clock::now() - start >= timing.release_limit)
            return ChordReleaseWait::TimedOut;
        std::this_thread::sleep_for(timing.key_poll);
    }
    return ChordReleaseWait::Released;
}

// One capture's state: the counters that number its diagnostics lines.
class Capture {
public:
    Capture(platform::GlobalHotkey& hotkey, DiagnosticRecorder const& record)
        : m_hotkey(hotkey)
        , m_record(record)
    { }

    std::optional<platform::ForegroundWindow> file_manager_in_front()
    {
        auto window = m_hotkey.foreground_window();
        m_record("foreground", window.description);
        if (!window.file_manager)
            return std::nullopt;
        return window;
    }

    std::uint32_t read_sequence()
    {
        auto const sequence = m_hotkey.clipboard_sequence();
        // Numbers run from 1 across the whole capture: success on the first poll writes
        // sequence_read_1 before the keystroke, sequence_read_2 after the sleep and
        // sequence_read_3 once the file list was read.
        m_record("clipboard", fmt::format("sequence_read_{}={}", ++m_sequence_reads, sequence));
        return sequence;
    }

    platform::ClipboardFiles read_files()
    {
        auto files = m_hotkey.read_clipboard_files();
        m_record("clipboard_read",
            fmt::format("read={}; clipboard_opened={}; cf_hdrop_available={}; hdrop_handle_available={}; "
                        "hdrop_path_count={}; parsed_path_count={}",
                ++m_clipboard_reads, files.opened, files.file_list_offered, files.file_list_read, files.listed,
                files.paths.size()));
        return files;
    }

private:
    platform::GlobalHotkey& m_hotkey;
    DiagnosticRecorder const& m_record;
    std::uint32_t m_sequence_reads { 0 };
    std::uint32_t m_clipboard_reads { 0 };
};

} // namespace

std::string_view capture_error_name(SelectionCaptureError error)
{
    switch (error) {
    case SelectionCaptureError::ChordNotReleased:
        return "ChordNotReleased";
    case SelectionCaptureError::ExplorerNotForeground:
        return "ExplorerNotForeground";
    case SelectionCaptureError::CopyInputFailed:
        return "CopyInputFailed";
    case SelectionCaptureError::ClipboardUnchanged:
        return "ClipboardUnchanged";
    case SelectionCaptureError::NoFileDrop:
        return "NoFileDrop";
    case SelectionCaptureError::VirtualItems:
        return "VirtualItems";
    }
    return "";
}

NoSelectionNotice no_selection_notice(SelectionCaptureError error)
{
    switch (error) {
    case SelectionCaptureError::ChordNotReleased:
        return { "chordNotReleased", "Alt+C was held down. Press Alt+C once and let go." };
    case SelectionCaptureError::ExplorerNotForeground:
        return { "explorerNotForeground",
            "Alt+C works in the file manager. Click the files or folders there first, then press Alt+C." };
    case SelectionCaptureError::CopyInputFailed:
        // The escapes are the UTF-8 bytes of curly quotes. A hex escape takes in every hex digit
        // that follows, so text starting with a digit or A to F right after one would need a split
        // literal.
        return { "copyBlocked",
            "The desktop blocked Fenk's copy request. Use \xE2\x80\x9CSend to Fenk\xE2\x80\x9D "
            "in the file manager's right-click menu instead." };
    case SelectionCaptureError::ClipboardUnchanged:
        return { "nothingCopied",
            "The file manager didn't copy anything. Select files or folders there, then press "
            "Alt+C again." };
    case SelectionCaptureError::NoFileDrop:
        return { "noFiles",
            "What the file manager copied wasn't files. Select files or folders, then press Alt+C "
            "again." };
    case SelectionCaptureError::VirtualItems:
        return { "insideArchive",
            "These items are inside an archive (.zip, .rar, .7z) or on a device such as a phone, so the file "
            "manager doesn't give Fenk their file paths. Extract them first, or select the archive file "
            "itself." };
    }
    return {};
}

NoSelectionNotice no_usable_paths_notice()
{
    return { "noUsablePaths",
        "The selected items can't be copied. Choose files or folders, not a virtual location "
        "such as Recent, Trash or Network." };
}

std::expected<std::vector<std::string>, SelectionCaptureError> capture_explorer_selection(
    platform::GlobalHotkey& hotkey, DiagnosticRecorder const& record, CaptureTiming const& timing)
{
    Capture capture(hotkey, record);
    auto const released = wait_for_chord_release(hotkey, timing);
    record("chord_release", fmt::format("wait_result={}", wait_name(released)));
    if (released != ChordReleaseWait::Released)
        return std::unexpected(SelectionCaptureError::ChordNotReleased);

    auto const window = capture.file_manager_in_front();
    if (!window)
        return std::unexpected(SelectionCaptureError::ExplorerNotForeground);
    // Taken before the keystroke: a later reading could already include the copy, and the polls
    // would then see no change.
    auto const before = capture.read_sequence();

    // The keystroke goes to the window just checked, or nowhere.
    auto const sent = hotkey.send_copy_keystroke(window->id);
    // Recorded before the count is tested, so a failed send leaves its count and error too. Ctrl+C
    // is four key events, a press and a release of each key, so a count of 3 is a failure.
    record("input",
        fmt::format("Ctrl+C SendInput inserted={}; expected=4; error={}", sent.inserted, error_text(sent.error_code)));
    if (sent.inserted < 4)
        return std::unexpected(SelectionCaptureError::CopyInputFailed);

    // Stays ClipboardUnchanged until a poll sees another sequence number; from then on it follows
    // the latest clipboard read that gave no usable list.
    auto kind = SelectionCaptureError::ClipboardUnchanged;
    for (int poll = 1; poll <= clipboard_polls; ++poll) {
        std::this_thread::sleep_for(timing.clipboard_poll);
        if (!capture.file_manager_in_front())
            return std::unexpected(SelectionCaptureError::ExplorerNotForeground);
        auto const sequence = capture.read_sequence();
        if (sequence == before)
            continue;
        auto files = capture.read_files();
        if (files.file_list_read && !files.paths.empty()) {
            // The list counts only if the clipboard was not replaced while it was read: with 40
            // before the keystroke, 41 at the poll and 42 after the read, the list is dropped and
            // any remaining poll tries again.
            if (capture.read_sequence() == sequence && capture.file_manager_in_front())
                return std::move(files.paths);
        }
        kind = files.only_virtual_items ? SelectionCaptureError::VirtualItems : SelectionCaptureError::NoFileDrop;
    }
    return std::unexpected(kind);
}

} // namespace fenk::quickroute
