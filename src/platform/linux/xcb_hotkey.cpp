// Alt+C on X11 through XCB, on the hotkey thread's own connection: a passive key
// grab on the root window, XTest for the copy keystroke, XFixes for clipboard owner
// changes and a selection request for the file list. Under Wayland without an X
// server there is no global hotkey.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

#include <fmt/format.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include "platform/global_hotkey.h"
#include "platform/linux/file_manager_process.h"
#include "platform/linux/uri_list.h"
#include "platform/os_error.h"

namespace fenk::platform {
namespace {

// Keysyms name symbols, not keys. find_keycodes translates them into the key codes of the current
// layout, which are what grabs, key events and XTest work with.
constexpr std::uint32_t keysym_c = 0x0063;
constexpr std::uint32_t keysym_control_l = 0xffe3;
constexpr std::uint32_t keysym_alt_l = 0xffe9;
constexpr std::uint32_t keysym_alt_r = 0xffea;
constexpr std::uint8_t bad_access = 10;
// A clipboard owner that does not answer within this time has nothing for us, and a
// list larger than this is no selection a person made.
constexpr auto selection_timeout = std::chrono::milliseconds(1000);
constexpr std::uint32_t file_list_cap = 4 * 1024 * 1024;

// XCB hands out replies, errors and events as malloc'ed memory that the caller must free; a null
// one is left alone by unique_ptr.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> owned(T* reply) { return Reply<T>(reply, &std::free); }

// Owns the connection and keeps the state that events build up. Whichever method happens to read
// an event passes it to handle, which files it as a pending press, a grab change, a selection
// answer or a clipboard change. So a press that arrives while the clipboard is being read is not
// lost: the next wait_for_press reports it. Nothing here is locked, so the methods belong on one
// thread.
class XcbHotkey final : public GlobalHotkey {
public:
    XcbHotkey(xcb_connection_t* connection, xcb_window_t root)
        : m_connection(connection)
        , m_root(root)
    { }
    // Closing the connection also makes the server drop the key grab and destroy the requestor
    // window.
    ~XcbHotkey() override { xcb_disconnect(m_connection); }

    std::expected<void, HotkeyRegistrationFailure> set_up();

