/*
 * Claims one folder several times, from this process, its threads and forked children, and checks
 * who becomes the first instance and what reaches it. claim_single_instance answers an election:
 * with a server the caller is the first, without one its command line went to the running
 * instance. A server takes hand-overs after start() is given a handler; here the handler stores
 * them in an Inbox, which collects log messages too, so that a test can wait for either. Each
 * Inbox is declared before the election that uses it and so outlives the server that calls into
 * it.
 */
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/single_instance.h"
#include "support/log.h"
#include "testkit/temp_dir.h"

namespace fenk::platform {
namespace {

using namespace std::chrono_literals;

// Collects what a running first instance is handed, and the refusals it logs.
class Inbox {
public:
    Inbox()
    {
        // The sink captures this object, so the destructor has to take it out again. It keeps
        // every message logged meanwhile, which is why tests compare the exact number of lines.
        log::install_sink([this](log::Record const& record) {
            std::lock_guard lock(m_mutex);
            m_logs.emplace_back(record.message);
            m_changed.notify_all();
        });
    }
    ~Inbox() { log::install_sink(nullptr); }

    std::function<void(std::vector<std::string>)> handler()
    {
        return [this](std::vector<std::string> command_line) {
            std::lock_guard lock(m_mutex);
            m_received.push_back(std::move(command_line));
            m_changed.notify_all();
        };
    }
    // Waits until that many command lines have come, but no longer than five seconds, so a lost
    // hand-over fails the caller's check instead of hanging the test. After a timeout the answer
    // is shorter than asked for. With 0 it returns at once with whatever is there.
    std::vector<std::vector<std::string>> received(std::size_t at_least)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 5s, [&] { return m_received.size() >= at_least; });
        return m_received;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_received.clear();
    }
    std::vector<std::string> logs(std::size_t at_least)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 5s, [&] { return m_logs.size() >= at_least; });
        return m_logs;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::vector<std::string>> m_received;
    std::vector<std::string> m_logs;
};

// A client that writes raw bytes to the running instance's socket.
void send_raw(std::filesystem::path const& folder, std::string const& bytes)
{
    // The ASSERT macros return from the function they stand in, so this helper must return void,
    // and a failure in it does not end the calling test by itself.
    int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    auto const path = (folder / "instance.sock").string();
    // Strictly less, because the copy below takes the terminating zero along.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // Blocks until the server sends a byte or closes its end, so consecutive calls do not overlap.
    // The shutdown before it marks the end of the bytes, which lets the server notice a frame that
    // is too short while this side can still receive.
    char answer = 0;
    (void)::recv(fd, &answer, 1, 0);
    ::close(fd);
}

// Socket paths are limited to 108 bytes: raw clients use a short folder.
std::filesystem::path short_folder()
{
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the folder, so they remove it before and after use.
    return std::filesystem::path("/tmp") / ("fenk-si-" + std::to_string(::getpid()));
}

TEST(SingleInstance, the_second_start_hands_its_exact_command_line_to_the_first)
{
    testkit::TempDir dir;
    // From the separator after the temporary folder to the end of "/instance.sock" this makes 1 +
    // 77 + 13 + 14 = 105 bytes. sun_path holds 107 and a zero, so a temporary folder path of three
    // bytes or more already makes it too long.
    auto const folder
        = dir / "a-rather-long-folder-name-so-that-the-socket-path-would-not-fit-into-sun-path" / "com.fenk.app";
    Inbox inbox;
    auto first = claim_single_instance(folder, { "fenk" });
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_TRUE(first->server);
    first->server->start(inbox.handler());

    // Holds what a careless encoding would lose: a space, an empty argument, one that looks like
    // an option, and bytes that are not valid UTF-8.
    std::vector<std::string> const command_line { "/usr/bin/fenk", "/home/u/a b.txt", "", "--x", "\xFF\xFE-bytes" };
    auto second = claim_single_instance(folder, command_line);
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_FALSE(second->server);
    EXPECT_EQ(inbox.received(1), (std::vector<std::vector<std::string>> { command_line }));
}

