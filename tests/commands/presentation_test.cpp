// The shell's window, tray, second-launch, quit and power requests as the pages and
// the desktop make them, through the headless test host.

#include <algorithm>

#include <gtest/gtest.h>

#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

using testkit::HostJson;
using namespace std::chrono_literals;

// Drives a headless host process through JSON lines and compares its replies, its events and the
// calls it makes to simulated window, tray, power, dialog and copy services. Each test starts its
// own host on a fresh temporary data folder, so no mode, power hold or open question carries over.
// `call` returns the reply to a page command, while `send` only posts an input such as a tray
// click. What a posted input did is therefore seen through `wait_for`, the recorded lines or a
// later `call`. Tests that count startup events first wait for the setup line.
bool is_setup_done(HostJson const& line) { return line.contains("setup"); }

// Captures both names by value, because the returned predicate outlives the parameters. Lines
// without a `fake` or `call` key fall back to an empty string and so simply do not match. The same
// predicate serves `wait_for` on the live host and `std::find_if` over recorded lines.
auto fake_call(std::string facility, std::string call)
{
    return [facility, call](
               HostJson const& line) { return line.value("fake", "") == facility && line.value("call", "") == call; };
}

// Returns the modes in the order they were announced, from the start of the process on. A wrong
// target fails the test but does not stop the loop, so the caller still compares the complete
// list.
std::vector<std::string> presentation_events(testkit::HostProcess& host)
{
    std::vector<std::string> modes;
    for (auto const& event : host.events("presentation-changed")) {
        EXPECT_EQ(event["target"], "main");
        modes.push_back(event["payload"]["mode"]);
    }
    return modes;
}

// Walks one window from full through compact to hidden and reads the mode back after the steps
// that change it. Asking for attention comes last, when the window is already hidden, and must
// still reach the window.
TEST(PresentationCommands, modes_through_the_bridge)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    EXPECT_EQ(host.call("get_presentation")["ok"], HostJson::parse(R"({"mode":"full"})"));
    EXPECT_EQ(host.call("set_presentation", { { "mode", "compact" }, { "activate", false } })["ok"], nullptr);
    EXPECT_EQ(host.call("get_presentation")["ok"]["mode"], "compact");
    EXPECT_EQ(host.call("set_compact_height", { { "height", 200 } })["ok"], nullptr);
    EXPECT_EQ(host.call("hide_presentation")["ok"], nullptr);
    EXPECT_EQ(host.call("get_presentation")["ok"]["mode"], "hidden");
    EXPECT_EQ(host.call("dismiss_presentation")["ok"], nullptr);
    EXPECT_EQ(host.call("request_attention")["ok"], nullptr);
    EXPECT_TRUE(host.wait_for(fake_call("window", "request_attention")));
    // Four entries from three mode requests: the first "full" comes from startup, then compact,
    // hide and dismiss add one each. The second "hidden" shows that dismissing an already hidden
    // window is announced again, and that setting the compact height announces nothing.
    EXPECT_EQ(presentation_events(host), (std::vector<std::string> { "full", "compact", "hidden", "hidden" }));

    // Leaving the full presentation saved its geometry.
    auto const saved = HostJson::parse(testkit::read_file(dir / "data" / "window-state.json"));
    EXPECT_EQ(saved["full"]["rect"]["w"], 1280);
    EXPECT_EQ(host.finish(), 0);
}

// Compares the complete refusal text, so a change of wording, argument name or command name breaks
// it. Three kinds of refusal are covered: a missing key, a value of the wrong type or range, and
// an unknown variant.
TEST(PresentationCommands, refusals_of_the_argument_reader)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    struct Case {
        char const* command;
        HostJson args;
        char const* refusal;
    };
    // "hidden" is a mode that `get_presentation` can report, yet `set_presentation` does not
    // accept it; hiding has its own command. "Full" and "Normal" show that variants are matched
    // with their case. The percent of -1 is refused while reading the arguments, unlike 250 in the
    // next test, which is accepted and capped.
    Case const cases[] = {
        { "set_presentation", { { "mode", "hidden" }, { "activate", true } },
            "invalid args `mode` for command `set_presentation`: unknown variant `hidden`, expected `full` or "
            "`compact`" },
        { "set_presentation", { { "mode", "Full" }, { "activate", true } },
            "invalid args `mode` for command `set_presentation`: unknown variant `Full`, expected `full` or "
            "`compact`" },
        { "set_presentation", { { "mode", "full" } },
            "invalid args `activate` for command `set_presentation`: command set_presentation missing required key "
            "activate" },
        { "set_compact_height", { { "height", "tall" } },
            "invalid args `height` for command `set_compact_height`: invalid type: string \"tall\", expected f64" },
        { "set_taskbar_progress", { { "state", "Normal" } },
            "invalid args `state` for command `set_taskbar_progress`: unknown variant `Normal`, expected one of "
            "`none`, `normal`, `paused`, `error`, `indeterminate`" },
        { "set_taskbar_progress", { { "state", "normal" }, { "percent", -1 } },
            "invalid args `percent` for command `set_taskbar_progress`: invalid value: integer `-1`, expected u64" },
        { "set_keep_awake", HostJson::object(),
            "invalid args `enabled` for command `set_keep_awake`: command set_keep_awake missing required key "
            "enabled" },
    };
    // The command and its arguments are added to the failure message because all cases share this
    // one comparison.
    for (auto const& c : cases)
        EXPECT_EQ(host.call(c.command, c.args)["err"], c.refusal) << c.command << " " << c.args.dump();
    EXPECT_EQ(host.finish(), 0);
}

