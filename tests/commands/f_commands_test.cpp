// The floating F's commands through the headless test host: who may call them, how
// their arguments are read and what they answer.

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

using testkit::HostJson;

// Builds the layout argument: a 100 by 100 square for `x` and, below it, a `bot` rectangle from
// (20, 110) to (80, 150). The arms are empty and the epoch is the same for each layout, so `seq`
// alone tells one from the next; a test that sends several raises it.
HostJson square_f(std::uint64_t seq = 1)
{
    return { { "x", { { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } } },
        { "bot", { { "x", 20 }, { "y", 110 }, { "width", 60 }, { "height", 40 } } }, { "seq", seq },
        { "epoch", "page-1" }, { "arms", { { "destinations", HostJson::array() } } } };
}

// The quick-route window's recorded calls named `call`, or all of them.
std::vector<HostJson> quick_route_calls(testkit::HostProcess& host, std::string const& call = "")
{
    // value() with an empty default passes over lines that lack a label or a call instead of
    // failing on them. The order of the host's record is kept, so back() is the newest call.
    std::vector<HostJson> found;
    for (auto const& line : host.fakes("window"))
        if (line.value("label", "") == "quick-route" && (call.empty() || line.value("call", "") == call))
            found.push_back(line);
    return found;
}

TEST(FCommands, only_the_quick_route_window_may_call_them)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    struct Case {
        char const* command;
        HostJson args;
        char const* refusal;
    };
    Case const cases[] = {
        { "apply_f_region", { { "layout", square_f() } }, "F region updates are restricted to the QuickRoute window" },
        { "clear_f_region", HostJson::object(), "F region updates are restricted to the QuickRoute window" },
        { "place_f_on_pointer_monitor", HostJson::object(), "F placement is restricted to the QuickRoute window" },
        { "begin_f_drag", HostJson::object(), "F movement is restricted to the QuickRoute window" },
    };
    for (auto const& row : cases) {
        // The third argument is the window the call comes from. Each command is tried twice from
        // main, with plain arguments and then with arguments that name the other window.
        EXPECT_EQ(host.call(row.command, row.args, "main")["err"], row.refusal) << row.command;
        // A label in the arguments claims nothing.
        auto args = row.args;
        args["window"] = "quick-route";
        args["label"] = "quick-route";
        EXPECT_EQ(host.call(row.command, args, "main")["err"], row.refusal) << row.command;
    }
    EXPECT_TRUE(quick_route_calls(host).empty()) << "the F was not touched";
    EXPECT_EQ(host.finish(), 0);
}

TEST(FCommands, shape_place_and_clear_from_the_quick_route_window)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    // Both parts are odd here, but the complaint is about the null `bot`, not the empty `x`: a
    // polygon with too few points is left to the command itself, as the two-point one below shows.
    auto const malformed = host.call(
        "apply_f_region", { { "layout", { { "x", HostJson::array() }, { "bot", nullptr } } } }, "quick-route");
    EXPECT_EQ(malformed["err"],
        "invalid args `layout` for command `apply_f_region`: `bot`: invalid type: null, "
        "expected struct FRect");
    EXPECT_TRUE(quick_route_calls(host).empty()) << "refused before any work";

    EXPECT_EQ(host.call("place_f_on_pointer_monitor", { { "layout", square_f() } }, "quick-route")["ok"],
        HostJson::parse(R"({"state":"placed","availableHeight":1040.0})"));
    ASSERT_EQ(quick_route_calls(host, "set_position").size(), 1u);
    EXPECT_EQ(quick_route_calls(host, "set_position")[0]["x"], 128) << "28 pixels beside the pointer at (100, 100)";

    EXPECT_EQ(host.call("apply_f_region", { { "layout", square_f(2) } }, "quick-route")["ok"],
        HostJson::parse(R"({"state":"applied"})"));
    auto const regions = quick_route_calls(host, "set_region");
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0]["polygons"].size(), 2u) << "the F and its companion";

    // Two points read as valid arguments but make no polygon. The failure therefore comes back
    // under ok, as a fallback state with the reason in its message, and not under err like the
    // null `bot`.
    auto broken = square_f(3);
    broken["x"] = { { 0, 0 }, { 1, 1 } };
    auto const fallback = host.call("apply_f_region", { { "layout", broken } }, "quick-route")["ok"];
    EXPECT_EQ(fallback["state"], "rectangularFallback");
    EXPECT_EQ(fallback["message"],
        "F region update failed (Overlay F polygon is malformed); native region cleared "
        "and rectangular QuickRoute shown");
    EXPECT_TRUE(host.wait_for([](HostJson const& line) {
        return line.contains("log")
            && line["log"]["message"] == "F overlay region update failed: Overlay F polygon is malformed";
    }));

    EXPECT_EQ(host.call("clear_f_region", HostJson::object(), "quick-route")["ok"], nullptr);
    // Clearing shows up as a set_region call with null polygons; back() is needed because the
    // apply above recorded its own.
    EXPECT_EQ(quick_route_calls(host, "set_region").back()["polygons"], nullptr);
    EXPECT_EQ(host.call("begin_f_drag", HostJson::object(), "quick-route")["ok"], nullptr);
    EXPECT_EQ(host.finish(), 0);
}

TEST(FCommands, the_place_where_a_drag_ends_is_remembered)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    host.send({ { "window_event", { { "label", "quick-route" }, { "kind", "state" }, { "visible", true } } } });
    // A move the program did not announce is settled but not saved.
    host.send({ { "window_event", { { "label", "quick-route" }, { "kind", "move" }, { "x", 300 }, { "y", 200 } } } });
    // The wait has to outlast the time a move needs to settle, or the missing file would prove
    // nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "f-position.json"));

    // From here the next move counts as a drag, which is what sets it apart from the move above
    // that left no file.
    EXPECT_EQ(host.call("begin_f_drag", HostJson::object(), "quick-route")["ok"], nullptr);
    host.send({ { "window_event", { { "label", "quick-route" }, { "kind", "move" }, { "x", 400 }, { "y", 220 } } } });
    auto const file = dir / "data" / "f-position.json";
    // Polls at most 100 times with 20 ms between, about two seconds, and goes on as soon as the
    // file is there.
    for (int i = 0; i < 100 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(file));
    auto const saved = HostJson::parse(testkit::read_file(file));
    EXPECT_EQ(saved["monitor"], "Screen-1");
    // The values are those of the second move; 300 and 200 here would mean the unannounced one had
    // been kept.
    EXPECT_EQ(saved["x"], 400);
    EXPECT_EQ(saved["y"], 220);
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
