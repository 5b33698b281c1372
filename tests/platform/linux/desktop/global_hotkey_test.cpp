// Alt+C on a real X server: the grab against other clients' grabs, the press, and the
// capture of a selection from a stand-in file manager that answers Ctrl+C by putting
// a file list on the clipboard, the way GTK and Qt file managers do. Needs an X
// display (ctest gives each test a private Xvfb); skipped without one.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "platform/global_hotkey.h"
#include "quickroute/diagnostic_recorder.h"
#include "quickroute/selection_capture.h"
#include "testkit/recording_desktop.h"
#include "testkit/temp_dir.h"

namespace fenk::platform {
namespace {

using namespace std::chrono_literals;

// These are symbols, not key codes: the code behind each is looked up when needed, because some
// tests move the symbols to other keys. The letters are the unshifted ones, which Client::keycode
// compares.
constexpr std::uint32_t keysym_c = 0x0063;
constexpr std::uint32_t keysym_alt_l = 0xffe9;
constexpr std::uint32_t keysym_j = 0x006a;

// Replies from xcb are allocated with malloc and belong to the caller. A null reply is fine to
// wrap, since unique_ptr does not run its deleter on null.
template <typename T> std::unique_ptr<T, decltype(&std::free)> owned(T* reply) { return { reply, &std::free }; }

// A connection of the test's own: another client on the same display.
class Client {
public:
    // xcb_connect takes the display from DISPLAY and returns an object even when it fails, so the
    // error has to be asked for. The fixture builds a Client before SetUp can skip the test, so
    // without a display this must get through and leave root at XCB_NONE.
    Client()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_connection))
            root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    // On disconnect the server drops this client's key grabs and windows. The tests count on it: a
    // Client that leaves its scope frees the chord it held.
    ~Client() { xcb_disconnect(m_connection); }

    xcb_connection_t* get() const { return m_connection; }