// Follows page requests down to the desktop calls they cause. Progress is checked as value pairs,
// the power calls as one growing list, so a superfluous call shows up as well as a missing one.
TEST(PresentationCommands, taskbar_keep_awake_and_completion_actions)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    struct Progress {
        HostJson args;
        char const* status;
        HostJson value;
    };
    // 250 percent is capped to 100, and 0 stays a real value, distinct from the null of a request
    // without percent. Paused keeps its 40, while indeterminate and none drop the 40 they were
    // given, since neither state shows an amount.
    Progress const progress[] = {
        { { { "state", "normal" }, { "percent", 250 } }, "normal", 100 },
        { { { "state", "normal" }, { "percent", 0 } }, "normal", 0 },
        { { { "state", "normal" } }, "normal", nullptr },
        { { { "state", "paused" }, { "percent", 40 } }, "paused", 40 },
        { { { "state", "indeterminate" }, { "percent", 40 } }, "indeterminate", nullptr },
        { { { "state", "none" }, { "percent", 40 } }, "none", nullptr },
    };
    for (auto const& p : progress)
        EXPECT_EQ(host.call("set_taskbar_progress", p.args)["ok"], nullptr);
    auto const requests = host.fakes("window");
    std::vector<HostJson> set;
    for (auto const& line : requests)
        if (line["call"] == "set_taskbar_progress")
            set.push_back(line);
    // Must be fatal: the loop below uses one index for both lists, and a missing call would make
    // it pair requests with the wrong results.
    ASSERT_EQ(set.size(), std::size(progress));
    for (std::size_t i = 0; i < set.size(); ++i) {
        EXPECT_EQ(set[i]["status"], progress[i].status) << i;
        EXPECT_EQ(set[i]["value"], progress[i].value) << i;
        EXPECT_EQ(set[i]["desktopFile"], "fenk.desktop");
    }

    // Calls do not nest: true twice then false once leaves nothing held.
    for (bool const enabled : { true, true, false })
        EXPECT_EQ(host.call("set_keep_awake", { { "enabled", enabled } })["ok"], nullptr);
    std::vector<std::string> power;
    for (auto const& line : host.fakes("power"))
        power.push_back(line["call"]);
    // The second "true" adds no second inhibit, so a single release is enough to end the hold.
    EXPECT_EQ(power, (std::vector<std::string> { "inhibit", "release" }));

    // All five are answered without an error, but only the exact spellings "sleep" and "shutdown"
    // act. "Shutdown", "nothing" and the empty string leave no power call behind.
    for (auto const* action : { "Shutdown", "nothing", "", "sleep", "shutdown" })
        EXPECT_EQ(host.call("run_completion_action", { { "action", action } })["ok"], nullptr) << action;
    power.clear();
    for (auto const& line : host.fakes("power"))
        power.push_back(line["call"]);
    // The host's record is cumulative, so the earlier inhibit and release are read again in front
    // of the two new calls.
    EXPECT_EQ(power, (std::vector<std::string> { "inhibit", "release", "suspend", "power_off" }));
    // The last entry is the power-off, which carries a delay of 30 seconds.
    EXPECT_EQ(host.fakes("power").back()["delaySeconds"], 30);
    EXPECT_EQ(host.finish(), 0);
}

