// The hand-over of paths (launch, second launch) and the quick-route window's
// commands, through the headless host.

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testkit/host_process.h"
#include "testkit/ntfs_volume.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

using testkit::HostJson;
using namespace std::chrono_literals;

// Checks how paths given at launch or by second launches become an announced batch, and how the
// quick-route window, the file manager entries and the hotkey status answer their commands. The
// host gathers arguments, filters out unusable ones and emits "send-to-fenk" with the files, a
// source and a generation number; a page then claims the batch by that number. Launches close
// together join one batch, so sleeps either separate batches or leave time for an unwanted second
// announcement to appear. Each test has its own host and temporary folder, hence generations that
// start at 1.
bool is_setup_done(HostJson const& line) { return line.contains("setup"); }

// The name is captured by value because the predicate outlives the call. Lines that are replies or
// fake calls have no `event` key, fall back to an empty string and do not match.
auto event_named(std::string name)
{
    return [name](HostJson const& line) { return line.value("event", "") == name; };
}

// Both windows report under the same "window" facility, so the label is needed to tell a call on
// the main window from one on the quick-route window.
auto window_call(std::string label, std::string call)
{
    return [label, call](HostJson const& line) {
        return line.value("fake", "") == "window" && line.value("label", "") == label && line.value("call", "") == call;
    };
}

// Gives the calls on one window in their order since the process started, not since the previous
// query. Comparisons against the full list therefore also catch calls that should not have
// happened.
std::vector<std::string> window_calls(testkit::HostProcess& host, std::string const& label)
{
    std::vector<std::string> calls;
    for (auto const& fake : host.fakes("window"))
        if (fake["label"] == label)
            calls.push_back(fake["call"]);
    return calls;
}

// Of six launch arguments two survive: the file and the folder, in the order given. The relative
// name, the pipe, the missing path and the repeated file are dropped.
TEST(HandOver, launch_paths_are_filtered_announced_once_and_claimed_by_generation)
{
    testkit::TempDir dir;
    auto const file = (dir / "photo.jpg").string();
    auto const folder = (dir / "album").string();
    testkit::write_file(file, "x");
    std::filesystem::create_directory(folder);
    // A named pipe exists but is neither a regular file nor a folder, so a filter that only asked
    // whether the path exists would let it through.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    testkit::HostProcess host({ .data_dir = dir / "data",
        .launch_arguments = { file, "relative.txt", (dir / "pipe").string(), (dir / "gone").string(), folder, file } });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    EXPECT_EQ(window_calls(host, "main"), (std::vector<std::string> { "set_effects", "hide" }));

    auto const announced = host.wait_for(event_named("send-to-fenk"));
    ASSERT_TRUE(announced);
    EXPECT_EQ((*announced)["target"], "all");
    HostJson const expected { { "files", { file, folder } }, { "source", "context_menu" }, { "generation", 1 } };
    EXPECT_EQ((*announced)["payload"], expected);

    // A claim with the wrong generation returns null and leaves the batch in place, which the next
    // claim proves by still receiving it.
    EXPECT_EQ(host.call("take_pending_send_to_fenk", { { "generation", 2 } })["ok"], nullptr);
    EXPECT_EQ(host.call("take_pending_send_to_fenk", { { "generation", 1 } })["ok"], expected);
    // Null is accepted as a generation, but the batch was already handed out by the claim before,
    // so nothing is left to return. The string "1" in the next call is refused instead of being
    // converted.
    EXPECT_EQ(host.call("take_pending_send_to_fenk", { { "generation", nullptr } })["ok"], nullptr);
    EXPECT_EQ(host.call("take_pending_send_to_fenk", { { "generation", "1" } })["err"],
        "invalid args `generation` for command `take_pending_send_to_fenk`: invalid type: string \"1\", "
        "expected u64");
    // The main window stays hidden: the pages decide what the route needs.
    EXPECT_EQ(window_calls(host, "main"), (std::vector<std::string> { "set_effects", "hide" }));
    // Neither the claims nor the refused call may cause the batch to be announced again.
    EXPECT_EQ(host.events("send-to-fenk").size(), 1u);
    EXPECT_EQ(host.finish(), 0);
}