    // Creates the atom if the server does not know the name yet, because only_if_exists is 0.
    xcb_atom_t atom(char const* name)
    {
        auto reply = owned(xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    // Asks the server for the mapping on each call, so the answer follows a KeymapChange made in
    // between. Only the first, unshifted symbol of a key is compared, and the lowest matching code
    // wins. Returns 0 when no key bears the symbol; X key codes start at 8, so 0 cannot be a real
    // key.
    xcb_keycode_t keycode(std::uint32_t keysym)
    {
        auto const* setup = xcb_get_setup(m_connection);
        // Both ends of the range count, hence the 1: codes 8 to 255 are 248 keys, which still fits
        // the eight bits of the request.
        auto const count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        auto mapping = owned(xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr));
        auto const* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        // The symbols lie in one flat array, a fixed number for each key. With 7 per key and a
        // first code of 8, the key with code 54 starts at index 46 * 7 = 322.
        for (int code = 0; code < count; ++code)
            if (keysyms[code * mapping->keysyms_per_keycode] == keysym)
                return static_cast<xcb_keycode_t>(setup->min_keycode + code);
        return 0;
    }

    // Waits until the server has handled every request sent so far.
    void sync() { free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    // Feeds a key event in through the XTEST extension as if it came from the keyboard. The sync
    // makes the server handle it before the call returns, so what another connection asks next
    // already sees the key's new state.
    void key(std::uint8_t type, xcb_keycode_t code)
    {
        xcb_test_fake_input(m_connection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    // Alt goes down first so that the press of C carries Mod1 in its state, which a grab of Alt+C
    // needs to match. When this returns both keys are up again.
    void press_alt_c()
    {
        key(XCB_KEY_PRESS, keycode(keysym_alt_l));
        key(XCB_KEY_PRESS, keycode(keysym_c));
        key(XCB_KEY_RELEASE, keycode(keysym_c));
        key(XCB_KEY_RELEASE, keycode(keysym_alt_l));
    }

    bool grab_alt_c(std::uint16_t modifiers) { return grab_key(keycode(keysym_c), modifiers); }

    // With the any-modifier mask one request removes all the grabs this client holds on the key,
    // whatever modifiers they were made with.
    void ungrab_key(xcb_keycode_t code)
    {
        xcb_ungrab_key(m_connection, code, root, XCB_MOD_MASK_ANY);
        sync();
    }

    // Tells whether the grab was won. The checked request returns its error through
    // xcb_request_check, and null means success; the server answers with an access error when
    // another client already holds an overlapping combination.
    bool grab_key(xcb_keycode_t code, std::uint16_t modifiers)
    {
        auto const cookie
            = xcb_grab_key_checked(m_connection, 1, root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        return !owned(xcb_request_check(m_connection, cookie));
    }

    // Writes one 32-bit value. The type is the caller's choice, so the same call also stores a
    // window id, as for _NET_ACTIVE_WINDOW.
    void set_cardinal(xcb_window_t window, char const* name, std::uint32_t value, xcb_atom_t type)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(name), type, 32, 1, &value);
        sync();
    }

    xcb_window_t root { XCB_NONE };

private:
    xcb_connection_t* m_connection;
};

// A change of the keyboard's mapping, as a layout switch or xmodmap makes it: keys
// get other symbols, and a key joins Mod1 in another's place. The mapping and the
// modifiers return to what they were at the end.
class KeymapChange {
public:
    // Reads both tables from the server before anything is changed. They are the basis of each
    // later change as well as what the destructor puts back, so only one KeymapChange should be
    // alive at a time.
    KeymapChange()
    {
        auto const* setup = xcb_get_setup(m_client.get());
        m_first = setup->min_keycode;
        m_count = static_cast<std::uint8_t>(setup->max_keycode - m_first + 1);
        auto mapping = owned(xcb_get_keyboard_mapping_reply(
            m_client.get(), xcb_get_keyboard_mapping(m_client.get(), m_first, m_count), nullptr));
        m_per_code = mapping->keysyms_per_keycode;
        auto const* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        m_saved_keysyms.assign(keysyms, keysyms + m_count * m_per_code);
        auto modifiers
            = owned(xcb_get_modifier_mapping_reply(m_client.get(), xcb_get_modifier_mapping(m_client.get()), nullptr));
        m_per_modifier = modifiers->keycodes_per_modifier;
        auto const* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
        // The table has eight rows, one for each modifier from Shift to Mod5, each holding the
        // same number of key codes; unused places are 0.
        m_saved_modifiers.assign(codes, codes + 8 * m_per_modifier);
    }
    // Runs also when an ASSERT leaves the test early, so the next test finds the usual keyboard.
    // m_client is still connected here, because members are destroyed after this body.
    ~KeymapChange()
    {
        set_keysyms(m_saved_keysyms);
        set_modifiers(m_saved_modifiers);
    }

    // A key that bears no symbol.
    xcb_keycode_t free_key() const
    {
        // Searches the saved mapping, not the current one, so the answer stays the same after
        // map(). A key counts as free only if all its columns are empty; 0 means there is none,
        // and callers check for it.
        for (int code = 0; code < m_count; ++code) {
            auto const first = m_saved_keysyms.begin() + code * m_per_code;
            if (std::all_of(first, first + m_per_code, [](xcb_keysym_t keysym) { return keysym == 0; }))
                return static_cast<xcb_keycode_t>(m_first + code);
        }
        return 0;
    }

    // Gives each key its symbol, unshifted and shifted alike.
    void map(std::vector<std::pair<xcb_keycode_t, xcb_keysym_t>> const& keys)
    {
        // Starts from the saved mapping each time, so a call replaces the previous change instead
        // of adding to it, and an empty list restores the original keys.
        auto keysyms = m_saved_keysyms;
        // The codes must lie in the server's range, as the index is not checked. With m_first 8
        // and 7 symbols per key, code 54 fills 322 and 323 with the symbol and clears 324 to 328.
        for (auto const& [code, keysym] : keys)
            for (int column = 0; column < m_per_code; ++column)
                keysyms[(code - m_first) * m_per_code + column] = column < 2 ? keysym : 0;
        set_keysyms(keysyms);
    }

    // Puts `to` in `from`'s place among the modifier keys.
    void move_modifier(xcb_keycode_t from, xcb_keycode_t to)
    {
        // Works on a copy of the saved table, so moves do not add up. If `from` is no modifier
        // key, nothing is replaced and the original table is sent.
        auto codes = m_saved_modifiers;
        std::replace(codes.begin(), codes.end(), from, to);
        set_modifiers(codes);
    }

private:
    void set_keysyms(std::vector<xcb_keysym_t> const& keysyms)
    {
        // Sends the whole table in one request, after which the server notifies the clients of a
        // new mapping. The sync makes sure the change is in force before the test goes on.
        xcb_change_keyboard_mapping(m_client.get(), m_count, m_first, m_per_code, keysyms.data());
        m_client.sync();
    }
    void set_modifiers(std::vector<xcb_keycode_t> const& codes)
    {
        // The server answers busy instead of success while a key concerned is held down, so tests
        // must release their keys before the modifiers are changed or restored.
        auto reply = owned(xcb_set_modifier_mapping_reply(
            m_client.get(), xcb_set_modifier_mapping(m_client.get(), m_per_modifier, codes.data()), nullptr));
        EXPECT_TRUE(reply && reply->status == XCB_MAPPING_STATUS_SUCCESS);
    }

    Client m_client;
    xcb_keycode_t m_first { 0 };
    std::uint8_t m_count { 0 };
    std::uint8_t m_per_code { 0 };
    std::uint8_t m_per_modifier { 0 };
    std::vector<xcb_keysym_t> m_saved_keysyms;
    std::vector<xcb_keycode_t> m_saved_modifiers;
};

// The program in front and what it puts on the clipboard when it gets Ctrl+C.
struct ClipboardOffer {
    // The order matters: StandInFileManager keeps the atoms in a second list and finds the bytes
    // by the same index.
    std::vector<std::pair<std::string, std::string>> targets; // target name, bytes
    char const* program { "nautilus" };
};

// A program named like a file manager (a copy of sleep) whose window is the active
// one; on Ctrl+C it takes the clipboard and answers requests with the offer.
class StandInFileManager {
public:
    // Starts the process, then makes its window and declares it active, and only then starts the
    // thread that answers events. When the constructor returns, key presses reach the window.
    StandInFileManager(testkit::TempDir const& dir, ClipboardOffer offer)
        : m_offer(std::move(offer))
    {
        auto const program = dir / m_offer.program;
        if (!std::filesystem::exists(program))
            std::filesystem::copy_file("/bin/sleep", program);
        // The pipe closes when the child's exec succeeds: from then on its process
        // bears the program's name.
        int started[2];
        // O_CLOEXEC is what closes the child's write end at the exec. Nothing is ever written to
        // the pipe.
        EXPECT_EQ(::pipe2(started, O_CLOEXEC), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execl(program.c_str(), m_offer.program, "600", nullptr);
            ::_exit(127);
        }
        ::close(started[1]);
        // The parent has closed its own write end above; with it open, the read would never reach
        // the end of the pipe. The read returns 0 once the child's end closes, and is repeated
        // only when a signal interrupts it.
        char ignored;
        while (::read(started[0], &ignored, 1) < 0 && errno == EINTR) { }
        ::close(started[0]);
        auto* c = m_client.get();
        m_window = xcb_generate_id(c);
        auto const* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // Without this mask the window would have the focus but the server would send it no key
        // presses, and Ctrl+C would go unnoticed.
        std::uint32_t const events = XCB_EVENT_MASK_KEY_PRESS;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 100, 100, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        // Must come before the focus is set, because X refuses the focus to a window that is not
        // viewable.
        xcb_map_window(c, m_window);
        // Ties the window, which belongs to the test's own connection, to the child process that
        // bears the program's name.
        m_client.set_cardinal(m_window, "_NET_WM_PID", static_cast<std::uint32_t>(m_pid), XCB_ATOM_CARDINAL);
        m_client.set_cardinal(screen->root, "_NET_ACTIVE_WINDOW", m_window, XCB_ATOM_WINDOW);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        m_client.sync();
        m_clipboard = m_client.atom("CLIPBOARD");
        m_targets = m_client.atom("TARGETS");
        for (auto const& [name, bytes] : m_offer.targets)
            m_offered.push_back(m_client.atom(name.c_str()));
        m_key_c = m_client.keycode(keysym_c);
        // Comes last because serve() reads the atoms, the offer and the key code without a lock.
        // From here on only that thread uses m_client, until it is joined.
        m_thread = std::thread([this] { serve(); });
    }

    // Stops the thread first, then ends the child and reaps it so that no zombie is left.
    ~StandInFileManager()
    {
        // Set before the wake event is sent. The other way round, the thread could handle the
        // event, still see false and block again for good, and the join would hang.
        m_stop = true;
        // Wakes the loop with an event of its own.
        xcb_client_message_event_t wake {};
        wake.response_type = XCB_CLIENT_MESSAGE;
        wake.window = m_window;
        wake.format = 32;
        wake.type = XCB_ATOM_STRING;
        Client other;
        // With an empty event mask the server delivers the event to the client that created the
        // window, which is this object's own connection. It is sent over a second one because the
        // thread is using the first.
        xcb_send_event(other.get(), 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char const*>(&wake));
        other.sync();
        m_thread.join();
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }

private:
    // Blocks for each event and checks m_stop between them. Ctrl+C makes the window the
    // clipboard's owner, and from then on requests for its content arrive here as events. A null
    // event means the connection is broken, and the thread ends.
    void serve()
    {
        auto* c = m_client.get();
        while (!m_stop) {
            auto event = owned(xcb_wait_for_event(c));
            if (!event)
                return;
            // The top bit marks events sent by another client with SendEvent; without the mask
            // such an event would match none of the types below.
            auto const type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                auto const* press = reinterpret_cast<xcb_key_press_event_t*>(event.get());
                if (press->detail == m_key_c && (press->state & XCB_MOD_MASK_CONTROL)) {
                    // Uses the time of the key press, since a selection should be taken with the
                    // time of the event that caused it.
                    xcb_set_selection_owner(c, m_window, m_clipboard, press->time);
                    // The loop goes back to waiting, which does not send buffered requests, so the
                    // change of owner has to be flushed here.
                    xcb_flush(c);
                }
            } else if (type == XCB_SELECTION_REQUEST) {
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(event.get()));
            }
        }
    }

    // Follows the usual selection exchange: the data is stored in a property on the requestor's
    // window, then a notify event tells it to read. The order must stay, or the requestor could
    // look before the data is there.
    void answer(xcb_selection_request_event_t const& request)
    {
        auto* c = m_client.get();
        // Stays XCB_NONE when the target is neither TARGETS nor one on offer, which tells the
        // requestor that the conversion was refused.
        xcb_atom_t property = XCB_NONE;
        if (request.target == m_targets) {
            // Lists TARGETS itself before the offered ones: an offer of only text/uri-list is
            // answered with two atoms.
            std::vector<xcb_atom_t> list { m_targets };
            list.insert(list.end(), m_offered.begin(), m_offered.end());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM, 32,
                static_cast<std::uint32_t>(list.size()), list.data());
            property = request.property;
        }
        for (std::size_t i = 0; i < m_offered.size(); ++i) {
            if (request.target != m_offered[i])
                continue;
            auto const& bytes = m_offer.targets[i].second;
            // The bytes go out in a single property with format 8, and the target doubles as the
            // property's type.
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, request.target, 8,
                static_cast<std::uint32_t>(bytes.size()), bytes.data());
            property = request.property;
        }
        // Sent for refusals too, so that a requestor asking for an unknown target gets an answer
        // instead of waiting for one.
        xcb_selection_notify_event_t notify {};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char const*>(&notify));
        xcb_flush(c);
    }

    ClipboardOffer m_offer;
    Client m_client;
    pid_t m_pid { -1 };
    xcb_window_t m_window { XCB_NONE };
    xcb_atom_t m_clipboard { XCB_NONE };
    xcb_atom_t m_targets { XCB_NONE };
    std::vector<xcb_atom_t> m_offered;
    xcb_keycode_t m_key_c { 0 };
    // Written by the destructor's thread and read by serve(), hence atomic.
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// Holds the app the capture code reports to and a keyboard client that presses the keys. Each test
// registers its own hotkey, so no grab is left when the next one starts.
class GlobalHotkeyOnX : public ::testing::Test {
protected:
    GlobalHotkeyOnX()
        : m_app(AppConfig { .data_directory = m_dir / "data" }, m_desktop, m_runtime)
    {
        // The diagnostics go to a file in the test's own folder, which log() reads back for
        // failure messages.
        auto diagnostics = std::make_shared<quickroute::HotkeyDiagnostics>();
        diagnostics->path = m_dir / "hotkey-diagnostics.log";
        m_app.states().add(diagnostics, "HotkeyDiagnostics");
    }