// The kernel starts a program with up to 2 MiB of arguments under the default stack
// limit (6 MiB under a larger one); a file manager's "Send to Fenk" with thousands of
// chosen files comes close to that.
TEST(SingleInstance, a_command_line_as_long_as_a_program_can_be_started_with_is_handed_over_whole)
{
    testkit::TempDir dir;
    auto const folder = dir / "com.fenk.app";
    Inbox inbox;
    auto first = claim_single_instance(folder, { "fenk" });
    ASSERT_TRUE(first && first->server);
    first->server->start(inbox.handler());

    for (std::size_t const bytes : { std::size_t { 2 } << 20, std::size_t { 6 } << 20 }) {
        std::vector<std::string> command_line { "/usr/bin/fenk" };
        std::size_t total = 0;
        // Each argument takes 8 + 400 bytes and its zero, 409 in all. The loop stops at most 104
        // bytes below the target, which leaves room for the 14 bytes of the program name that
        // total leaves out. For 2 MiB that makes 5127 paths.
        while (total < bytes - 512) {
            // The padded index makes every path different, so a swapped or repeated piece shows up
            // in the comparison.
            command_line.push_back(fmt::format("/home/u/{:0>400}", command_line.size()));
            total += command_line.back().size() + 1;
        }
        auto second = claim_single_instance(folder, command_line);
        ASSERT_TRUE(second) << bytes << " bytes: " << second.error().message();
        auto const received = inbox.received(1);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received.front(), command_line);
        // Otherwise received(1) in the next round would answer at once with this round's command
        // line.
        inbox.clear();
    }
}

TEST(SingleInstance, after_the_first_ends_the_next_start_becomes_first)
{
    testkit::TempDir dir;
    auto const folder = dir / "com.fenk.app";
    {
        // The inner scope destroys the election and its server, an orderly end in contrast to the
        // kill in the next test.
        auto first = claim_single_instance(folder, { "fenk" });
        ASSERT_TRUE(first && first->server);
    }
    auto next = claim_single_instance(folder, { "fenk" });
    ASSERT_TRUE(next) << next.error().message();
    EXPECT_TRUE(next->server);
}

TEST(SingleInstance, after_the_first_was_killed_the_next_start_becomes_first_and_takes_hand_overs)
{
    testkit::TempDir dir;
    auto const folder = dir / "com.fenk.app";
    // The child reports through this pipe once it has claimed the folder and started its server.
    // Killing it before that could leave nothing behind to recover from.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t const first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        auto claimed = claim_single_instance(folder, { "fenk" });
        char const answer = claimed && claimed->server ? 'y' : 'n';
        if (claimed && claimed->server)
            claimed->server->start([](std::vector<std::string>) {});
        (void)::write(ready[1], &answer, 1);
        // The child must not return into the test framework, and it must still hold its claim when
        // the signal comes. SIGKILL then ends it without running any destructor.
        for (;;)
            ::pause();
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(answer, 'y');
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    // Makes sure the case is really set up: the next claim has to get past a socket file that
    // nobody listens on.
    ASSERT_TRUE(std::filesystem::exists(folder / "instance.sock")) << "the killed instance left its socket";

    Inbox inbox;
    auto next = claim_single_instance(folder, { "fenk" });
    ASSERT_TRUE(next) << next.error().message();
    ASSERT_TRUE(next->server);
    next->server->start(inbox.handler());
    auto second = claim_single_instance(folder, { "fenk", "/home/u/a.txt" });
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_FALSE(second->server);
    EXPECT_EQ(inbox.received(1), (std::vector<std::vector<std::string>> { { "fenk", "/home/u/a.txt" } }));
}