// The byte E9 followed by a dot is not valid UTF-8, though Linux allows it in a file name. JSON
// text has to be Unicode, so such a path cannot be passed on as it is; it is left out while the
// other path of the same launch goes through.
TEST(HandOver, a_name_that_is_not_utf8_is_dropped_with_a_diagnostics_line)
{
    testkit::TempDir dir;
    auto const odd = (dir / "caf\xE9.txt").string();
    auto const plain = (dir / "plain.txt").string();
    testkit::write_file(odd, "x");
    testkit::write_file(plain, "x");
    testkit::HostProcess host({ .data_dir = dir / "data", .launch_arguments = { odd, plain } });
    auto const announced = host.wait_for(event_named("send-to-fenk"));
    ASSERT_TRUE(announced);
    EXPECT_EQ((*announced)["payload"]["files"], HostJson({ plain }));
    std::string const log = host.call("get_hotkey_diagnostics")["ok"]["contents"];
    // In the log the bad byte appears as EF BF BD, the UTF-8 form of the replacement character
    // U+FFFD, so the line itself stays valid text. The search is for a part of the log because
    // other lines may surround it.
    EXPECT_NE(log.find("\tpath_filter\tdropped a path whose name is not valid UTF-8: "
                  + (dir / "caf\xEF\xBF\xBD.txt").string() + "\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(host.finish(), 0);
}

// Covers both ends of batching: a batch left empty by the filter is silent, and five launches 50
// ms apart are announced together.
TEST(HandOver, second_launches_in_a_burst_make_one_batch_and_unusable_ones_make_none)
{
    testkit::TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back((dir / ("f" + std::to_string(i))).string());
        testkit::write_file(files.back(), "x");
    }
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    host.send({ { "second_launch", { "fenk", (dir / "missing").string() } } });
    // Lets the batch with the missing path close by itself. Without the pause that path could join
    // the batch of the files below, and the empty case would go untested.
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(host.events("send-to-fenk").empty()) << "a batch that loses every path is not announced";

    for (auto const& file : files) {
        host.send({ { "second_launch", { "fenk", "--from-file-manager", file } } });
        std::this_thread::sleep_for(50ms);
    }
    auto const announced = host.wait_for(event_named("send-to-fenk"));
    ASSERT_TRUE(announced);
    EXPECT_EQ((*announced)["payload"]["files"], HostJson(files));
    // Still 1, so the batch that lost its only path used up no generation number.
    EXPECT_EQ((*announced)["payload"]["generation"], 1);
    // A late second announcement would arrive after the first one, so the count is only meaningful
    // after a further wait.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(host.events("send-to-fenk").size(), 1u);
    EXPECT_EQ(host.finish(), 0);
}

// A burst of second launches whose arguments are odd in every way a file manager or a
// shell lets them be: the batch holds exactly the usable paths, once, in their order
// and spelling, and a launch with options only shows the window without touching it.
TEST(HandOver, odd_arguments_across_a_burst_of_second_launches_keep_exactly_the_usable_paths)
{
    testkit::TempDir dir;
    auto const path = [&](std::string const& name) { return (dir / name).string(); };
    // Names that look like options or carry white space are created as real files, so that a path
    // is dropped for its form or as a repeat and not because the file is absent.
    for (auto const* name : { "line\nbreak.txt", "tab\there.txt", "-dash.txt", "--", "  spaced  ", "target.txt" })
        testkit::write_file(path(name), "x");
    std::filesystem::create_directory(path("folder"));
    std::filesystem::create_symlink(path("target.txt"), path("link-to-target"));
    std::filesystem::create_symlink(path("gone"), path("dangling"));
    std::filesystem::create_directory(path("data"));

    struct Launch {
        std::vector<std::string> arguments;
        // What this launch adds to the batch, given the launches before it; a path already taken
        // from an earlier launch is not listed again.
        std::vector<std::string> kept;
    };
    // A word like "-dash.txt" or "--" is dropped, while the absolute path of a file with that name
    // is kept. The same file under another spelling counts as a repeat, and the first spelling
    // wins: the link is kept and its target dropped, "folder/" is kept and "folder" dropped. The
    // last launch adds nothing, because "/./line" and the tab name lead to files taken from the
    // first launch.
    std::vector<Launch> const launches {
        { { path("line\nbreak.txt"), "--", path("tab\there.txt") },
            { path("line\nbreak.txt"), path("tab\there.txt") } },
        { { "-dash.txt", path("-dash.txt") }, { path("-dash.txt") } },
        { { path("--"), "relative.txt", "", path("  spaced  ") }, { path("--"), path("  spaced  ") } },
        { { "--", "-x" }, {} },
        { { path("link-to-target"), path("target.txt"), path("dangling") }, { path("link-to-target") } },
        { { path("folder") + "/", path("folder"), path("missing") }, { path("folder") + "/" } },
        { { dir.path().string() + "/./line\nbreak.txt", path("tab\there.txt") }, {} },
    };
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    std::vector<std::string> expected;
    // The launches are sent without a pause so that they fall into one batch; repeats across
    // launches could not be recognised here otherwise.
    for (auto const& launch : launches) {
        std::vector<std::string> command_line { "/usr/bin/fenk" };
        command_line.insert(command_line.end(), launch.arguments.begin(), launch.arguments.end());
        host.send({ { "second_launch", command_line } });
        expected.insert(expected.end(), launch.kept.begin(), launch.kept.end());
    }
    auto const announced = host.wait_for(event_named("send-to-fenk"));
    ASSERT_TRUE(announced);
    EXPECT_EQ((*announced)["payload"]["files"], HostJson(expected));
    // The claim must return the same list as the announcement, with line breaks, tabs and outer
    // spaces unchanged.
    EXPECT_EQ(host.call("take_pending_send_to_fenk",
                  { { "generation", (*announced)["payload"]["generation"] } })["ok"]["files"],
        HostJson(expected));
    EXPECT_EQ(host.events("send-to-fenk").size(), 1u);
    // Only the fourth launch, "-- -x", holds no path at all, and it arrives in the middle of the
    // burst. Showing the window for it must not end or split the batch.
    auto const main_calls = window_calls(host, "main");
    EXPECT_NE(std::find(main_calls.begin(), main_calls.end(), "show"), main_calls.end())
        << "a launch with options only shows the main window";
    EXPECT_EQ(host.finish(), 0);
}

// Thousands of paths over many second launches: the batch looks at the first 2048,
// whichever launch they came with, and hands on exactly those.
TEST(HandOver, thousands_of_paths_across_second_launches_hand_on_the_first_2048)
{
    testkit::TempDir dir;
    std::vector<std::string> files;
    // Zero-padded numbers give names of equal length, so f0000 to f2999 sort in the order they are
    // sent and a wrong cut is easy to read in a failure.
    for (int i = 0; i < 3000; ++i) {
        files.push_back((dir / fmt::format("f{:04}", i)).string());
        testkit::write_file(files.back(), "");
    }
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    // Six launches of 500 paths each. The limit falls inside the fifth: four launches give 2000
    // paths, and the 48 from f2000 to f2047 fill the rest.
    for (std::size_t at = 0; at < files.size(); at += 500) {
        std::vector<std::string> command_line { "/usr/bin/fenk" };
        command_line.insert(command_line.end(), files.begin() + static_cast<std::ptrdiff_t>(at),
            files.begin() + static_cast<std::ptrdiff_t>(std::min(at + 500, files.size())));
        host.send({ { "second_launch", command_line } });
    }
    auto const announced = host.wait_for(event_named("send-to-fenk"));
    ASSERT_TRUE(announced);
    std::vector<std::string> const first(files.begin(), files.begin() + 2048);
    EXPECT_EQ((*announced)["payload"]["files"], HostJson(first));
    // The 952 paths beyond the limit are not announced as a second batch.
    EXPECT_EQ(host.events("send-to-fenk").size(), 1u);
    EXPECT_EQ(host.finish(), 0);
}

// A hand-over while a copy runs is announced as it stands; the copy started from the
// claimed batch afterwards copies exactly those files, odd names included.
TEST(HandOver, a_batch_handed_over_during_a_copy_is_copied_whole_afterwards)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "data" / "settings.json",
        R"({"conflictStrategy":"prompt","speedCapMbps":1,"autoSanitize":false,"runOnStartup":false})");
    // At the configured speed cap, 3 MB keep the first copy busy while the hand-over arrives.
    testkit::write_file(dir / "running" / "big.bin", std::string(3'000'000, 'b'));
    std::vector<std::string> handed;
    // Each file's content is its own name, so a copy that mixed up two odd names could be told
    // from a correct one.
    for (auto const* name : { " lead", "trail ", "-dash", "new\nline", "tab\tname" }) {
        handed.push_back((dir / "chosen" / name).string());
        testkit::write_file(handed.back(), name);
    }
    std::filesystem::create_directories(dir / "chosen" / "sub folder" / "inner");
    testkit::write_file(dir / "chosen" / "sub folder" / "inner" / "deep.txt", "deep");
    handed.push_back((dir / "chosen" / "sub folder").string());
    auto const copy_args = [](std::vector<std::string> const& sources, std::filesystem::path const& destination) {
        return HostJson { { "sources", sources }, { "destination", destination.string() }, { "symlinkMode", false },
            { "privacyGuard", false } };
    };

    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    // Posted with `send` and an own id instead of `call`, because the reply comes only when the
    // copy is over and the test has to go on while it runs.
    host.send({ { "id", 100 }, { "invoke", "copy_files" },
        { "args", copy_args({ (dir / "running" / "big.bin").string() }, dir / "first") } });
    ASSERT_TRUE(host.wait_for(event_named("transfer-progress")));
    std::vector<std::string> command_line { "/usr/bin/fenk" };
    command_line.insert(command_line.end(), handed.begin(), handed.end());
    host.send({ { "second_launch", command_line } });
    auto const announced = host.wait_for(event_named("send-to-fenk"));
    ASSERT_TRUE(announced);
    EXPECT_EQ((*announced)["payload"]["files"], HostJson(handed));

    EXPECT_EQ(host.call("cancel_transfer")["ok"], nullptr);
    // The reply to id 100 marks the end of the cancelled copy. Starting the next one before it
    // could meet a copy that is still running.
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("id", 0) == 100; }));
    auto const claimed
        = host.call("take_pending_send_to_fenk", { { "generation", (*announced)["payload"]["generation"] } })["ok"];
    // Fatal, because the claimed list is the source list of the copy that follows.
    ASSERT_EQ(claimed["files"], HostJson(handed));
    EXPECT_EQ(
        host.call("copy_files", copy_args(claimed["files"].get<std::vector<std::string>>(), dir / "second"))["ok"],
        nullptr);
    for (auto const& file : handed) {
        auto const name = std::filesystem::path(file).filename();
        EXPECT_TRUE(std::filesystem::exists(dir / "second" / name)) << name;
    }
    EXPECT_EQ(testkit::read_file(dir / "second" / "new\nline"), "new\nline");
    EXPECT_EQ(testkit::read_file(dir / "second" / "sub folder" / "inner" / "deep.txt"), "deep");
    // Six entries were handed over and six must exist, so nothing extra, such as a leftover from
    // the copy, remains in the destination.
    EXPECT_EQ(testkit::names_in(dir / "second").size(), handed.size());
    EXPECT_EQ(host.finish(), 0);
}