    // A skip here keeps the test body from running, but the fixture's members have already been
    // built by then.
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
    }

    using Captured = std::expected<std::vector<std::string>, quickroute::SelectionCaptureError>;

    // The press must already have been made, or the wait blocks. The release limit is a parameter
    // so that the test of a held chord need not wait the full two seconds; the short polling
    // intervals keep the tests quick.
    Captured capture_after_press(GlobalHotkey& hotkey, std::chrono::milliseconds release_limit = 2000ms)
    {
        EXPECT_EQ(hotkey.wait_for_press(), HotkeyWait::Pressed);
        return quickroute::capture_explorer_selection(hotkey, quickroute::DiagnosticRecorder(m_app),
            { .release_limit = release_limit, .key_poll = 10ms, .clipboard_poll = 150ms });
    }

    // Presses Alt+C in front of a stand-in program with `offer` and captures.
    Captured capture(ClipboardOffer offer)
    {
        // Declared before the hotkey, so it outlives it and still answers clipboard requests while
        // the capture runs.
        StandInFileManager file_manager(m_dir, std::move(offer));
        auto hotkey = register_global_hotkey();
        EXPECT_TRUE(hotkey);
        // ASSERT macros cannot be used in a function that returns a value. The failed EXPECT above
        // already marks the test, and this error only gives the caller something to return.
        if (!hotkey)
            return std::unexpected(quickroute::SelectionCaptureError::ChordNotReleased);
        m_keyboard.press_alt_c();
        return capture_after_press(**hotkey);
    }

    // Gives an empty string when nothing has been written yet.
    std::string log() const
    {
        return std::filesystem::exists(m_dir / "hotkey-diagnostics.log")
            ? testkit::read_file(m_dir / "hotkey-diagnostics.log")
            : std::string();
    }

    // The order of these members matters: m_app is built from the folder, the desktop and the
    // runtime, so it is declared after them and destroyed first.
    testkit::TempDir m_dir;
    Client m_keyboard;
    testkit::RecordingDesktop m_desktop;
    Runtime m_runtime;
    App m_app;
};

