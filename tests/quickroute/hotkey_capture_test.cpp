// The hotkey's handling of a press against a scripted desktop: each way a capture
// can end, what the pages are told, and the registration's outcome.

#include <deque>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quickroute/diagnostics_log.h"
#include "quickroute/hotkey_status.h"
#include "quickroute/hotkey_thread.h"
#include "quickroute/pending_route.h"
#include "shell/shared_states.h"
#include "testkit/recording_desktop.h"
#include "testkit/temp_dir.h"

namespace fenk::quickroute {
namespace {

using namespace std::chrono_literals;

// A desktop whose keys, window in front and clipboard follow a script.
struct ScriptedHotkey final : platform::GlobalHotkey {
    // A count beyond what fits into the release limit, such as 1000, plays keys that are never let
    // go.
    int key_checks_held { 0 }; // chord_keys_down answers true this many times
    bool file_manager { true };
    // The full Ctrl+C keystroke counts as 4 inserted events; a smaller number plays a refused one.
    unsigned inserted { 4 };
    int sequence_changes_at_read { 2 }; // the clipboard changes before this sequence read; 0 for never
    platform::ClipboardFiles clipboard;
    int presses { 0 };
    std::deque<platform::HotkeyWait> grab_changes; // answered before the presses

    // Counts over the whole life of the object, not per press. With the default script a second
    // capture would read 8 from the start and see no change, so the tests use a new object for
    // each capture.
    int m_sequence_reads { 0 };

    platform::HotkeyWait wait_for_press() override
    {
        // Grab changes are handed out first, one per call, so a press that follows shows the
        // listener still at work after a loss.
        if (!grab_changes.empty()) {
            auto const change = grab_changes.front();
            grab_changes.pop_front();
            return change;
        }
        // Once the presses are used up the count goes below zero and the answer stays Ended, which
        // is what lets run_hotkey_listener return to the test.
        return presses-- > 0 ? platform::HotkeyWait::Pressed : platform::HotkeyWait::Ended;
    }
    platform::HotkeyRegistrationFailure lost_reason() override
    {
        // The same values as the failed registration in the tests below, so a chord lost later
        // must lead to the same message.
        return {
            .reason = platform::HotkeyRegistrationFailure::Reason::HeldByAnother, .code = 10, .text = "BadAccess"
        };
    }
    // Decrements on each call, so after the scripted number of checks the keys count as released
    // and stay so.
    bool chord_keys_down() override { return key_checks_held-- > 0; }
    platform::ForegroundWindow foreground_window() override
    {
        // The flag and the description come from the same field, so the logged text cannot
        // contradict the answer. The id 42 is the 0x2a in the text.
        return { .description
            = fmt::format("hwnd=0x2a; pid=7; image=/usr/bin/nautilus; explorer_foreground={}", file_manager),
            .file_manager = file_manager,
            .id = 42 };
    }
    std::uint32_t clipboard_sequence() override
    {
        ++m_sequence_reads;
        // The sequence starts at 7 and is 8 from the chosen read on. With the default of 2, the
        // read before the keystroke gives 7 and the next one 8, which counts as a copy. With 0 it
        // stays at 7.
        return sequence_changes_at_read && m_sequence_reads >= sequence_changes_at_read ? 8 : 7;
    }
    platform::KeystrokeOutcome send_copy_keystroke(std::uint64_t window) override
    {
        // The copy keystroke must go to the very window that was found in front.
        EXPECT_EQ(window, 42u);
        // An error code comes only with an incomplete keystroke.
        return { inserted, inserted < 4 ? std::optional<int>(5) : std::nullopt };
    }
    platform::ClipboardFiles read_clipboard_files() override { return clipboard; }
    std::string end_reason() override { return "return=0; last_error=0"; }
};

// An application on the recording desktop whose diagnostics go to a log in a temporary folder. The
// tests drive a capture with a ScriptedHotkey and then compare the emitted events and the log
// text.
class HotkeyCapture : public ::testing::Test {
protected:
    HotkeyCapture()
        : m_app(AppConfig { .data_directory = m_dir / "data" }, m_desktop, m_runtime)
    {
        shell::register_shared_states(m_app);
        auto diagnostics = std::make_shared<HotkeyDiagnostics>();
        // The path is set before any recorder is made, so the log lands in the test's own folder,
        // where log() reads it.
        diagnostics->path = m_dir / "hotkey-diagnostics.log";
        m_app.states().add(diagnostics, "HotkeyDiagnostics");
        // The one file that exists for the path filter; paths under /nowhere are there to be
        // dropped.
        testkit::write_file(m_dir / "a.txt", "a");
    }

