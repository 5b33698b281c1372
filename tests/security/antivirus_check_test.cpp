// Real checks against a ClamAV daemon of the test's own: what it reports, what the
// walk leaves out, and what happens when the daemon is missing, refuses or stops.

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "security/antivirus_check.h"
#include "testkit/clam_daemon.h"
#include "testkit/temp_dir.h"

namespace fenk::security {
namespace {

namespace fs = std::filesystem;

// A file of `size` bytes that are not all alike, so the daemon really reads them.
void write_sized(fs::path const& path, std::uint64_t size)
{
    // An output stream doesn't create missing folders: without this step the open would fail
    // quietly and nothing would be written. Calling it for a folder that already exists does no
    // harm.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // One 64 KiB piece is filled once and written again and again, so a 64 MiB file never has to
    // be held in memory.
    std::string piece(1 << 16, '\0');
    for (std::size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<char>('a' + i % 23);
    // The last write is cut to what is left: (1 << 20) + 100 bytes become sixteen full pieces and
    // one of 100 bytes. A size of 0 writes nothing but still leaves an empty file.
    for (std::uint64_t left = size; left > 0;) {
        auto const n = std::min<std::uint64_t>(left, piece.size());
        out.write(piece.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

// GoogleTest builds a new fixture for each test, so every test has its own folder and its own
// daemon, and no files or settings carry over. What does carry over is the remembered self-test,
// which SetUp clears.
class AntivirusCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A passed self-test is remembered across calls and across daemons in this process. Left
        // in place, a pass from an earlier test would let a daemon that detects nothing be
        // believed in a later one.
        forget_antivirus_self_test();
        std::string reason;
        daemon = testkit::ClamDaemon::start(reason);
        // A skip in SetUp keeps the test body from running, so the bodies may dereference `daemon`
        // without a check of their own.
        if (!daemon)
            GTEST_SKIP() << reason;
    }

    // Asks the fixture's own daemon. Tests that need another daemon or special settings call
    // run_antivirus_check with that daemon's config instead.
    AntivirusCheckResult check(std::vector<std::string> const& paths)
    {
        return run_antivirus_check(daemon->config(), paths);
    }

    std::string text(fs::path const& path) { return path.string(); }

    // Declared before `daemon` so that it is destroyed after it: the daemon is gone before the
    // folder is removed.
    testkit::TempDir dir;
    std::unique_ptr<testkit::ClamDaemon> daemon;
};

TEST_F(AntivirusCheck, clean_files_are_clear_and_the_test_file_is_a_threat)
{
    testkit::write_file(dir / "a.txt", "hello");
    testkit::write_file(dir / "b.txt", "world");
    auto const clean = check({ text(dir / "a.txt"), text(dir / "b.txt") });
    EXPECT_EQ(clean.status, CheckConclusion::Clear);
    EXPECT_EQ(clean.checked, 2u);
    // With no provider named, the sentence falls back to "Your antivirus".
    EXPECT_FALSE(clean.provider) << "no on-access scanner runs here";
    EXPECT_EQ(clean.reason, "Your antivirus reported no threat in 2 files.");

    // The test file's bytes inside a bigger file, past the first piece that is read.
    fs::create_directories(dir / "in");
    write_sized(dir / "in" / "big.bin", (1 << 20) + 100);
    {
        // The inner block closes the stream, so the appended bytes are in the file before the
        // check reads it. Append mode keeps the filler, which puts the test file at offset
        // 1,048,676.
        std::ofstream(dir / "in" / "big.bin", std::ios::app | std::ios::binary) << eicar_test_file();
    }
    testkit::write_file(dir / "in" / "eicar.com", eicar_test_file());
    auto const found = check({ text(dir / "in"), text(dir / "a.txt") });
    EXPECT_EQ(found.status, CheckConclusion::ThreatFound);
    // Two files from the folder plus a.txt. Files with a threat count as checked too, and one
    // threat decides the status even though a.txt is fine.
    EXPECT_EQ(found.checked, 3u);
    EXPECT_EQ(found.detected, (std::vector { text(dir / "in" / "big.bin"), text(dir / "in" / "eicar.com") }));
    EXPECT_EQ(found.reason, "Your antivirus reported a threat in big.bin, eicar.com.");
}

TEST_F(AntivirusCheck, the_walk_goes_depth_first_in_byte_order_past_links_pipes_and_empty_files)
{
    auto const root = dir / "root";
    // The names tell the possible orders apart: "B" sorts before "a" only by bytes, and x.com
    // comes before d.com only if folder "c" is walked to its end first.
    testkit::write_file(root / "B" / "inner.com", eicar_test_file());
    testkit::write_file(root / "a.com", eicar_test_file());
    testkit::write_file(root / "c" / "deep" / "x.com", eicar_test_file());
    testkit::write_file(root / "d.com", eicar_test_file());
    testkit::write_file(root / "empty", "");
    // Both links lead to files that hold a threat. If the walk followed them, `detected` would
    // grow beyond the four real paths.
    fs::create_symlink(root / "a.com", root / "link-to-file.com");
    fs::create_directory_symlink(root / "c", root / "link-to-folder");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

    // The pipe has no writer: opening it to read would wait for ever.
    auto const result = check({ text(root), text(dir / "missing") });
    EXPECT_EQ(result.detected,
        (std::vector { text(root / "B" / "inner.com"), text(root / "a.com"), text(root / "c" / "deep" / "x.com"),
            text(root / "d.com") }));
    // The empty file is counted apart and not as checked, and the links appear in no count at all.
    EXPECT_EQ(result.checked, 4u);
    EXPECT_EQ(result.empty, 1u);
    EXPECT_EQ(result.unreadable, 2u) << "the pipe and the missing path";
    // Only the first three names are spelled out, as last path components, and the fourth becomes
    // "1 more".
    EXPECT_EQ(result.reason,
        "Your antivirus reported a threat in inner.com, a.com, x.com and 1 more. Not checked: "
        "2 items Fenk couldn't read. 1 empty file had no content to check.");

    // Links are left out even when they are selected directly, not just when the walk meets them.
    // They don't count as unreadable either, so the sentence is the one for an empty selection.
    auto const links = check({ text(root / "link-to-file.com"), text(root / "link-to-folder") });
    EXPECT_EQ(links.status, CheckConclusion::NothingChecked);
    EXPECT_EQ(links.reason, "There are no files in this selection to check.");
}

TEST_F(AntivirusCheck, files_over_64_mib_are_not_read_and_one_of_exactly_64_mib_is)
{
    // The limit is inclusive: 67,108,864 bytes are still read, one byte more is not. The larger
    // file is selected first, which shows that skipping it doesn't end the walk.
    write_sized(dir / "exact", 64ull << 20);
    write_sized(dir / "over", (64ull << 20) + 1);
    testkit::write_file(dir / "empty", "");
    auto const result = check({ text(dir / "over"), text(dir / "exact"), text(dir / "empty") });
    EXPECT_EQ(result.too_large, 1u);
    EXPECT_EQ(result.checked, 1u);
    EXPECT_EQ(result.status, CheckConclusion::Partial);
    EXPECT_EQ(result.reason,
        "Your antivirus reported no threat in 1 checked file. Not checked: 1 file over 64 MB. "
        "1 empty file had no content to check.");
}

TEST_F(AntivirusCheck, the_walk_stops_after_a_thousand_files)
{
    // One file more than the limit, so a single file left over is enough to set stopped_early.
    // None of them is empty, because an empty file wouldn't count as checked.
    for (int i = 0; i < 1001; ++i)
        testkit::write_file(dir / "many" / fmt::format("{:04}", i), fmt::format("file {}", i));
    auto const result = check({ text(dir / "many") });
    EXPECT_EQ(result.checked, 1000u);
    EXPECT_TRUE(result.stopped_early);
    EXPECT_EQ(result.reason,
        "Your antivirus reported no threat in 1,000 checked files. Not checked: the rest after 1,000 files or 2 GB.");
}

// Each limit is set the way a user's clamd.conf may set it. clamd keeps the first line
// of an option and reads a value in quotes; the test file sits past the limit, where a
// daemon that stopped reading would answer OK.
TEST_F(AntivirusCheck, a_file_past_the_daemons_own_limit_is_never_reported_clean)
{
    // `name` serves as the trace text and as the file's name, `settings` is added to the daemon's
    // configuration, and `size` is the whole length including the test file at the end.
    struct Case {
        char const* name;
        char const* settings;
        std::uint64_t size;
    };
    // 5000 bytes lie between 2K (2048) and 10K (10240). Code that went by the second MaxFileSize
    // line would take the file to be within the limit and believe the daemon's OK.
    Case const cases[] = {
        { "reported with AlertExceedsMax", "MaxFileSize 1M\nAlertExceedsMax yes\n", 2ull << 20 },
        { "the first of two lines", "MaxFileSize 2K\nMaxFileSize 10K\n", 5000 },
        { "a value in quotes", "MaxFileSize \"2K\"\n", 5000 },
    };
    testkit::write_file(dir / "small", "fine");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        auto const limited
            = testkit::ClamDaemon::start(testkit::ClamDaemon::Options { .extra_settings = c.settings }, reason);
        ASSERT_TRUE(limited) << reason;
        auto const large = dir / c.name;
        // The filler is shorter by the length of the test file, so the total is exactly c.size and
        // the threat forms the last bytes.
        write_sized(large, c.size - eicar_test_file().size());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the check starts.
        std::ofstream(large, std::ios::app | std::ios::binary) << eicar_test_file();
        auto const result = run_antivirus_check(limited->config(), { text(large), text(dir / "small") });
        // Only "small" counts as checked. The large file is neither clean nor detected but a
        // failed scan, and that makes the result Partial instead of Clear.
        EXPECT_EQ(result.checked, 1u);
        EXPECT_EQ(result.scan_failed, 1u);
        EXPECT_EQ(result.status, CheckConclusion::Partial);
        EXPECT_EQ(result.reason,
            "Your antivirus reported no threat in 1 checked file. Not checked: 1 file your antivirus couldn't check.");
    }
}

TEST_F(AntivirusCheck, no_daemon_or_a_refusing_socket_is_unanswered)
{
    // The fixture's daemon is running but isn't the one asked: the config alone decides where the
    // check connects, and this one points to a file that doesn't exist.
    auto const absent
        = run_antivirus_check(platform::AntivirusConfig { dir / "no-such-clamd.conf" }, { text(dir.path()) });
    EXPECT_EQ(absent.status, CheckConclusion::Unanswered);
    EXPECT_EQ(absent.reason, antivirus_unavailable_reason);

    auto const refusing = run_antivirus_check(
        platform::AntivirusConfig { testkit::refusing_antivirus_settings(dir.path()) }, { text(dir.path()) });
    // Unanswered is kept apart from NothingChecked: here the antivirus couldn't be asked at all,
    // whereas NothingChecked describes a selection of which no file got a result.
    EXPECT_EQ(refusing.status, CheckConclusion::Unanswered);
    EXPECT_EQ(refusing.reason, antivirus_unavailable_reason);
    EXPECT_EQ(refusing.checked, 0u);
}

TEST_F(AntivirusCheck, the_self_test_is_repeated_until_it_passes_once)
{
    std::string reason;
    // This daemon runs and answers but doesn't recognise the test file, so its OK for a harmless
    // file proves nothing.
    auto const blind = testkit::ClamDaemon::start(testkit::ClamDaemon::Options { .detects_eicar = false }, reason);
    ASSERT_TRUE(blind) << reason;
    testkit::write_file(dir / "a", "a");

    auto const failed = run_antivirus_check(blind->config(), { text(dir / "a") });
    EXPECT_EQ(failed.status, CheckConclusion::Unanswered);
    EXPECT_EQ(failed.reason, self_test_failed_reason);
    EXPECT_EQ(run_antivirus_check(blind->config(), { text(dir / "a") }).status, CheckConclusion::Unanswered)
        << "a failed self-test is tried again";

    // The order matters from here on. The fixture's daemon passes the self-test, and that pass
    // then holds for the blind daemon too, which is why the same call that was Unanswered above is
    // Clear below.
    EXPECT_EQ(check({ text(dir / "a") }).status, CheckConclusion::Clear);
    EXPECT_EQ(run_antivirus_check(blind->config(), { text(dir / "a") }).status, CheckConclusion::Clear)
        << "a passed self-test is not repeated";
}

// How many clean scans the daemon has logged so far.
int clean_scans_logged(fs::path const& log)
{
    // The log is opened afresh on each call to see the lines added since. If it can't be opened,
    // the count is 0.
    std::ifstream in(log);
    int count = 0;
    // A line the daemon has only half written doesn't end in ": OK" yet, so it is counted on a
    // later call.
    for (std::string line; std::getline(in, line);)
        count += line.ends_with(": OK") ? 1 : 0;
    return count;
}

TEST_F(AntivirusCheck, a_daemon_that_stops_mid_walk_leaves_the_rest_unchecked)
{
    std::string reason;
    // clamd logs clean files only with LogClean on. Without it the loop below would find nothing
    // to count and run until its deadline.
    auto const logging
        = testkit::ClamDaemon::start(testkit::ClamDaemon::Options { .extra_settings = "LogClean yes\n" }, reason);
    ASSERT_TRUE(logging) << reason;
    // 400 files of 256 KiB make 100 MiB, well under the walk's limits of 1,000 files and 2 GB, so
    // only the kill can cut the scanning short.
    for (int i = 0; i < 400; ++i)
        write_sized(dir / "set" / fmt::format("{:03}", i), 256 << 10);

    // The check blocks until its walk ends, so it runs on a thread of its own while this one
    // watches the log. The lambda captures by reference, which is fine because walk.get() returns
    // before the locals go away.
    auto walk
        = std::async(std::launch::async, [&] { return run_antivirus_check(logging->config(), { text(dir / "set") }); });
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The deadline keeps a daemon that logs nothing from hanging the test: after 30 seconds the
    // expectations below decide.
    while (clean_scans_logged(logging->log_file()) < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    logging->kill();
    auto const result = walk.get();
    EXPECT_GE(result.checked, 3u);
    EXPECT_GT(result.scan_failed, 0u);
    // How many files are scanned before the kill depends on timing, so only the sum is fixed: each
    // file lands in exactly one of the two counts. The sentence is searched for a fragment for the
    // same reason.
    EXPECT_EQ(result.checked + result.scan_failed, 400u);
    EXPECT_EQ(result.status, CheckConclusion::Partial);
    EXPECT_NE(result.reason.find("files your antivirus couldn't check"), std::string::npos) << result.reason;
}

// A daemon that hangs in the middle of a check costs the check one wait, not one per
// file: a thousand files would otherwise keep the page waiting for days.
TEST_F(AntivirusCheck, a_daemon_that_stops_answering_is_waited_for_once)
{
    testkit::write_file(dir / "a", "a");
    // The self-test must pass on the real daemon first. The stalled one could not pass it, and the
    // check would end as Unanswered before it reached a file.
    ASSERT_EQ(check({ text(dir / "a") }).status, CheckConclusion::Clear) << "the self-test passed";
    for (int i = 0; i < 4; ++i)
        testkit::write_file(dir / "set" / fmt::format("{}", i), fmt::format("file {}", i));
    testkit::StalledAntivirus const stalled(dir.path());
    auto config = stalled.config();
    // Shortens the wait for an answer so that the test ends soon.
    config.scan_patience = std::chrono::seconds(2);

    auto const result = run_antivirus_check(config, { text(dir / "set") });
    EXPECT_EQ(result.checked, 0u);
    // The first file uses up the wait, and the other three are counted as failed without being
    // sent: 1 + 3 = 4, with a single scan asked.
    EXPECT_EQ(result.scan_failed, 4u);
    EXPECT_EQ(result.status, CheckConclusion::NothingChecked);
    EXPECT_EQ(result.reason, "No file was checked. Not checked: 4 files your antivirus couldn't check.");
    EXPECT_EQ(stalled.scans_asked(), 1) << "the daemon was asked again after it stopped answering";
}

} // namespace
} // namespace fenk::security
