// How the program ends: within a bounded time whatever is in flight, and on the
// session's end (SIGTERM, SIGINT, SIGHUP) as a quit without the question, so that a
// running copy is cancelled and cleans up rather than leaving its stage behind.

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::HostJson;
using testkit::HostProcess;

bool is_setup_done(HostJson const& line) { return line.contains("setup"); }
bool is_exit(HostJson const& line) { return line.contains("exit"); }

std::vector<std::string> entries(fs::path const& folder)
{
    return fs::exists(folder) ? testkit::names_in(folder) : std::vector<std::string> {};
}

TEST(ProgramEnd, work_that_never_ends_does_not_keep_the_process_after_quit)
{
    testkit::TempDir dir;
    HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    host.send({ { "stuck_work", true } });
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("call", "") == "stuck"; }));
    host.send({ { "quit", true } });
    auto const started = std::chrono::steady_clock::now();
    EXPECT_EQ(host.finish(30s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 12s);
}

TEST(ProgramEnd, a_termination_signal_mid_copy_cancels_it_and_leaves_no_stage)
{
    for (int const signal_number : { SIGTERM, SIGINT, SIGHUP }) {
        testkit::TempDir dir;
        // A speed cap of 1 MB/s keeps the copy running long enough to be interrupted.
        testkit::write_file(dir / "data/settings.json",
            R"({"conflictStrategy":"prompt","speedCapMbps":1,"autoSanitize":false,"runOnStartup":false,"notificationSounds":true})");
        testkit::write_file(dir / "src/big.bin", std::string(20'000'000, 'b'));
        HostProcess host({ .data_dir = dir / "data" });
        host.send({ { "id", 100 }, { "invoke", "copy_files" },
            { "args",
                { { "sources", { (dir / "src/big.bin").string() } }, { "destination", (dir / "dst").string() },
                    { "symlinkMode", false }, { "privacyGuard", false } } } });
        ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("event", "") == "transfer-progress"; }));
        ASSERT_EQ(kill(host.pid(), signal_number), 0);
        EXPECT_TRUE(host.wait_for(is_exit, 15s)) << signal_number << ": the loop did not end";
        EXPECT_EQ(host.finish(15s), 0) << signal_number;
        EXPECT_EQ(host.events("transfer-cancelled").size(), 1u) << signal_number;
        EXPECT_EQ(entries(dir / "dst"), std::vector<std::string> {}) << signal_number << ": a stage was left";
    }
}

TEST(ProgramEnd, a_termination_signal_while_idle_ends_the_program)
{
    testkit::TempDir dir;
    HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    ASSERT_EQ(kill(host.pid(), SIGTERM), 0);
    EXPECT_TRUE(host.wait_for(is_exit, 10s)) << "the loop did not end";
    EXPECT_EQ(host.finish(10s), 0);
    EXPECT_TRUE(host.fakes("dialog").empty()) << "no question is asked";
}

// The main window starts its next queued copy as soon as the running one reports its
// cancel, which the end of the program may be what caused: once the user chose to
// quit, or the session ended, that copy does not start, and nothing of it is written.
TEST(ProgramEnd, no_queued_copy_starts_once_the_program_is_ending)
{
    for (bool const by_signal : { true, false }) {
        SCOPED_TRACE(by_signal ? "session end" : "quit confirmed");
        testkit::TempDir dir;
        testkit::write_file(dir / "data/settings.json",
            R"({"conflictStrategy":"prompt","speedCapMbps":1,"autoSanitize":false,"runOnStartup":false,"notificationSounds":true})");
        testkit::write_file(dir / "src/big.bin", std::string(20'000'000, 'b'));
        testkit::write_file(dir / "next/a.txt", "a");
        HostProcess host({ .data_dir = dir / "data" });
        auto copy = [&](int id, fs::path const& source, fs::path const& destination) {
            host.send({ { "id", id }, { "invoke", "copy_files" },
                { "args",
                    { { "sources", { source.string() } }, { "destination", destination.string() },
                        { "symlinkMode", false }, { "privacyGuard", false } } } });
        };
        copy(100, dir / "src/big.bin", dir / "dst");
        ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("event", "") == "transfer-progress"; }));
        if (by_signal) {
            ASSERT_EQ(kill(host.pid(), SIGTERM), 0);
        } else {
            host.send({ { "tray", "quit" } });
            ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("call", "") == "message"; }));
            host.send({ { "dialog_answer", true } });
        }
        ASSERT_TRUE(
            host.wait_for([](HostJson const& line) { return line.value("event", "") == "transfer-cancelled"; }));
        copy(101, dir / "next/a.txt", dir / "dst2");
        EXPECT_EQ(host.finish(30s), 0);
        EXPECT_EQ(host.events("transfer-started").size(), 1u);
        for (auto const& line : host.lines()) {
            if (line.value("id", 0) == 101) {
                EXPECT_EQ(line.value("err", HostJson()), "Transfer cancelled");
            }
        }
        EXPECT_EQ(entries(dir / "dst"), std::vector<std::string> {});
        EXPECT_EQ(entries(dir / "dst2"), std::vector<std::string> {});
    }
}

// Once the program has begun to end (Quit confirmed, the session's end), a later start
// is no longer handed to it: it would only flash the window up, or open the picker for
// its files, and then be gone with the program. The start waits and runs on its own.
TEST(ProgramEnd, a_second_launch_while_the_program_ends_is_not_taken_by_it)
{
    for (bool const by_signal : { true, false }) {
        SCOPED_TRACE(by_signal ? "session end" : "quit confirmed");
        testkit::TempDir dir;
        testkit::write_file(dir / "a.txt", "a");
        HostProcess host({ .data_dir = dir / "data" });
        ASSERT_TRUE(host.wait_for(is_setup_done));
        host.send({ { "window_event", { { "label", "main" }, { "kind", "close" } } } });
        // A copy that holds the end back until the test lets it go.
        host.send({ { "fake_copy", { { "ignores_cancel", true } } } });
        ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("call", "") == "started"; }));
        if (by_signal) {
            ASSERT_EQ(kill(host.pid(), SIGTERM), 0);
            ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.contains("signal"); }));
        } else {
            host.send({ { "tray", "quit" } });
            ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("call", "") == "message"; }));
            host.send({ { "dialog_answer", true } });
        }
        auto const before = host.lines().size();
        host.send({ { "second_launch", { "fenk" } } });
        host.send({ { "second_launch", { "fenk", (dir / "a.txt").string() } } });
        host.send({ { "fake_copy", "end" } });
        EXPECT_TRUE(host.wait_for(is_exit));
        EXPECT_EQ(host.finish(), 0);
        auto const lines = host.lines();
        for (auto it = lines.begin() + static_cast<std::ptrdiff_t>(before); it != lines.end(); ++it) {
            EXPECT_NE(it->value("call", ""), "show") << it->dump();
            EXPECT_NE(it->value("call", ""), "collect_route_paths") << it->dump();
            EXPECT_NE(it->value("event", ""), "send-to-fenk") << it->dump();
        }
    }
}

} // namespace
} // namespace fenk