// Stops the FUSE daemon behind a mount, as a network server that stops answering
// would: every look-up below the mount then waits. Lets it go on again when it goes.
class StoppedMount {
public:
    // Finds the daemon by reading the command line of each process under /proc. Arguments there
    // are separated by NUL bytes, which is why the file is read whole as binary: the start gives
    // the program and the rest is searched for the mount path. Entries that are not processes
    // yield an empty string and never reach the number conversion.
    explicit StoppedMount(std::filesystem::path const& mount)
    {
        for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            std::string const command_line((std::istreambuf_iterator<char>(in)), {});
            if (command_line.starts_with("ntfs-3g") && command_line.find(mount.string()) != std::string::npos)
                m_daemon = std::stoi(entry.path().filename().string());
        }
        // The check matters beyond "not found": `kill` with a pid of -1 signals every process the
        // caller may signal, and -1 is the value kept when no daemon matched.
        if (m_daemon > 0)
            ::kill(m_daemon, SIGSTOP);
    }
    // A daemon left stopped would also block whatever later touches the mount. In the test below
    // this object is declared after the volume, so it is destroyed first and the mount answers
    // again before the volume goes.
    ~StoppedMount() { resume(); }
    // Copying is ruled out because a second owner would resume the daemon while the first still
    // counts on it being stopped.
    StoppedMount(StoppedMount const&) = delete;
    StoppedMount& operator=(StoppedMount const&) = delete;

    bool stopped() const { return m_daemon > 0; }
    // May be called more than once: the pid is forgotten after the first signal, so the destructor
    // does nothing after an explicit resume and cannot signal a process that later received the
    // same number.
    void resume()
    {
        if (m_daemon > 0)
            ::kill(m_daemon, SIGCONT);
        m_daemon = -1;
    }

