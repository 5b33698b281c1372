/*
 * Starts the host with different launch arguments and checks what start-up does with the window,
 * the tray and the collector, then covers the tray menu, unknown commands and the diagnostics
 * commands. The host's windows and tray are fakes that report each call as a JSON line, which
 * fakes() returns by kind. A test that looks at start-up waits for the line with "setup" first, as
 * the reports might otherwise be incomplete. finish() ends the process and gives its exit code.
 */
#include <gtest/gtest.h>

#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

using testkit::HostJson;

bool is_setup_done(HostJson const& line) { return line.contains("setup"); }

TEST(Startup, without_paths_the_main_window_is_shown_and_focused)
{
    testkit::TempDir dir;
    // An argument that begins with dashes is not a path, so this counts as a plain start.
    testkit::HostProcess host({ .data_dir = dir / "data", .launch_arguments = { "--automation" } });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    std::vector<std::string> calls;
    // Joining label and call into one string lets a single comparison check the window, the calls
    // and their order.
    for (auto const& fake : host.fakes("window"))
        calls.push_back(fake["label"].get<std::string>() + ":" + fake["call"].get<std::string>());
    EXPECT_EQ(calls, (std::vector<std::string> { "main:set_effects", "main:show", "main:focus" }));
    EXPECT_TRUE(host.fakes("quick_route").empty());

    auto const tray = host.fakes("tray");
    ASSERT_EQ(tray.size(), 1u);
    EXPECT_EQ(tray[0]["items"], HostJson::parse(R"([{"id":"show","text":"Show Fenk"},{"id":"quit","text":"Quit"}])"));
    // The escapes are the three UTF-8 bytes of a long dash. The space after them also ends the
    // last escape, which would otherwise take in any hex digit that follows.
    EXPECT_EQ(tray[0]["tooltip"], "Fenk \xE2\x80\x94 Ready");
    EXPECT_EQ(host.finish(), 0);
}

TEST(Startup, launch_paths_keep_main_hidden_and_go_to_the_collector)
{
    testkit::TempDir dir;
    // The option between the two paths is dropped and the paths keep their order, giving
    // ["/a.txt","/b"].
    testkit::HostProcess host({ .data_dir = dir / "data", .launch_arguments = { "/a.txt", "--x", "/b" } });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    auto const windows = host.fakes("window");
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1]["call"], "hide");
    auto const collected = host.fakes("quick_route");
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(collected[0]["paths"], HostJson::parse(R"(["/a.txt","/b"])"));
    EXPECT_EQ(collected[0]["fromLaunch"], true);
    EXPECT_EQ(host.finish(), 0);
}

TEST(Startup, a_tray_that_cannot_be_made_ends_the_process)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data", .host_flags = { "--tray-fails" } });
    EXPECT_EQ(host.finish(), 101);
    EXPECT_NE(host.standard_error().find("error while setting up the application: the tray is not available"),
        std::string::npos)
        << host.standard_error();
    // The process has already ended, so no waiting time is needed: the line was either printed or
    // never will be.
    EXPECT_FALSE(host.wait_for(is_setup_done, std::chrono::milliseconds(0)));
}

TEST(Startup, the_tray_menu_shows_fenk_and_quits)
{
    testkit::TempDir dir;
    // The launch path keeps the main window hidden. In a plain start the window is focused during
    // start-up, and the wait for "focus" below could be met without the tray.
    testkit::HostProcess host({ .data_dir = dir / "data", .launch_arguments = { "/x" } });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    host.send({ { "tray", "show" } });
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("call", "") == "focus"; }));
    host.send({ { "tray", "quit" } });
    EXPECT_EQ(host.finish(), 0);
}

TEST(Startup, unknown_commands_are_refused_by_exact_name)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    EXPECT_EQ(host.call("no_such_command")["err"], "Command no_such_command not found");
    // The existing command is get_settings, so this shows that upper and lower case are told
    // apart.
    EXPECT_EQ(host.call("Get_Settings")["err"], "Command Get_Settings not found");
    EXPECT_EQ(host.finish(), 0);
}

TEST(Startup, diagnostics_commands_append_and_report_through_the_host)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    // The detail contains a tab, which must reach the log unchanged: the search below expects it
    // between "a" and "b".
    EXPECT_EQ(
        host.call("record_hotkey_diagnostic", { { "stage", "renderer_event" }, { "detail", "a\tb" } })["ok"], nullptr);
    EXPECT_EQ(host.call("record_hotkey_diagnostic", { { "stage", "x" } })["err"],
        "invalid args `detail` for command `record_hotkey_diagnostic`: command record_hotkey_diagnostic missing "
        "required key detail");
    auto const report = host.call("get_hotkey_diagnostics")["ok"];
    EXPECT_EQ(report["path"], (dir / "data" / "hotkey-diagnostics.log").string());
    std::string const contents = report["contents"];
    auto const startup = contents.find("\tstartup\t");
    auto const settings = contents.find("\tsettings\t");
    auto const configuration = contents.find("\tconfiguration\t");
    auto const renderer = contents.find("\trenderer_event\ta\tb\n");
    // find() gives the largest possible value for a missing text. As the positions must rise and
    // the last must be a real one, these four checks together prove that all four lines are there,
    // in this order.
    EXPECT_LT(startup, settings);
    EXPECT_LT(settings, configuration);
    EXPECT_LT(configuration, renderer);
    EXPECT_NE(renderer, std::string::npos);

    // With the log gone, the report is an error and not an empty text, and the host goes on to end
    // normally.
    std::filesystem::remove(dir / "data" / "hotkey-diagnostics.log");
    EXPECT_EQ(host.call("get_hotkey_diagnostics")["err"], "No such file or directory (os error 2)");
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