    std::string log() const
    {
        // Before the first entry there may be no file, and that counts as an empty log.
        return std::filesystem::exists(m_dir / "hotkey-diagnostics.log")
            ? testkit::read_file(m_dir / "hotkey-diagnostics.log")
            : std::string();
    }

    std::vector<testkit::RecordingDesktop::Event> events_named(std::string const& name) const
    {
        // Copies in the order of emission. Events pile up during a test, so tests that run several
        // captures compare the count before and after.
        std::vector<testkit::RecordingDesktop::Event> found;
        for (auto const& event : m_desktop.events())
            if (event.name == name)
                found.push_back(event);
        return found;
    }

    // The order of these members matters: m_app is built from the folder, the desktop and the
    // runtime, so they must come before it, and they are destroyed after it.
    testkit::TempDir m_dir;
    testkit::RecordingDesktop m_desktop;
    Runtime m_runtime;
    App m_app;
    // Short enough that the case of keys held down gives up after 30 ms.
    CaptureTiming const m_timing { .release_limit = 30ms, .key_poll = 1ms, .clipboard_poll = 1ms };
};

TEST_F(HotkeyCapture, a_file_list_reaches_the_pages_without_a_generation)
{
    ScriptedHotkey hotkey;
    // Two checks still find the keys down, so the wait has to poll before it reports Released.
    hotkey.key_checks_held = 2;
    auto const file = (m_dir / "a.txt").string();
    // Two paths are listed but only a.txt exists, so the log must show 2 paths read and 1 valid,
    // and the event carries just the one.
    hotkey.clipboard = { .paths = { file, "/nowhere/b.txt" },
        .listed = 2,
        .opened = true,
        .file_list_offered = true,
        .file_list_read = true };
    handle_hotkey_press(m_app, hotkey, DiagnosticRecorder(m_app), m_timing);

    auto const sent = events_named("send-to-fenk");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, "all");
    // The path is inserted as it is, which works as long as the temporary folder's name needs no
    // JSON escaping.
    EXPECT_EQ(json_compact(sent[0].payload), "{\"files\":[\"" + file + "\"],\"source\":\"hotkey\"}");
    // The refresh belongs to captures that yield no files; a successful one must not send it as
    // well.
    EXPECT_TRUE(events_named("quick-route-refresh").empty());
    EXPECT_FALSE(m_app.state<PendingQuickRoute>()->send_to_batch) << "the hotkey stores nothing";