private:
    pid_t m_daemon { -1 };
};

// The first batch contains a path whose look-up blocks in the stopped mount; the second, on a
// normal folder, must still be announced. A filter that handled batches strictly one after another
// would never reach it.
TEST(HandOver, a_batch_whose_paths_hang_on_a_dead_mount_holds_back_no_later_batch)
{
    testkit::TempDir dir;
    std::string reason;
    auto const volume = testkit::NtfsVolume::make(dir.path(), 16, reason);
    if (!volume)
        GTEST_SKIP() << reason;
    auto const file = (dir / "later.txt").string();
    testkit::write_file(file, "x");
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));

    StoppedMount dead(volume->path());
    // If no daemon had been found, the mount would answer normally and the test would pass without
    // trying the blocked case.
    ASSERT_TRUE(dead.stopped());
    host.send({ { "second_launch", { "fenk", (volume->path() / "on-the-dead-mount.txt").string() } } });
    std::this_thread::sleep_for(600ms); // its batch has closed; filtering it waits on the mount
    host.send({ { "second_launch", { "fenk", file } } });
    auto const announced = host.wait_for(event_named("send-to-fenk"));
    ASSERT_TRUE(announced) << "the later batch was never announced";
    EXPECT_EQ((*announced)["payload"]["files"], HostJson({ file }));

    // With the daemon running again, the blocked look-up ends and finds no such file. The first
    // batch is then empty, so the count stays at the one announcement for the later file.
    dead.resume();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(host.events("send-to-fenk").size(), 1u) << "the path on the mount does not exist";
    EXPECT_EQ(host.finish(), 0);
}

