/*
 * Runs application_setup against a recording desktop and a temporary data directory, then checks
 * what it left behind: log lines, registered states, window calls and collected launch paths. The
 * fixture builds an App, registers the shared states and installs hooks that record or count
 * instead of starting real work. A test changes the desktop or the hooks first and calls run_setup
 * afterwards, because set-up acts on them during that call. Two tests build an App of their own,
 * yet still share the fixture's runtime and hooks.
 */
#include <gtest/gtest.h>

#include "platform/process.h"
#include "quickroute/diagnostics_log.h"
#include "shell/setup.h"
#include "shell/shared_states.h"
#include "shell/tray_state.h"
#include "testkit/recording_desktop.h"
#include "testkit/temp_dir.h"

namespace fenk::shell {
namespace {

// One call of the collect_route_paths hook, kept as it was passed, so a test can tell no call from
// a call with an empty list.
struct Collected {
    std::vector<std::string> paths;
    bool from_launch { false };
};

class SetupTest : public ::testing::Test {
protected:
    SetupTest()
        : m_app(AppConfig { .data_directory = m_dir / "data" }, m_desktop, m_runtime)
    {
        // Has to come before set-up: the state test expects these names in front of the ones
        // set-up adds itself.
        register_shared_states(m_app);
        // Show comes before focus, and the launch test compares the recorded calls in that order.
        m_hooks.reveal_main_window = [](App const& app) {
            (void)app.desktop().window("main")->show();
            (void)app.desktop().window("main")->focus();
        };
        m_hooks.collect_route_paths
            = [this](App const&, auto const&, std::vector<std::string> const& paths, bool from_launch) {
                  m_collected.push_back({ paths, from_launch });
              };
        // Only counts the start; no thread runs, so a test can read the counter without locking.
        m_hooks.start_hotkey_thread = [this](App, quickroute::DiagnosticRecorder) { ++m_hotkey_threads; };
    }

    Result<void> run_setup()
    {
        return application_setup(m_app, std::make_shared<quickroute::RouteBatchCollector>(), m_hooks);
    }

    // The stage and detail of every diagnostics line written so far.
    std::vector<std::pair<std::string, std::string>> diagnostics_lines() const
    {
        // Each log line is split at its first two tabs and the field before the first one is
        // dropped. Every line must end in a newline, since the next one is taken to start at end +
        // 1. An empty log gives an empty list.
        std::vector<std::pair<std::string, std::string>> lines;
        std::string const text = testkit::read_file(m_dir / "data" / "hotkey-diagnostics.log");
        std::size_t at = 0;
        while (at < text.size()) {
            auto const end = text.find('\n', at);
            std::string const line = text.substr(at, end - at);
            auto const first = line.find('\t');
            auto const second = line.find('\t', first + 1);
            // For "t\tsettings\tx", first is 1 and second is 10: eight characters from 2 give
            // "settings", and the rest from 11 gives "x".
            lines.emplace_back(line.substr(first + 1, second - first - 1), line.substr(second + 1));
            at = end + 1;
        }
        return lines;
    }