TEST_F(GlobalHotkeyOnX, the_file_managers_list_arrives_decoded)
{
    using Error = quickroute::SelectionCaptureError;
    using Paths = std::vector<std::string>;
    struct Case {
        char const* name;
        ClipboardOffer offer;
        std::expected<Paths, Error> expected;
    };
    // The first line is the operation, not a file. Escapes must be decoded exactly once: %25d
    // becomes %d and is left at that, and %0A is a line break within a name, not the end of an
    // entry.
    std::string const gnome = "copy\nfile:///tmp/a%20b\nfile:///tmp/c%25d%0Ae";
    // Longer than the 256 KiB a request holds without the big-requests extension.
    std::string big_list;
    Paths big_paths;
    for (int i = 0; i < 3000; ++i) {
        big_paths.push_back("/tmp/a rather long folder name/and a long file name " + std::to_string(i) + ".txt");
        big_list += "file:///tmp/a%20rather%20long%20folder%20name/and%20a%20long%20file%20name%20" + std::to_string(i)
            + ".txt\r\n";
    }
    // The two failures differ: plain text offers no file list at all, while the sftp row has a
    // list in which no entry is a local file.
    Case const cases[] = {
        { "GNOME's list", { .targets = { { "x-special/gnome-copied-files", gnome } } },
            Paths { "/tmp/a b", "/tmp/c%d\ne" } },
        { "a URI list", { .targets = { { "text/uri-list", "file:///x%C3%A9\r\nfile://localhost/y\r\n" } } },
            Paths { "/x\xC3\xA9", "/y" } },
        { "text only", { .targets = { { "UTF8_STRING", "/tmp/a" } } }, std::unexpected(Error::NoFileDrop) },
        { "no local file", { .targets = { { "text/uri-list", "sftp://host/x\r\n" } } },
            std::unexpected(Error::VirtualItems) },
        { "a long list in one piece", { .targets = { { "text/uri-list", big_list } } }, big_paths },
    };
    for (auto const& c : cases) {
        auto const got = capture(c.offer);
        if (!c.expected) {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(got.error(), c.expected.error()) << c.name;
        } else {
            ASSERT_TRUE(got) << c.name << "\n" << log();
            EXPECT_EQ(*got, *c.expected) << c.name;
        }
    }
}