// Showing the window stores the route, moves, shows and focuses the window and sends the route to
// it. The three read commands must agree with that stored route.
TEST(QuickRouteWindow, show_stores_the_route_refreshes_the_window_and_logs_the_outcome)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    // The explicit empty array is needed because `{}` would become null in this JSON type, and the
    // host answers with an empty list.
    HostJson const empty { { "files", HostJson::array() }, { "source", "context_menu" } };
    EXPECT_EQ(host.call("get_pending_route")["ok"], empty);

    EXPECT_EQ(host.call("show_quick_route", { { "files", { "/x/a.txt" } }, { "source", "hotkey" } })["ok"], nullptr);
    EXPECT_EQ(window_calls(host, "quick-route"), (std::vector<std::string> { "set_position", "show", "focus" }));
    auto const refresh = host.events("quick-route-refresh");
    ASSERT_EQ(refresh.size(), 1u);
    // Addressed to the quick-route window alone, unlike the "send-to-fenk" announcement, whose
    // target is "all".
    EXPECT_EQ(refresh[0]["target"], "quick-route");
    HostJson const shown { { "files", { "/x/a.txt" } }, { "source", "hotkey" } };
    EXPECT_EQ(refresh[0]["payload"], shown);
    EXPECT_EQ(host.call("get_pending_route")["ok"], shown);
    EXPECT_EQ(host.call("get_pending_route_files")["ok"], HostJson({ "/x/a.txt" }));
    EXPECT_EQ(host.call("get_pending_route_source")["ok"], "hotkey");

    EXPECT_EQ(host.call("show_quick_route", { { "files", HostJson::array() }, { "source", "drop" } })["err"],
        "invalid args `source` for command `show_quick_route`: unknown variant `drop`, expected `context_menu` "
        "or `hotkey`");
    // An empty file list is a valid route and replaces the stored one, so the read below matches
    // the state before the first show.
    EXPECT_EQ(
        host.call("show_quick_route", { { "files", HostJson::array() }, { "source", "context_menu" } })["ok"], nullptr);
    EXPECT_EQ(host.call("get_pending_route")["ok"], empty);

    std::string const log = host.call("get_hotkey_diagnostics")["ok"]["contents"];
    // One line records each step's outcome. The file count of 1 ties it to the first show, not to
    // the later one with an empty list.
    EXPECT_NE(log.find("\tquick_route\tshow command source=hotkey; file_count=1; window_present=true; center_ok=true; "
                       "show_ok=true; refresh_emit_ok=true; focus_ok=true\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(host.finish(), 0);
}

// A window that refuses one call: the route is stored and announced only once the
// window is up, the diagnostics line says which step failed, and the transfer view
// is refused only when the window could not be shown.
TEST(QuickRouteWindow, a_window_refusing_a_call_stores_and_announces_only_a_route_it_shows)
{
    struct Case {
        char const* failing;
        bool shown;
        char const* flags;
    };
    // Failing to measure or place the window costs only the centring; the window is still shown,
    // refreshed and focused. Failing to show it ends the sequence, so refresh and focus are logged
    // as false too. A failed focus affects nothing before it.
    Case const cases[] = {
        { "set_position", true, "center_ok=false; show_ok=true; refresh_emit_ok=true; focus_ok=true" },
        { "inner_size", true, "center_ok=false; show_ok=true; refresh_emit_ok=true; focus_ok=true" },
        { "show", false, "center_ok=true; show_ok=false; refresh_emit_ok=false; focus_ok=false" },
        { "focus", true, "center_ok=true; show_ok=true; refresh_emit_ok=true; focus_ok=false" },
    };
    // A route is stored before the failure is switched on. After a refused show the earlier route
    // must still be there, which could not be told from a cleared one if the host had started
    // without any.
    HostJson const earlier { { "files", { "/x/earlier.txt" } }, { "source", "context_menu" } };
    HostJson const later { { "files", { "/x/a.txt", "/y/b c .txt" } }, { "source", "hotkey" } };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.failing);
        testkit::TempDir dir;
        testkit::HostProcess host({ .data_dir = dir / "data" });
        ASSERT_TRUE(host.wait_for(is_setup_done));
        host.call("show_quick_route", earlier);
        // Sent after the first show so that only the second meets the failure. It also sets the
        // simulated window back to hidden and unfocused.
        host.send({ { "window_event",
            { { "label", "quick-route" }, { "kind", "state" }, { "visible", false }, { "focused", false },
                { "failing", { c.failing } } } } });
        // The command answers without an error in all four cases, even when the window could not
        // be shown; the failure is visible in the log and in the missing refresh.
        EXPECT_EQ(host.call("show_quick_route", later)["ok"], nullptr);

        auto const refresh = host.events("quick-route-refresh");
        EXPECT_EQ(refresh.back()["payload"], c.shown ? later : earlier);
        // Two refreshes when the later route was shown; one, from the earlier route, when it was
        // not.
        EXPECT_EQ(refresh.size(), c.shown ? 2u : 1u);
        // Read twice, and again once the window is hidden: the same route each time.
        EXPECT_EQ(host.call("get_pending_route")["ok"], c.shown ? later : earlier);
        EXPECT_EQ(host.call("hide_quick_route")["ok"], nullptr);
        EXPECT_EQ(host.call("get_pending_route")["ok"], c.shown ? later : earlier);

        std::string const log = host.call("get_hotkey_diagnostics")["ok"]["contents"];
        EXPECT_NE(log.find(fmt::format("\tquick_route\tshow command source=hotkey; file_count=2; "
                                       "window_present=true; {}\n",
                      c.flags)),
            std::string::npos)
            << log;

        // The failing call is still in force here. This command does report a refused show to its
        // caller, and then leaves out the event that would open the section.
        auto const transfer = host.call("show_f_for_transfer", {}, "main");
        if (c.shown) {
            EXPECT_EQ(transfer["ok"], nullptr);
            EXPECT_EQ(host.events("f-open-section").size(), 1u);
        } else {
            EXPECT_EQ(transfer["err"], "the window refused show");
            EXPECT_TRUE(host.events("f-open-section").empty());
        }
        EXPECT_EQ(host.finish(), 0);
    }
}