    // Members are built in this order. The constructor of m_app uses m_dir, m_desktop and
    // m_runtime, so these three must stay declared above it.
    testkit::TempDir m_dir;
    testkit::RecordingDesktop m_desktop;
    Runtime m_runtime;
    App m_app;
    SetupHooks m_hooks;
    std::vector<Collected> m_collected;
    int m_hotkey_threads { 0 };
};

TEST_F(SetupTest, diagnostics_lines_come_in_order_startup_settings_configuration)
{
    ASSERT_TRUE(run_setup());
    auto const lines = diagnostics_lines();
    // Stops the test on a wrong count, because the checks below index the list.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].first, "startup");
    EXPECT_EQ(lines[0].second,
        "hotkey initialization setup reached; pid=" + std::to_string(platform::process_id())
            + "; exe=" + platform::current_executable()->string());
    EXPECT_EQ(lines[1].first, "settings");
    // The fresh directory holds no settings file, so the read fails with ENOENT, which is 2.
    // Set-up still succeeds and treats the hotkey as disabled.
    EXPECT_EQ(lines[1].second,
        "path=" + (m_dir / "data" / "settings.json").string()
            + "; read_ok=false; error=No such file or directory (os error 2); enabled=false");
    EXPECT_EQ(lines[2].first, "configuration");
    // The configuration is logged even while disabled. 0x4001 is MOD_NOREPEAT, 0x4000, combined
    // with MOD_ALT, 0x0001; 0x43 is the letter C.
    EXPECT_EQ(lines[2].second, "enabled=false; modifiers=MOD_ALT|MOD_NOREPEAT(0x4001); vk=VK_C(0x43); id=1");
    EXPECT_EQ(m_hotkey_threads, 0);
}

TEST_F(SetupTest, registers_diagnostics_then_tray_after_the_eleven_states)
{
    ASSERT_TRUE(run_setup());
    // Registration order, not alphabetical: the last two entries are the ones set-up appends.
    std::vector<std::string> const expected {
        "TransferControl",
        "ConflictChannel",
        "PendingQuickRoute",
        "HotkeyRegistrationStatus",
        "VtScanSessionState",
        "LinuxInhibitHandle",
        "PresentationState",
        "FPositionState",
        "TransferActivity",
        "RetryPlans",
        "FailedLedger",
        "HotkeyDiagnostics",
        "TrayState",
    };
    EXPECT_EQ(m_app.states().names_in_order(), expected);
    EXPECT_TRUE(m_app.state<TrayState>()->icon);
}

TEST_F(SetupTest, a_tray_that_cannot_be_made_fails_setup_after_the_startup_line)
{
    m_desktop.tray_fails = true;
    auto const done = run_setup();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "no tray here");
    auto const lines = diagnostics_lines();
    // The missing settings and configuration lines show that the tray is made after the startup
    // line and before the settings are read.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, "startup");
    EXPECT_FALSE(m_app.state<TrayState>());
}

// The program name and the options are left out. If something remains, main is hidden and the rest
// goes to the collecting hook in its original order; otherwise main is revealed. An empty argument
// is no option, so it counts as a path.
TEST_F(SetupTest, launch_arguments_decide_between_showing_main_and_the_quick_route)
{
    struct Case {
        char const* name;
        std::vector<std::string> command_line;
        std::vector<std::string> window_calls;
        std::vector<std::string> collected;
    };
    std::vector<Case> const cases = {
        { "no argument", { "fenk" }, { "main:set_effects", "main:show", "main:focus" }, {} },
        { "options only", { "fenk", "--automation" }, { "main:set_effects", "main:show", "main:focus" }, {} },
        { "paths and an option", { "fenk", "/a.txt", "--x", "/b" }, { "main:set_effects", "main:hide" },
            { "/a.txt", "/b" } },
        { "one empty argument", { "fenk", "" }, { "main:set_effects", "main:hide" }, { "" } },
    };
    for (auto const& c : cases) {
        // Each case needs a fresh desktop, as recorded window calls would otherwise add up across
        // cases. The hooks still write to the fixture's m_collected, so that is cleared by hand.
        testkit::TempDir dir;
        testkit::RecordingDesktop desktop;
        desktop.set_command_line(c.command_line);
        App const app(AppConfig { .data_directory = dir / "data" }, desktop, m_runtime);
        m_collected.clear();
        ASSERT_TRUE(application_setup(app, std::make_shared<quickroute::RouteBatchCollector>(), m_hooks)) << c.name;
        EXPECT_EQ(desktop.window_calls(), c.window_calls) << c.name;
        // With no paths the hook must not be called at all, not even with an empty list.
        if (c.collected.empty()) {
            EXPECT_TRUE(m_collected.empty()) << c.name;
        } else {
            ASSERT_EQ(m_collected.size(), 1u) << c.name;
            EXPECT_EQ(m_collected[0].paths, c.collected) << c.name;
            EXPECT_TRUE(m_collected[0].from_launch) << c.name;
        }
    }
}

TEST_F(SetupTest, missing_windows_are_tolerated)
{
    m_desktop.remove_window("main");
    m_desktop.remove_window("quick-route");
    // The fixture's hook goes straight through window("main"), which has just been removed, so it
    // is taken out. Set-up must then succeed with an empty hook.
    m_hooks.reveal_main_window = nullptr;
    EXPECT_TRUE(run_setup());
}

TEST_F(SetupTest, an_unknown_data_directory_puts_the_log_in_the_private_fallback)
{
    testkit::RecordingDesktop desktop;
    // The values are copied into strings because a pointer from getenv may not survive a later
    // setenv or unsetenv. nullopt keeps a variable that was unset apart from one that was empty.
    auto const saved_home = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
    auto const saved_data
        = std::getenv("XDG_DATA_HOME") ? std::optional<std::string>(std::getenv("XDG_DATA_HOME")) : std::nullopt;
    auto const saved_runtime
        = std::getenv("XDG_RUNTIME_DIR") ? std::optional<std::string>(std::getenv("XDG_RUNTIME_DIR")) : std::nullopt;
    // Without a configured directory, HOME or XDG_DATA_HOME there is nothing to derive a data
    // directory from. The runtime directory points into m_dir, so the fallback log lands where the
    // test can find it.
    unsetenv("HOME");
    unsetenv("XDG_DATA_HOME");
    setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1);

    App const app(AppConfig {}, desktop, m_runtime);
    auto const done = application_setup(app, std::make_shared<quickroute::RouteBatchCollector>(), m_hooks);

    // Restored before the first assertion: a failing ASSERT returns from the test and would leave
    // the changed environment to the tests that follow.
    saved_home ? setenv("HOME", saved_home->c_str(), 1) : unsetenv("HOME");
    saved_data ? setenv("XDG_DATA_HOME", saved_data->c_str(), 1) : unsetenv("XDG_DATA_HOME");
    saved_runtime ? setenv("XDG_RUNTIME_DIR", saved_runtime->c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");

    ASSERT_TRUE(done);
    auto const diagnostics = app.state<quickroute::HotkeyDiagnostics>();
    EXPECT_EQ(diagnostics->path, m_dir.path() / "com.fenk.app" / "hotkey-diagnostics.log");
    auto const text = testkit::read_file(diagnostics->path);
    // With no data directory the settings path is logged as empty, and the read is still reported
    // as failed.
    EXPECT_NE(text.find("\tsettings\tpath=; read_ok=false; error="), std::string::npos) << text;
}

} // namespace
} // namespace fenk::shell