// A file manager starts the program once per chosen file, all at once.
TEST(SingleInstance, starts_at_once_all_hand_over_and_none_is_lost)
{
    testkit::TempDir dir;
    auto const folder = dir / "com.fenk.app";
    Inbox inbox;
    auto first = claim_single_instance(folder, { "fenk" });
    ASSERT_TRUE(first && first->server);
    constexpr int starts = 12;
    // Sized beforehand, so each thread writes only its own element and no lock is needed.
    std::vector<Result<Election>> elections(starts);
    {
        // The threads are joined at the end of this scope. The server has to start inside it,
        // since the claims wait for their hand-over to be taken.
        std::vector<std::jthread> launches;
        for (int i = 0; i < starts; ++i)
            launches.emplace_back([&, i] {
                elections[static_cast<std::size_t>(i)]
                    = claim_single_instance(folder, { "fenk", "/file-" + std::to_string(i) });
            });
        // Their connections wait for the server, as they do while the first still starts.
        std::this_thread::sleep_for(20ms);
        first->server->start(inbox.handler());
    }
    std::set<std::vector<std::string>> expected;
    for (int i = 0; i < starts; ++i) {
        auto const& election = elections[static_cast<std::size_t>(i)];
        ASSERT_TRUE(election) << election.error().message();
        EXPECT_FALSE(election->server);
        expected.insert({ "fenk", "/file-" + std::to_string(i) });
    }
    auto const received = inbox.received(starts);
    // Hand-overs arrive in any order, so they are compared as sets. The size check after it
    // catches a command line delivered twice, which a set would hide.
    EXPECT_EQ(std::set(received.begin(), received.end()), expected);
    EXPECT_EQ(received.size(), expected.size());
}

// A start while the first is ending (its copy still cleaning up) is not taken by it,
// whether it meets the ending instance before or after it stopped listening: the start
// waits, and runs as the first once the ending one has gone.
TEST(SingleInstance, a_start_while_the_first_ends_waits_and_then_becomes_first)
{
    // With false the server runs and has stopped taking hand-overs before the new start comes.
    // With true it was never started, so the new start connects and is still waiting when the end
    // begins.
    for (bool const connected_before_the_end : { false, true }) {
        SCOPED_TRACE(connected_before_the_end ? "waiting to be accepted" : "after the end began");
        testkit::TempDir dir;
        auto const folder = dir / "com.fenk.app";
        Inbox inbox;
        auto first = claim_single_instance(folder, { "fenk" });
        ASSERT_TRUE(first && first->server);
        if (!connected_before_the_end) {
            first->server->start(inbox.handler());
            first->server->stop_taking_hand_overs();
        }
        // Needs a thread of its own, because the claim does not return while the ending instance
        // is there.
        auto later = std::async(std::launch::async, [&] { return claim_single_instance(folder, { "fenk", "/a" }); });
        // Gives the start the time to meet the ending instance; the outcome is the same
        // either way.
        std::this_thread::sleep_for(100ms);
        if (connected_before_the_end)
            first->server->stop_taking_hand_overs();
        // Has to come before later.get(): the waiting start can only become first once this server
        // is gone, so the other order would block.
        first->server.reset();
        auto const election = later.get();
        ASSERT_TRUE(election) << election.error().message();
        EXPECT_TRUE(election->server) << "the start did not become the first instance";
        EXPECT_TRUE(inbox.received(0).empty());
    }
}

TEST(SingleInstance, malformed_and_oversized_hand_overs_are_refused_and_the_server_goes_on)
{
    auto const folder = short_folder();
    std::filesystem::remove_all(folder);
    Inbox inbox;
    auto first = claim_single_instance(folder, { "fenk" });
    ASSERT_TRUE(first && first->server);
    first->server->start(inbox.handler());

    // Builds a frame by hand: the length in four bytes, lowest first, then the payload. The length
    // is given separately so that it can lie; 10 becomes 0A 00 00 00 whatever follows.
    auto const frame = [](std::uint32_t length, std::string const& payload) {
        std::string bytes;
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((length >> (8 * i)) & 0xFF);
        return bytes + payload;
    };
    // One more than the cap is the smallest length to be refused. No payload follows, so the
    // refusal has to come from the length alone.
    send_raw(folder, frame(static_cast<std::uint32_t>(hand_over_size_cap + 1), ""));
    send_raw(folder, frame(3, "abc")); // the last argument does not end
    send_raw(folder, frame(10, "ab\0")); // shorter than it says
    send_raw(folder, "\x01"); // not even a length
    auto const logs = inbox.logs(4);
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_NE(logs[0].find("over the limit"), std::string::npos) << logs[0];
    for (auto const& line : logs)
        EXPECT_TRUE(line.starts_with("refused a second launch's hand-over: ")) << line;

    // An ordinary start still gets through after four refusals, and its command line is the only
    // one the handler has seen.
    auto second = claim_single_instance(folder, { "fenk", "/x" });
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_EQ(inbox.received(1), (std::vector<std::vector<std::string>> { { "fenk", "/x" } }));
    first->server.reset();
    std::filesystem::remove_all(folder);
}