TEST_F(GlobalHotkeyOnX, a_chord_held_too_long_ends_that_press_and_the_next_press_counts)
{
    StandInFileManager file_manager(m_dir, { .targets = { { "text/uri-list", "file:///tmp\r\n" } } });
    auto hotkey = register_global_hotkey();
    ASSERT_TRUE(hotkey);
    auto const alt = m_keyboard.keycode(keysym_alt_l);
    auto const c = m_keyboard.keycode(keysym_c);
    m_keyboard.key(XCB_KEY_PRESS, alt);
    m_keyboard.key(XCB_KEY_PRESS, c);
    // Both keys are still down here, so the 200 ms run out and the capture gives up.
    auto const held = capture_after_press(**hotkey, 200ms);
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error(), quickroute::SelectionCaptureError::ChordNotReleased);
    m_keyboard.key(XCB_KEY_RELEASE, c);
    m_keyboard.key(XCB_KEY_RELEASE, alt);

    // The same registration is used again: a press that failed must not use up the hotkey.
    m_keyboard.press_alt_c();
    EXPECT_EQ(capture_after_press(**hotkey), (std::vector<std::string> { "/tmp" }));
}

TEST_F(GlobalHotkeyOnX, a_grab_another_client_holds_is_told_as_such)
{
    struct Case {
        char const* name;
        std::uint16_t held;
    };
    Case const cases[] = {
        { "Alt+C itself", XCB_MOD_MASK_1 },
        { "Alt+C with Num Lock on", XCB_MOD_MASK_1 | XCB_MOD_MASK_2 },
        { "any modifiers", XCB_MOD_MASK_ANY },
    };
    for (auto const& c : cases) {
        // Lives for one row only; its disconnect frees the grab before the next row, and after the
        // last row for the registrations below.
        Client other;
        ASSERT_TRUE(other.grab_alt_c(c.held)) << c.name;
        auto const registered = register_global_hotkey();
        ASSERT_FALSE(registered) << c.name;
        EXPECT_EQ(registered.error().reason, HotkeyRegistrationFailure::Reason::HeldByAnother) << c.name;
    }
    // With the other client gone the grab is free again, and a second registration
    // while the first holds it fails the same way.
    auto const first = register_global_hotkey();
    ASSERT_TRUE(first);
    auto const second = register_global_hotkey();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().reason, HotkeyRegistrationFailure::Reason::HeldByAnother);
}