TEST(QuickRouteWindow, centring_uses_the_monitor_work_area)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    host.call("show_quick_route", { { "files", HostJson::array() }, { "source", "hotkey" } });
    // The command has already returned, so its window calls must have been recorded; a timeout of
    // 0 accepts no later arrival.
    auto const moved = host.wait_for(window_call("quick-route", "set_position"), 0ms);
    ASSERT_TRUE(moved);
    // 480 x 380 on the simulated 1920 x 1040 work area.
    EXPECT_EQ((*moved)["x"], (1920 - 480) / 2);
    // Worked out, x is 720 and y is 330. The height used is that of the work area, 1040, not of a
    // full screen.
    EXPECT_EQ((*moved)["y"], (1040 - 380) / 2);
    EXPECT_EQ(host.finish(), 0);
}

// Goes through the remaining window commands in one host: opening the transfer section, hiding,
// bringing the main window back from the quick-route window and setting the tray text.
TEST(QuickRouteWindow, hide_main_window_f_and_tray_commands)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data", .launch_arguments = { "/nothing-here" } });
    ASSERT_TRUE(host.wait_for(is_setup_done));

    EXPECT_EQ(host.call("show_f_for_transfer", {}, "main")["ok"], nullptr);
    auto const open = host.events("f-open-section");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0]["target"], "quick-route");
    EXPECT_EQ(open[0]["payload"], "transfer");
    EXPECT_EQ(host.call("hide_quick_route")["ok"], nullptr);
    EXPECT_EQ(window_calls(host, "quick-route").back(), "hide");

    EXPECT_EQ(host.call("show_main_window", {}, "quick-route")["ok"], nullptr);
    EXPECT_TRUE(host.wait_for(window_call("main", "focus"), 0ms));
    EXPECT_EQ(host.events("presentation-changed").back()["payload"]["mode"], "full");

    EXPECT_EQ(host.call("update_tray_tooltip", { { "text", "Fenk \xE2\x80\x94 42% at 80 MB/s" } })["ok"], nullptr);
    auto const tray = host.fakes("tray");
    // Entry 0 was recorded before this command, so the tooltip call is the second. The bytes E2 80
    // 94 are an em dash in UTF-8 and must arrive unchanged.
    ASSERT_EQ(tray.size(), 2u);
    EXPECT_EQ(tray[1]["call"], "set_tooltip");
    EXPECT_EQ(tray[1]["tooltip"], "Fenk \xE2\x80\x94 42% at 80 MB/s");
    EXPECT_EQ(host.finish(), 0);
}