TEST(SingleInstance, a_hand_over_from_another_user_is_refused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    auto const folder = short_folder();
    std::filesystem::remove_all(folder);
    Inbox inbox;
    auto first = claim_single_instance(folder, { "fenk" });
    ASSERT_TRUE(first && first->server);
    first->server->start(inbox.handler());
    // Opened up only so that the other user reaches the socket at all: the check
    // under test is the server's look at its peer.
    ::chmod(folder.c_str(), 0711);
    ::chmod((folder / "instance.sock").c_str(), 0777);

    pid_t const child = ::fork();
    if (child == 0) {
        // The group goes first, since after giving up root's user id the process could no longer
        // change it. The child leaves through _exit, so its copies of the parent's server and
        // Inbox are not destroyed there.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        send_raw(folder, encode_hand_over({ "fenk", "/intruder" }));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    auto const logs = inbox.logs(1);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("from user 65534 was refused"), std::string::npos) << logs[0];
    // No waiting is needed: the refusal was already logged, so this connection has been decided.
    EXPECT_TRUE(inbox.received(0).empty());
    first->server.reset();
    std::filesystem::remove_all(folder);
}

// `su` without a login keeps the first user's XDG_RUNTIME_DIR. A start under the other
// user must leave that folder alone: a private folder it made there would belong to
// the wrong user, and the folder's owner could never start the program again.
TEST(SingleInstance, a_start_under_another_user_leaves_the_runtime_folder_it_inherited_alone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start as another user";
    testkit::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    auto const runtime = dir / "run-65534";
    std::filesystem::create_directory(runtime);
    ASSERT_EQ(::chown(runtime.c_str(), 65534, 65534), 0);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);

    // Root claims while the environment names the other user's folder, and root_start keeps that
    // claim until the test ends. The child below must still become first, so the two may not meet
    // in one folder.
    auto root_start = claim_single_instance(single_instance_folder("com.fenk.app"), { "fenk" });
    ASSERT_TRUE(root_start) << root_start.error().message();
    EXPECT_TRUE(root_start->server);

    pid_t const child = ::fork();
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        auto own_start = claim_single_instance(single_instance_folder("com.fenk.app"), { "fenk" });
        // Printed here because the parent only learns the exit status.
        if (!own_start)
            std::fprintf(stderr, "%s\n", own_start.error().message().c_str());
        ::_exit(own_start && own_start->server ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the runtime folder's owner could not start";
}

TEST(SingleInstance, hand_over_payloads)
{
    // Each argument ends with a zero byte, so two in a row mean an empty argument. The length 5 is
    // spelled out because the text would otherwise end at its first zero.
    EXPECT_EQ(*decode_hand_over_payload(std::string_view("a\0\0b\0", 5)), (std::vector<std::string> { "a", "", "b" }));
    EXPECT_FALSE(decode_hand_over_payload(""));
    EXPECT_FALSE(decode_hand_over_payload("a"));
    // The length counts the payload with its closing zero but not itself: 3 for "ab", in a frame
    // of 4 + 3 = 7 bytes.
    EXPECT_EQ(encode_hand_over({ "ab" }), std::string("\x03\0\0\0ab\0", 7));
}

} // namespace
} // namespace fenk::platform