    HotkeyWait wait_for_press() override;
    HotkeyRegistrationFailure lost_reason() override { return m_lost_reason; }
    bool chord_keys_down() override;
    ForegroundWindow foreground_window() override;
    std::uint32_t clipboard_sequence() override
    {
        // Takes in the events that have already arrived, so the count is up to date without
        // blocking. Compare two values to see a change; the number itself means nothing.
        pump();
        return m_clipboard_changes;
    }
    KeystrokeOutcome send_copy_keystroke(std::uint64_t window) override;
    ClipboardFiles read_clipboard_files() override;
    std::string end_reason() override
    {
        return fmt::format("return=0; last_error={}", xcb_connection_has_error(m_connection));
    }

private:
    xcb_atom_t atom(char const* name);
    void find_keycodes();
    std::expected<void, HotkeyRegistrationFailure> grab_chord();
    void follow_keymap();
    void handle(xcb_generic_event_t* event);
    void pump();
    std::optional<xcb_selection_notify_event_t> wait_for_selection(xcb_atom_t target);
    std::optional<std::string> read_property(xcb_atom_t property);
    std::vector<xcb_atom_t> clipboard_targets();

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    // An unmapped window that receives the converted clipboard data as a property and the
    // clipboard owner events.
    xcb_window_t m_requestor { XCB_NONE };
    xcb_keycode_t m_key_c { 0 };
    xcb_keycode_t m_key_control { 0 };
    // Used only to see whether the chord is still held. The grab itself goes by the Mod1 modifier,
    // not by these keys.
    std::vector<xcb_keycode_t> m_alt_keys;
    bool m_grabbed { false };
    // What changes of the keyboard's mapping did to the grab, for wait_for_press.
    std::deque<HotkeyWait> m_grab_changes;
    bool m_lost { false };
    HotkeyRegistrationFailure m_lost_reason;
    std::uint8_t m_xfixes_event { 0 };
    std::uint32_t m_clipboard_changes { 0 };
    unsigned m_pending_presses { 0 };
    // True from the first press of C until its real release, so that auto-repeat counts as one
    // press.
    bool m_chord_held { false };
    std::deque<xcb_selection_notify_event_t> m_selection_answers;
    xcb_atom_t m_clipboard { XCB_NONE };
    xcb_atom_t m_property { XCB_NONE };
};

// A blocking round trip to the server. The 0 lets the server create a name it does not know yet,
// so XCB_NONE comes back only when the request failed.
xcb_atom_t XcbHotkey::atom(char const* name)
{
    auto reply = owned(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// Fills only what is still unset and appends to the Alt keys, so a caller that looks again must
// clear all three first, as follow_keymap does. When the request fails the fields stay as they
// were, which after clearing means "no such key".
void XcbHotkey::find_keycodes()
{
    auto const* setup = xcb_get_setup(m_connection);
    auto const first = setup->min_keycode;
    // With the usual range of 8 to 255 this is 248 key codes, which still fits the request's 8-bit
    // count.
    auto const count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
    auto mapping = owned(
        xcb_get_keyboard_mapping_reply(m_connection, xcb_get_keyboard_mapping(m_connection, first, count), nullptr));
    if (!mapping)
        return;
    auto const* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    int const per_code = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        for (int column = 0; column < per_code; ++column) {
            // The table is one flat array with per_code keysyms for each key code. With first 8
            // and seven columns, code 46 starts at index 322 and belongs to key code 54.
            auto const keysym = keysyms[code * per_code + column];
            auto const keycode = static_cast<xcb_keycode_t>(first + code);
            // C and Ctrl count in any column and the lowest key code wins. Alt counts only in
            // column 0, the unshifted symbol, and every key that has it is kept, because either
            // one may be holding the chord.
            if (keysym == keysym_c && !m_key_c)
                m_key_c = keycode;
            else if (keysym == keysym_control_l && !m_key_control)
                m_key_control = keycode;
            else if ((keysym == keysym_alt_l || keysym == keysym_alt_r) && column == 0)
                m_alt_keys.push_back(keycode);
        }
    }
}

std::expected<void, HotkeyRegistrationFailure> XcbHotkey::grab_chord()
{
    // Alt+C with and without Caps Lock and Num Lock (Mod2 on most keyboards), which
    // would otherwise turn the press into another combination.
    std::array<std::uint16_t, 4> const modifiers { XCB_MOD_MASK_1, XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK,
        XCB_MOD_MASK_1 | XCB_MOD_MASK_2, XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 };
    for (auto const mask : modifiers) {
        // The checked form lets a refusal be picked up right here; unchecked, it would turn up
        // later among the events. The asynchronous modes keep the keyboard running for other
        // clients while the grab is active.
        auto const cookie
            = xcb_grab_key_checked(m_connection, 1, m_root, mask, m_key_c, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (auto error = owned(xcb_request_check(m_connection, cookie))) {
            // All four combinations or none: if the second is refused after the first was granted,
            // this releases the first as well, since the "any" mask covers every combination of
            // the key.
            xcb_ungrab_key(m_connection, m_key_c, m_root, XCB_MOD_MASK_ANY);
            xcb_flush(m_connection);
            HotkeyRegistrationFailure failure { .code = error->error_code };
            failure.reason = error->error_code == bad_access ? HotkeyRegistrationFailure::Reason::HeldByAnother
                                                             : HotkeyRegistrationFailure::Reason::Other;
            failure.text = error->error_code == bad_access ? "BadAccess: another X client grabbed Alt+C"
                                                           : fmt::format("X error {}", error->error_code);
            return std::unexpected(failure);
        }
    }
    m_grabbed = true;
    return {};
}

// Runs once, before any other method. The order matters: the key codes must be known before the
// grab, and the atoms and the requestor window before the clipboard can be watched. A failure half
// way undoes nothing here; destroying the object closes the connection and with it the grab.
std::expected<void, HotkeyRegistrationFailure> XcbHotkey::set_up()
{
    find_keycodes();
    if (!m_key_c || !m_key_control)
        return std::unexpected(HotkeyRegistrationFailure { .code = 0, .text = "the keyboard has no C or Ctrl key" });
    if (auto const grabbed = grab_chord(); !grabbed)
        return grabbed;

    // The extension records belong to the connection's cache and must not be freed, unlike
    // replies.
    if (!xcb_get_extension_data(m_connection, &xcb_test_id)->present)
        return std::unexpected(HotkeyRegistrationFailure { .text = "the X server has no XTEST extension" });
    auto const* xfixes = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    if (!xfixes->present)
        return std::unexpected(HotkeyRegistrationFailure { .text = "the X server has no XFIXES extension" });
    // The server assigns extension event numbers at run time, so handle needs this base to
    // recognise a clipboard change.
    m_xfixes_event = xfixes->first_event;
    // XFixes expects a client to announce its version before its other requests. The answer is not
    // used, but it has to be collected and freed.
    free(xcb_xfixes_query_version_reply(m_connection, xcb_xfixes_query_version(m_connection, 5, 0), nullptr));

    m_clipboard = atom("CLIPBOARD");
    m_property = atom("FENK_CLIPBOARD_FILES");
    m_requestor = xcb_generate_id(m_connection);
    auto const* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_requestor, m_root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    // Besides a new owner, the loss of the old one counts too, by its window being destroyed or
    // its client closing, because either changes what the clipboard offers.
    xcb_xfixes_select_selection_input(m_connection, m_requestor, m_clipboard,
        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(m_connection);
    return {};
}

// The grab holds a key code, while the user means the letter C: a layout switch or a
// remap (xmodmap) that moves C or Alt to other keys moves the grab and the keys the
// chord wait watches with them.
void XcbHotkey::follow_keymap()
{
    auto const grabbed_key = m_grabbed ? m_key_c : xcb_keycode_t { 0 };
    m_key_c = 0;
    m_key_control = 0;
    m_alt_keys.clear();
    find_keycodes();
    // C did not move, so the grab still holds. The Ctrl and Alt codes found above take effect
    // without a new grab.
    if (m_grabbed && m_key_c == grabbed_key)
        return;
    if (m_grabbed) {
        xcb_ungrab_key(m_connection, grabbed_key, m_root, XCB_MOD_MASK_ANY);
        m_grabbed = false;
        // The release of the old key will no longer match m_key_c. Left set, this flag would
        // swallow the first press of the new key.
        m_chord_held = false;
    }
    std::expected<void, HotkeyRegistrationFailure> grabbed
        = std::unexpected(HotkeyRegistrationFailure { .text = "the keyboard has no C key" });
    // Also reached when an earlier attempt had failed, so each later change of the keyboard's
    // mapping is another try at getting the hotkey back.
    if (m_key_c)
        grabbed = grab_chord();
    xcb_flush(m_connection);
    // Only a change of state is reported: a grab that moves from one key to another without
    // failing queues nothing, and a second failure in a row does not queue a second Lost.
    if (grabbed && m_lost) {
        m_lost = false;
        m_grab_changes.push_back(HotkeyWait::Regained);
    } else if (!grabbed && !m_lost) {
        m_lost = true;
        m_lost_reason = grabbed.error();
        m_grab_changes.push_back(HotkeyWait::Lost);
    }
}

// Sorts one event into the object's state and leaves freeing it to the caller. The top bit of the
// type only marks events sent by another client, such as a clipboard owner's selection answer, so
// it is masked off.
void XcbHotkey::handle(xcb_generic_event_t* event)
{
    auto const type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        // Mouse button mappings come through the same event and do not touch the keys.
        if (reinterpret_cast<xcb_mapping_notify_event_t*>(event)->request != XCB_MAPPING_POINTER)
            follow_keymap();
    } else if (type == XCB_KEY_PRESS) {
        auto const* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        // A held key repeats presses; only the first press after a release counts.
        if (press->detail == m_key_c && !m_chord_held) {
            m_chord_held = true;
            ++m_pending_presses;
        }
    } else if (type == XCB_KEY_RELEASE) {
        auto const* release = reinterpret_cast<xcb_key_release_event_t*>(event);
        if (release->detail != m_key_c)
            return;
        // Auto-repeat sends a release and a press with the same time: not a release.
        auto next = owned(xcb_poll_for_event(m_connection));
        // For a repeat both events are dropped and the chord stays held. A release at time 5000
        // followed by a press at 5000 is a repeat; followed by a press at 5080 it is a real
        // release and a new press.
        if (next && (next->response_type & 0x7f) == XCB_KEY_PRESS) {
            auto const* press = reinterpret_cast<xcb_key_press_event_t*>(next.get());
            if (press->detail == m_key_c && press->time == release->time)
                return;
        }
        // Cleared before the looked-ahead event is handled: if that event is a new press of C, it
        // has to count.
        m_chord_held = false;
        if (next)
            handle(next.get());
    } else if (type == XCB_SELECTION_NOTIFY) {
        // Copied, because the event's memory is freed once the caller is done with it.
        m_selection_answers.push_back(*reinterpret_cast<xcb_selection_notify_event_t*>(event));
    } else if (m_xfixes_event && type == m_xfixes_event + XCB_XFIXES_SELECTION_NOTIFY) {
        ++m_clipboard_changes;
    }
}

void XcbHotkey::pump()
{
    while (auto event = owned(xcb_poll_for_event(m_connection)))
        handle(event.get());
}

// Grab changes go out before presses, and each call returns one item, so the rest stays queued for
// the next calls. The thread blocks only when both queues are empty.
HotkeyWait XcbHotkey::wait_for_press()
{
    for (;;) {
        pump();
        if (!m_grab_changes.empty()) {
            auto const change = m_grab_changes.front();
            m_grab_changes.pop_front();
            return change;
        }
        if (m_pending_presses > 0) {
            --m_pending_presses;
            return HotkeyWait::Pressed;
        }
        auto event = owned(xcb_wait_for_event(m_connection));
        // No event means that the connection broke; end_reason then gives XCB's error code.
        if (!event)
            return HotkeyWait::Ended;
        handle(event.get());
    }
}

// Asks for the keyboard's state right now instead of relying on events, since the grab brings no
// events for Alt on its own. A failed request counts as "not down", so a caller waiting for the
// release does not wait forever on a dead connection.
bool XcbHotkey::chord_keys_down()
{
    auto keymap = owned(xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr));
    if (!keymap)
        return false;
    // The keymap holds one bit per key code: code 54 is bit 6 of byte 6.
    auto const down = [&](xcb_keycode_t code) { return (keymap->keys[code / 8] >> (code % 8)) & 1; };
    if (down(m_key_c))
        return true;
    for (auto const alt : m_alt_keys)
        if (down(alt))
            return true;
    return false;
}

// Relies on the window manager to publish the active window on the root, and on the application to
// publish its process id. Where either is missing, the description says so and the window is not
// checked for being a file manager.
ForegroundWindow XcbHotkey::foreground_window()
{
    ForegroundWindow window;
    // Any 32-bit type: window managers write WINDOW and CARDINAL, tools often INTEGER.
    auto const property = [&](xcb_window_t of, char const* name) -> std::optional<std::uint32_t> {
        auto reply = owned(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, of, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
        // The request asks for one 32-bit unit. An absent property has format 0, and an empty one
        // has no four bytes to read.
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<std::uint32_t*>(xcb_get_property_value(reply.get()));
    };
    auto const active = property(m_root, "_NET_ACTIVE_WINDOW");
    if (!active || *active == 0) {
        window.description = "hwnd=null";
        return window;
    }
    window.id = *active;
    auto const pid = property(*active, "_NET_WM_PID");
    if (!pid) {
        window.description = fmt::format("hwnd=0x{:x}; pid=0; image=unavailable", *active);
        return window;
    }
    auto const image = process_image(*pid);
    window.file_manager = image.file_manager;
    window.description = fmt::format("hwnd=0x{:x}; pid={}; image={}; explorer_foreground={}", *active, *pid,
        image.path.empty() ? "unavailable" : image.path, window.file_manager);
    return window;
}

// Types Ctrl+C into the focused window as if from the keyboard. The outcome counts the strokes the
// server accepted, 4 when all went through. The chord's own keys should be up by then, or the
// application would see Ctrl+Alt+C.
KeystrokeOutcome XcbHotkey::send_copy_keystroke(std::uint64_t window)
{
    // The focus may have moved since the caller looked, and Ctrl+C means something else elsewhere:
    // in a terminal it interrupts the running program.
    if (foreground_window().id != window)
        return { 0, 0 };
    struct Stroke {
        std::uint8_t type;
        xcb_keycode_t key;
    };
    std::array<Stroke, 4> const strokes { Stroke { XCB_KEY_PRESS, m_key_control }, Stroke { XCB_KEY_PRESS, m_key_c },
        Stroke { XCB_KEY_RELEASE, m_key_c }, Stroke { XCB_KEY_RELEASE, m_key_control } };
    KeystrokeOutcome outcome;
    for (auto const& stroke : strokes) {
        // Checking each stroke costs a round trip but tells exactly how many got through. If the
        // second fails, inserted is 1 and Ctrl is still down until the releases below.
        auto const cookie
            = xcb_test_fake_input_checked(m_connection, stroke.type, stroke.key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (auto error = owned(xcb_request_check(m_connection, cookie))) {
            outcome.error_code = error->error_code;
            break;
        }
        ++outcome.inserted;
    }
    if (outcome.inserted < strokes.size()) {
        // Leave no key down.
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, m_key_c, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, m_key_control, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    xcb_flush(m_connection);
    return outcome;
}

// Asks the clipboard's owner to convert its content to the target and store it in m_property. An
// answer may still be a refusal, with property XCB_NONE, so callers test for that too. Every
// conversion uses the same property: read one result before asking for the next.
std::optional<xcb_selection_notify_event_t> XcbHotkey::wait_for_selection(xcb_atom_t target)
{
    // An answer that came after an earlier timeout must not pass for the answer to this request.
    m_selection_answers.clear();
    xcb_convert_selection(m_connection, m_requestor, m_clipboard, target, m_property, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    auto const deadline = std::chrono::steady_clock::now() + selection_timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pump();
        for (auto const& answer : m_selection_answers)
            if (answer.target == target)
                return answer;
        if (xcb_connection_has_error(m_connection))
            return std::nullopt;
        // xcb_wait_for_event has no timeout, so this polls, about 200 times at most within the one
        // second. Other events are still handled meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

std::optional<std::string> XcbHotkey::read_property(xcb_atom_t property)
{
    // The 1 deletes the property once it has been read to its end, leaving it free for the next
    // transfer. The length counts 4-byte units, hence the cap divided by 4.
    auto reply = owned(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 1, m_requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, file_list_cap / 4),
        nullptr));
    // An incremental transfer (INCR) or anything past the cap is refused whole.
    if (!reply || reply->bytes_after > 0 || reply->type == atom("INCR"))
        return std::nullopt;
    auto const* bytes = static_cast<char const*>(xcb_get_property_value(reply.get()));
    auto const size = xcb_get_property_value_length(reply.get());
    // The value's length in bytes, whatever its format.
    return std::string(bytes, static_cast<std::size_t>(size));
}

std::vector<xcb_atom_t> XcbHotkey::clipboard_targets()
{
    std::vector<xcb_atom_t> targets;
    auto const answer = wait_for_selection(atom("TARGETS"));
    if (!answer || answer->property == XCB_NONE)
        return targets;
    auto const bytes = read_property(answer->property);
    if (!bytes)
        return targets;
    // The bytes are a packed array of 4-byte atoms, copied out because a string's buffer is not
    // typed as atoms. A tail shorter than one atom is ignored: 10 bytes give two targets.
    for (std::size_t at = 0; at + sizeof(xcb_atom_t) <= bytes->size(); at += sizeof(xcb_atom_t)) {
        xcb_atom_t target;
        std::memcpy(&target, bytes->data() + at, sizeof target);
        targets.push_back(target);
    }
    return targets;
}

// The flags record how far the read got: an owner exists, it offers a file list, the list arrived.
// An early return leaves the later ones unset, so the caller can tell an empty clipboard from an
// owner that did not answer. With two conversions, a silent owner can hold this up for about two
// seconds.
ClipboardFiles XcbHotkey::read_clipboard_files()
{
    ClipboardFiles files;
    auto owner = owned(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return files;
    files.opened = true;
    auto const uri_list = atom("text/uri-list");
    auto const gnome_files = atom("x-special/gnome-copied-files");
    auto const targets = clipboard_targets();
    auto const offers
        = [&](xcb_atom_t wanted) { return std::find(targets.begin(), targets.end(), wanted) != targets.end(); };
    xcb_atom_t target = XCB_NONE;
    auto format = FileListFormat::UriList;
    // The GNOME format wins when both are offered. The format has to go with the target, because
    // only this one starts with a line that is not a URI.
    if (offers(gnome_files)) {
        target = gnome_files;
        format = FileListFormat::GnomeCopiedFiles;
    } else if (offers(uri_list)) {
        target = uri_list;
    }
    if (target == XCB_NONE)
        return files;
    files.file_list_offered = true;
    auto const answer = wait_for_selection(target);
    if (!answer || answer->property == XCB_NONE)
        return files;
    auto const text = read_property(answer->property);
    if (!text)
        return files;
    files.file_list_read = true;
    auto parsed = parse_file_list(*text, format);
    files.listed = parsed.listed;
    files.paths = std::move(parsed.local_paths);
    // True when URIs were listed but none is a local path, as with files on a network location.
    // One local path among many makes it false.
    files.only_virtual_items = files.listed > 0 && files.paths.empty();
    return files;
}

} // namespace

// Picks the screen named by DISPLAY and returns a hotkey that is already grabbed, or the reason
// why there is none.
std::expected<std::unique_ptr<GlobalHotkey>, HotkeyRegistrationFailure> register_global_hotkey()
{
    // X clients of a Wayland session (through XWayland) see no keys pressed in the
    // session's own windows, so a grab there would never fire.
    char const* session = std::getenv("XDG_SESSION_TYPE");
    char const* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((session && std::string_view(session) == "wayland") || (wayland && *wayland))
        return std::unexpected(HotkeyRegistrationFailure { .reason = HotkeyRegistrationFailure::Reason::NoDisplay,
            .text = "a Wayland session has no global shortcuts" });
    char const* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return std::unexpected(HotkeyRegistrationFailure {
            .reason = HotkeyRegistrationFailure::Reason::NoDisplay, .text = "no X display (DISPLAY is not set)" });
    int screen_number = 0;
    auto* connection = xcb_connect(display, &screen_number);
    // xcb_connect never returns null: a failed attempt is also an object, which carries the error
    // and must be disconnected.
    if (int const error = xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return std::unexpected(HotkeyRegistrationFailure { .reason = HotkeyRegistrationFailure::Reason::NoDisplay,
            .code = error,
            .text = fmt::format("cannot connect to the X display {}", display) });
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // For ":0.1" the screen number is 1, so the iterator moves on once from the first screen.
    for (int i = 0; i < screen_number && roots.rem; ++i)
        xcb_screen_next(&roots);
    // From here the object owns the connection, so the failure path below needs no disconnect of
    // its own.
    auto hotkey = std::make_unique<XcbHotkey>(connection, roots.data->root);
    if (auto const ready = hotkey->set_up(); !ready)
        return std::unexpected(ready.error());
    return hotkey;
}

std::uint64_t current_thread_id() { return static_cast<std::uint64_t>(::gettid()); }

} // namespace fenk::platform