// The host vetoes the close request, as it does for the main window, so the window is not
// destroyed and can be shown again.
TEST(QuickRouteWindow, a_close_from_the_window_manager_hides_the_window)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    host.send({ { "window_event", { { "label", "quick-route" }, { "kind", "close" } } } });
    auto const closed = host.wait_for(window_call("quick-route", "close_requested"));
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["prevented"], true);
    EXPECT_EQ(host.finish(), 0);
}

TEST(SendToEntries, register_names_the_installed_program_and_unregister_removes_every_entry)
{
    testkit::TempDir dir;
    auto const home = dir / "home";
    // A home inside the temporary folder keeps the test away from the real entries of the user
    // running it. Both XDG variables are overridden as well, because values inherited from the
    // session could lead the entries elsewhere.
    std::map<std::string, std::string> const environment { { "HOME", home.string() }, { "XDG_DATA_HOME", "" },
        { "XDG_CONFIG_HOME", "" } };
    testkit::HostProcess host({ .data_dir = dir / "data", .environment = environment });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    EXPECT_EQ(host.call("is_context_menu_registered")["ok"], false);
    // Nothing is installed in the temporary home yet, so registering must fail instead of writing
    // entries that name a program which is not there.
    std::string const refused = host.call("register_context_menu")["err"];
    EXPECT_TRUE(refused.starts_with("exe path: Fenk is not installed")) << refused;

    // What the install step leaves in the default prefix.
    auto const program = home / ".local/bin/fenk";
    // Empty files are enough here: registration succeeds once they are present, without a runnable
    // program.
    testkit::write_file(program, "");
    testkit::write_file(home / ".local/share/applications/fenk.desktop", "");
    EXPECT_EQ(host.call("register_context_menu")["ok"], nullptr);
    EXPECT_EQ(host.call("register_context_menu")["ok"], nullptr) << "registering again rewrites the entries";
    // One entry for each supported file manager: Nautilus, Caja, Nemo and those using KIO. Caja's
    // script lies below .config, the others below .local/share.
    std::vector<std::filesystem::path> const entries {
        home / ".local/share/nautilus/scripts/Send to Fenk",
        home / ".config/caja/scripts/Send to Fenk",
        home / ".local/share/nemo/actions/send-to-fenk.nemo_action",
        home / ".local/share/kio/servicemenus/send-to-fenk.desktop",
    };
    for (auto const& entry : entries) {
        ASSERT_TRUE(std::filesystem::exists(entry)) << entry;
        // The entry has to name the installed program in the home folder, not the test host that
        // is running and writes the entry.
        EXPECT_NE(testkit::read_file(entry).find(program.string()), std::string::npos) << entry;
    }
    EXPECT_EQ(host.call("is_context_menu_registered")["ok"], true);

    EXPECT_EQ(host.call("unregister_context_menu")["ok"], nullptr);
    for (auto const& entry : entries)
        EXPECT_FALSE(std::filesystem::exists(entry)) << entry;
    EXPECT_EQ(host.call("is_context_menu_registered")["ok"], false);
    // Removing entries that are already gone counts as success, so the command can be repeated
    // without checking first.
    EXPECT_EQ(host.call("unregister_context_menu")["ok"], nullptr);
    EXPECT_EQ(host.finish(), 0);
}

// With no hotkey registered and no attempt that failed, the status is inactive with a null error.
// The separate error command must agree and return null as well.
TEST(Hotkey, status_commands_report_an_unregistered_hotkey)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    EXPECT_EQ(host.call("get_hotkey_status")["ok"], HostJson({ { "active", false }, { "error", nullptr } }));
    EXPECT_EQ(host.call("get_hotkey_registration_error")["ok"], nullptr);
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