// The grab is on a key code, the user means a letter: when the keyboard's mapping
// moves C or Alt while Fenk runs, the hotkey follows them.
TEST_F(GlobalHotkeyOnX, the_chord_follows_its_keys_when_the_keyboard_mapping_changes)
{
    struct Case {
        char const* name;
        bool moves_alt; // else C moves
        bool swaps; // the old key takes the symbol of C's new key, as a layout switch does
    };
    Case const cases[] = {
        { "a layout that puts C where J was", false, true },
        { "C moved to a key that had no symbol", false, false },
        { "Alt moved to a key that had no symbol", true, false },
    };
    for (auto const& c : cases) {
        // Declared before the hotkey, so the hotkey is gone by the time the mapping is restored.
        KeymapChange keymap;
        auto hotkey = register_global_hotkey();
        ASSERT_TRUE(hotkey) << c.name;
        // Both codes must be read before map() runs, because afterwards the lookup finds the new
        // keys.
        auto const old_c = m_keyboard.keycode(keysym_c);
        auto const old_alt = m_keyboard.keycode(keysym_alt_l);
        // In the first row C's key and J's key trade symbols. In the second, C goes to the empty
        // key and its old key is left bare; in the third, the same happens to Alt.
        auto const moved_from = c.moves_alt ? old_alt : old_c;
        auto const moved_to = c.swaps ? m_keyboard.keycode(keysym_j) : keymap.free_key();
        ASSERT_NE(moved_to, 0) << c.name;
        keymap.map({ { moved_to, c.moves_alt ? keysym_alt_l : keysym_c },
            { moved_from, c.swaps ? keysym_j : XCB_NO_SYMBOL } });
        // Mod1 is bound to key codes, not to symbols, so without this the new Alt key would not
        // set Mod1 and no press would match the grab.
        if (c.moves_alt)
            keymap.move_modifier(old_alt, moved_to);
        // The hotkey takes in the desktop's notices whenever it reads its events; a
        // question answered is one that comes after the notices sent before it.
        (**hotkey).chord_keys_down();
        (**hotkey).clipboard_sequence();

        Client other;
        // When only Alt moves, C keeps its key code and there is no old key to let go of.
        if (!c.moves_alt) {
            EXPECT_TRUE(other.grab_key(old_c, XCB_MOD_MASK_1)) << c.name << ": the old key is still held";
            other.ungrab_key(old_c);
            // A grab that succeeds here means the hotkey does not hold the new key. The other
            // client then keeps the chord and would get the press itself, which is why the row
            // ends there.
            bool const held = !other.grab_alt_c(XCB_MOD_MASK_1);
            EXPECT_TRUE(held) << c.name << ": Alt+C on its new key is not held";
            if (!held)
                continue; // a press would never come
        }
        // Alt+C pressed on the new keys, and Alt still held after C is let go.
        m_keyboard.key(XCB_KEY_PRESS, m_keyboard.keycode(keysym_alt_l));
        m_keyboard.key(XCB_KEY_PRESS, m_keyboard.keycode(keysym_c));
        m_keyboard.key(XCB_KEY_RELEASE, m_keyboard.keycode(keysym_c));
        EXPECT_EQ((**hotkey).wait_for_press(), HotkeyWait::Pressed) << c.name;
        // C is already up, so this shows that one key of the chord being down is enough, and that
        // Alt is looked for on its new key.
        EXPECT_TRUE((**hotkey).chord_keys_down()) << c.name << ": Alt is down";
        m_keyboard.key(XCB_KEY_RELEASE, m_keyboard.keycode(keysym_alt_l));
        EXPECT_FALSE((**hotkey).chord_keys_down()) << c.name;
    }
}