    // Each line is searched for on its own, from its first tab on. What stands before that tab and
    // the order of the lines are not compared.
    auto const text = log();
    for (auto const* line : { "\tcallback\ton_fire entered\n", "\tchord_release\twait_result=Released\n",
             "\tforeground\thwnd=0x2a; pid=7; image=/usr/bin/nautilus; explorer_foreground=true\n",
             "\tclipboard\tsequence_read_1=7\n", "\tinput\tCtrl+C SendInput inserted=4; expected=4; error=None\n",
             "\tclipboard\tsequence_read_2=8\n",
             "\tclipboard_read\tread=1; clipboard_opened=true; cf_hdrop_available=true; "
             "hdrop_handle_available=true; hdrop_path_count=2; parsed_path_count=2\n",
             "\tclipboard\tsequence_read_3=8\n", "\tpath_filter\traw_path_count=2; valid_path_count=1\n",
             "\tevent\tsend-to-fenk emitted; path_count=1\n" })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(HotkeyCapture, each_failed_capture_tells_the_pages_why_and_opens_the_quick_route_empty)
{
    struct Case {
        char const* name;
        // A std::function rather than a plain pointer, because some of the scripts capture the
        // clipboards defined below.
        std::function<void(ScriptedHotkey&)> script;
        char const* reason;
        // Null where no selection_stopped line is expected: there the file list was read, and it
        // is the path filter that leaves nothing.
        char const* selection_line;
    };
    // The clipboard opens but offers no file list, as after copying text.
    platform::ClipboardFiles const text_only { .opened = true };
    // A file list with 3 entries but no paths: the items are virtual, so there is nothing on disk
    // to name.
    platform::ClipboardFiles const archive {
        .listed = 3, .opened = true, .file_list_offered = true, .file_list_read = true, .only_virtual_items = true
    };
    platform::ClipboardFiles const unusable {
        .paths = { "/nowhere" }, .listed = 1, .opened = true, .file_list_offered = true, .file_list_read = true
    };
    Case const cases[] = {
        { "keys held", [](auto& h) { h.key_checks_held = 1000; }, "chordNotReleased",
            "selection_stopped=ChordNotReleased; virtual_files=false" },
        { "another program in front", [](auto& h) { h.file_manager = false; }, "explorerNotForeground",
            "selection_stopped=ExplorerNotForeground; virtual_files=false" },
        { "keystroke refused", [](auto& h) { h.inserted = 2; }, "copyBlocked",
            "selection_stopped=CopyInputFailed; virtual_files=false" },
        { "nothing copied", [](auto& h) { h.sequence_changes_at_read = 0; }, "nothingCopied",
            "selection_stopped=ClipboardUnchanged; virtual_files=false" },
        { "text copied", [&](auto& h) { h.clipboard = text_only; }, "noFiles",
            "selection_stopped=NoFileDrop; virtual_files=false" },
        { "inside an archive", [&](auto& h) { h.clipboard = archive; }, "insideArchive",
            "selection_stopped=VirtualItems; virtual_files=true" },
        { "no usable path", [&](auto& h) { h.clipboard = unusable; }, "noUsablePaths", nullptr },
    };
    for (auto const& c : cases) {
        m_desktop.clear_calls();
        // Counted after clear_calls, so the comparison below holds whether or not that call also
        // drops the events.
        auto const before_notices = events_named("hotkey-no-selection").size();
        auto const before_refresh = events_named("quick-route-refresh").size();
        ScriptedHotkey hotkey;
        c.script(hotkey);
        handle_hotkey_press(m_app, hotkey, DiagnosticRecorder(m_app), m_timing);

        auto const notices = events_named("hotkey-no-selection");
        // Exactly one notice per failed capture, so the pages do not report the same press twice.
        ASSERT_EQ(notices.size(), before_notices + 1) << c.name;
        EXPECT_EQ(notices.back().payload["reason"], c.reason) << c.name;
        EXPECT_FALSE(notices.back().payload["message"].get<std::string>().empty()) << c.name;
        auto const refresh = events_named("quick-route-refresh");
        ASSERT_EQ(refresh.size(), before_refresh + 1) << c.name;
        // The quick route still opens, with an empty list and the hotkey as its source.
        EXPECT_EQ(json_compact(refresh.back().payload), "{\"files\":[],\"source\":\"hotkey\"}") << c.name;
        if (c.selection_line) {
            // The log grows from row to row, but every row expects a different line, so one left
            // by an earlier row cannot satisfy a later one.
            EXPECT_NE(log().find(std::string("\tselection\t") + c.selection_line + "\n"), std::string::npos) << c.name;
        }
    }
    EXPECT_TRUE(events_named("send-to-fenk").empty());
}

TEST_F(HotkeyCapture, registration_outcomes_reach_the_status_and_the_pages)
{
    using Failure = platform::HotkeyRegistrationFailure;
    auto const status = m_app.state<HotkeyRegistrationStatus>();
    // The registration itself fails, so there is no hotkey to wait on and the call returns once
    // the failure is reported.
    run_hotkey_listener(m_app.weak(), DiagnosticRecorder(m_app), [] {
        return std::expected<std::unique_ptr<platform::GlobalHotkey>, Failure>(
            std::unexpected(Failure { .reason = Failure::Reason::HeldByAnother, .code = 10, .text = "BadAccess" }));
    });
    EXPECT_FALSE(status->active.load());
    std::string const held = "Alt+C could not be registered because another application is using this shortcut.";
    EXPECT_EQ(status->error, held);
    auto const failed = events_named("hotkey-registration-failed");
    ASSERT_EQ(failed.size(), 1u);
    // Status and event carry the same text, so a page that opens later can show what the others
    // were told.
    EXPECT_EQ(failed[0].payload, held);
    EXPECT_NE(
        log().find("\tregistration\tRegisterHotKey return=0; last_error=10; reason=BadAccess\n"), std::string::npos);

    EXPECT_NE(
        registration_failure_message({ .reason = Failure::Reason::NoDisplay }).find("Wayland"), std::string::npos);

    // Cleared by hand, so the check after the second run shows that a success sets no error, not
    // that it removes an old one.
    status->error.reset();
    run_hotkey_listener(
        m_app.weak(), DiagnosticRecorder(m_app),
        [] {
            auto hotkey = std::make_unique<ScriptedHotkey>();
            // One press and then Ended: the listener handles a single capture and returns.
            hotkey->presses = 1;
            // The clipboard never changes, so this press stops at the copy step and needs no
            // clipboard content.
            hotkey->sequence_changes_at_read = 0;
            return std::expected<std::unique_ptr<platform::GlobalHotkey>, Failure>(std::move(hotkey));
        },
        m_timing);
    // The flag is still set after the listener has ended.
    EXPECT_TRUE(status->active.load());
    EXPECT_FALSE(status->error);
    auto const text = log();
    EXPECT_NE(text.find("\tregistration\tRegisterHotKey return=1\n"), std::string::npos);
    EXPECT_NE(text.find("\tmessage\tWM_HOTKEY received; id=1; expected_id=1; lparam=0x430001\n"), std::string::npos);
    // The numbers come from end_reason() of the scripted hotkey.
    EXPECT_NE(text.find("\tlistener\tGetMessageW exited; return=0; last_error=0\n"), std::string::npos);
}

TEST_F(HotkeyCapture, a_chord_lost_to_a_change_of_the_keyboard_and_given_back_shows_in_the_status)
{
    using Wait = platform::HotkeyWait;
    using Failure = platform::HotkeyRegistrationFailure;
    auto const status = m_app.state<HotkeyRegistrationStatus>();
    std::string const held = "Alt+C could not be registered because another application is using this shortcut.";
    struct Case {
        char const* name;
        // What wait_for_press answers before the press, in this order.
        std::deque<Wait> changes;
        std::optional<std::string> error;
    };
    // Losing the chord sets the error and getting it back removes it, so the two rows differ only
    // in the final status.
    Case const cases[] = {
        { "lost", { Wait::Lost }, held },
        { "lost, then given back", { Wait::Lost, Wait::Regained }, std::nullopt },
    };
    for (auto const& c : cases) {
        // The status is shared by both rows; without the reset, the error of the first would still
        // be there when the second starts.
        status->error.reset();
        auto const before = events_named("hotkey-registration-failed").size();
        run_hotkey_listener(
            m_app.weak(), DiagnosticRecorder(m_app),
            [&] {
                auto hotkey = std::make_unique<ScriptedHotkey>();
                hotkey->grab_changes = c.changes;
                // Comes after the grab changes, so it is only reached if the listener keeps
                // waiting after the loss.
                hotkey->presses = 1;
                hotkey->sequence_changes_at_read = 0;
                return std::expected<std::unique_ptr<platform::GlobalHotkey>, Failure>(std::move(hotkey));
            },
            m_timing);
        // Losing the chord does not clear this flag; the loss shows in the error alone.
        EXPECT_TRUE(status->active.load()) << c.name;
        EXPECT_EQ(status->error, c.error) << c.name;
        auto const failed = events_named("hotkey-registration-failed");
        // One failure event in both rows: getting the chord back is not announced as another
        // failure.
        ASSERT_EQ(failed.size(), before + 1) << c.name;
        EXPECT_EQ(failed.back().payload, held) << c.name;
        EXPECT_NE(
            log().find("\tregistration\tRegisterHotKey return=0; last_error=10; reason=BadAccess\n"), std::string::npos)
            << c.name;
        EXPECT_NE(log().find("\tmessage\tWM_HOTKEY received"), std::string::npos) << c.name << ": presses go on";
    }
}

} // namespace
} // namespace fenk::quickroute