// The close is vetoed and turned into hiding, which keeps the window available for the tray to
// show again.
TEST(MainWindowEvents, closing_the_main_window_hides_it_and_the_tray_brings_it_back)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    host.send({ { "window_event", { { "label", "main" }, { "kind", "close" } } } });
    auto const closed = host.wait_for(fake_call("window", "close_requested"));
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["prevented"], true);
    EXPECT_EQ(host.call("get_presentation")["ok"]["mode"], "hidden");

    host.send({ { "tray", "show" } });
    EXPECT_EQ(host.call("get_presentation")["ok"]["mode"], "full");
    host.send({ { "tray_activate", true } });
    EXPECT_EQ(host.call("get_presentation")["ok"]["mode"], "full");
    // Startup, close, tray "show" and tray activation give one entry each. The last "full" is
    // announced although the window was already full.
    EXPECT_EQ(presentation_events(host), (std::vector<std::string> { "full", "hidden", "full", "full" }));
    EXPECT_EQ(host.finish(), 0);
}

// The first word of a second launch is the program name and is not a path. With "/a --x /b" the
// option is dropped and both paths go to the quick route; with only an option left, the main
// window is focused instead.
TEST(MainWindowEvents, a_second_launch_shows_the_main_window_or_hands_its_paths_over)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data", .launch_arguments = { "/start.txt" } });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    host.send({ { "second_launch", { "fenk", "/a", "--x", "/b" } } });
    host.send({ { "second_launch", { "fenk", "--only" } } });
    // The focus belongs to the second of the two launches, so waiting for it also gives the first
    // one time to be recorded.
    auto const shown = host.wait_for(fake_call("window", "focus"));
    ASSERT_TRUE(shown);
    auto const collected = host.fakes("quick_route");
    // Entry 0 comes from the host's own launch argument and entry 1 from the second launch with
    // paths. The launch with only an option must add no third one.
    ASSERT_EQ(collected.size(), 2u);
    EXPECT_EQ(collected[1]["paths"], HostJson::parse(R"(["/a","/b"])"));
    EXPECT_EQ(collected[1]["fromLaunch"], false);
    EXPECT_EQ(host.finish(), 0);
}

// Three quit clicks lead to two questions: the first asks, the second falls while that question is
// open, and the third asks again after the answer "no". Only the "yes" ends the process, once the
// copy's 300 ms cleanup is over.
TEST(Quit, during_a_copy_the_question_is_asked_and_quit_waits_for_the_cleanup)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    host.send({ { "fake_copy", { { "cleanup_ms", 300 } } } });
    ASSERT_TRUE(host.wait_for(fake_call("copy", "started")));

    // "Show Fenk" during a copy shows the compact presentation.
    host.send({ { "tray", "show" } });
    EXPECT_EQ(host.call("get_presentation")["ok"]["mode"], "compact");

    host.send({ { "tray", "quit" } });
    auto const dialog = host.wait_for(fake_call("dialog", "message"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ((*dialog)["title"], "Fenk");
    EXPECT_EQ((*dialog)["message"], "A transfer is still running. Quit Fenk and stop it?");
    EXPECT_EQ((*dialog)["kind"], "warning");
    EXPECT_EQ((*dialog)["confirm"], "Quit");
    EXPECT_EQ((*dialog)["cancel"], "Keep copying");
    host.send({ { "tray", "quit" } }); // no second question while one is open
    host.send({ { "dialog_answer", false } });
    host.send({ { "tray", "quit" } });
    host.send({ { "dialog_answer", true } });
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.contains("exit"); }));

    int questions = 0;
    for (auto const& line : host.fakes("dialog"))
        questions += line["call"] == "message";
    EXPECT_EQ(questions, 2);
    // The copy removed its output before the process ended.
    auto const lines = host.lines();
    auto const cleaned = std::find_if(lines.begin(), lines.end(), fake_call("copy", "cleaned_up"));
    auto const exited
        = std::find_if(lines.begin(), lines.end(), [](HostJson const& line) { return line.contains("exit"); });
    // Both iterators point into the same local copy of the lines, so comparing them compares the
    // order of output. Had the cleanup never been reported, `cleaned` would be the end iterator
    // and the check would fail.
    EXPECT_LT(cleaned, exited);
    EXPECT_EQ((*exited)["exit"], 0);
    EXPECT_EQ(host.finish(), 0);
}

// The question depends on a running copy; without one the same tray entry leads straight to the
// exit line.
TEST(Quit, without_a_copy_quit_ends_at_once)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    host.send({ { "tray", "quit" } });
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.contains("exit"); }));
    EXPECT_TRUE(host.fakes("dialog").empty());
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