TEST_F(GlobalHotkeyOnX, c_moved_to_a_key_whose_chord_another_client_holds_is_told_and_given_back_later)
{
    KeymapChange keymap;
    auto hotkey = register_global_hotkey();
    ASSERT_TRUE(hotkey);
    auto const old_c = m_keyboard.keycode(keysym_c);
    auto const free_key = keymap.free_key();
    ASSERT_NE(free_key, 0);
    Client holder;
    // Held with Num Lock on only: the hotkey's first grabs of the new key succeed.
    ASSERT_TRUE(holder.grab_key(free_key, XCB_MOD_MASK_1 | XCB_MOD_MASK_2));

    // The old key loses its symbol, so the free key is the only one left that bears C.
    keymap.map({ { free_key, keysym_c }, { old_c, XCB_NO_SYMBOL } });
    ASSERT_EQ((**hotkey).wait_for_press(), HotkeyWait::Lost);
    EXPECT_EQ((**hotkey).lost_reason().reason, HotkeyRegistrationFailure::Reason::HeldByAnother);
    Client other;
    // Another client can win these grabs only if the hotkey has given up both keys, including the
    // combinations it had already won on the new one.
    EXPECT_TRUE(other.grab_key(old_c, XCB_MOD_MASK_1)) << "the old key is let go";
    EXPECT_TRUE(other.grab_key(free_key, XCB_MOD_MASK_1)) << "no part of the chord is held";
    // Both grabs must go before C returns, or the hotkey would find its old key taken by this
    // client and could not win it back.
    other.ungrab_key(old_c);
    other.ungrab_key(free_key);

    // C back on its own key: the chord is held again and answers.
    keymap.map({});
    ASSERT_EQ((**hotkey).wait_for_press(), HotkeyWait::Regained);
    m_keyboard.press_alt_c();
    EXPECT_EQ((**hotkey).wait_for_press(), HotkeyWait::Pressed);
}

} // namespace
} // namespace fenk::platform
