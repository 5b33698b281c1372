// Reading the ClamAV daemon's settings and answers: the forms that must never pass
// for a clean file, and the limits that decide what Fenk sends.

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/antivirus.h"
#include "platform/linux/clamd_protocol.h"
#include "platform/linux/clamd_settings.h"
#include "testkit/clam_daemon.h"
#include "testkit/temp_dir.h"

namespace fenk::platform {
namespace {

// Clean needs the whole answer to match, so `OK but more` does not count. Threat needs a name
// before FOUND that is not one of the limit reports. Whatever fits neither, the empty reply
// included, falls to NotScanned, so an unknown answer cannot be mistaken for a clean file.
TEST(ClamdProtocol, only_ok_is_clean_and_only_a_real_signature_is_a_threat)
{
    struct Case {
        char const* reply;
        ScanVerdict verdict;
    };
    Case const cases[] = {
        { "stream: OK", ScanVerdict::Clean },
        { "stream: Fenk.Test.Eicar.UNOFFICIAL FOUND", ScanVerdict::Threat },
        { "stream: Win.Test.EICAR_HDB-1 FOUND", ScanVerdict::Threat },
        // The daemon's own limits, reported with AlertExceedsMax: the file was not checked.
        { "stream: Heuristics.Limits.Exceeded.MaxFileSize FOUND", ScanVerdict::NotScanned },
        { "stream: Heuristics.Limits.Exceeded.MaxScanTime FOUND", ScanVerdict::NotScanned },
        { "INSTREAM size limit exceeded. ERROR", ScanVerdict::NotScanned },
        { "stream: Can't allocate memory ERROR", ScanVerdict::NotScanned },
        { "stream:  FOUND", ScanVerdict::NotScanned },
        { "stream: OK but more", ScanVerdict::NotScanned },
        { "UNKNOWN COMMAND", ScanVerdict::NotScanned },
        { "", ScanVerdict::NotScanned },
    };
    for (auto const& c : cases)
        EXPECT_EQ(clamd_scan_verdict(c.reply), c.verdict) << c.reply;
}

TEST(ClamdProtocol, the_reply_ends_at_its_nul_or_line_feed)
{
    // The length is given because the literal holds a NUL that would otherwise end the view early:
    // 10 characters of reply, the NUL and 4 of junk make 15.
    EXPECT_EQ(clamd_reply_line(std::string_view("stream: OK\0junk", 15)), "stream: OK");
    EXPECT_EQ(clamd_reply_line("PONG\n"), "PONG");
    // A reply without a terminator is returned whole.
    EXPECT_EQ(clamd_reply_line("PONG"), "PONG");
}

TEST(ClamdProtocol, the_version_names_the_product_and_says_whether_its_database_is_recent)
{
    // A fixed clock keeps the age checks independent of the day the test runs. tm_year counts from
    // 1900 and tm_mon from 0, so this is 16 December 2026 at midnight, and timegm reads it as UTC
    // whatever the machine's time zone.
    std::tm when {};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 16;
    auto const now = std::chrono::system_clock::from_time_t(::timegm(&when));

    auto const bare = clamd_version_facts("ClamAV 1.4.6", now);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, "ClamAV 1.4.6");
    EXPECT_FALSE(bare->up_to_date) << "no database date: not known to be current";

    // The fields are split at slashes: product, database number, database date. This date is about
    // a day and a half before `now`.
    auto const fresh = clamd_version_facts("ClamAV 1.4.6/27850/Mon Dec 14 09:12:00 2026", now);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->name, "ClamAV 1.4.6");
    EXPECT_TRUE(fresh->up_to_date);

    // More than 17 days before `now`, so the accepted age has to end somewhere between this case
    // and the one above.
    auto const stale = clamd_version_facts("ClamAV 1.4.6/27800/Sat Nov 28 09:12:00 2026", now);
    ASSERT_TRUE(stale);
    EXPECT_FALSE(stale->up_to_date);

    // Both a reply of another kind and a product name with no version after it give no facts at
    // all, rather than facts with an empty name.
    EXPECT_FALSE(clamd_version_facts("PONG", now));
    EXPECT_FALSE(clamd_version_facts("ClamAV ", now));
}

TEST(ClamdSettings, the_socket_and_the_smallest_limit_are_read_as_clamd_reads_them)
{
    // A comment alone leaves the built-in limits in force, and the smallest of them is 100 MiB.
    auto const defaults = parse_clamd_settings("# nothing set\n");
    EXPECT_FALSE(defaults.local_socket);
    EXPECT_EQ(defaults.largest_content(), 100ull << 20);

    // The lines mix the forms a settings file may hold: a commented option, leading spaces, a
    // carriage return before the line feed, and a tab as separator. MaxFileSize comes twice with
    // the smaller value last, so taking the last or the smallest line would give 30M instead of
    // 40000K.
    auto const set = parse_clamd_settings("#LocalSocket /commented/out\n"
                                          "LocalSocket /run/clamav/clamd.ctl\n"
                                          "  StreamMaxLength 25M\r\n"
                                          "MaxFileSize\t40000K\n"
                                          "MaxScanSize 1G\n"
                                          "MaxFileSize 30M\n");
    ASSERT_TRUE(set.local_socket);
    EXPECT_EQ(*set.local_socket, "/run/clamav/clamd.ctl");
    EXPECT_EQ(set.max_file_size, 40000ull << 10) << "clamd keeps the first line of an option";
    // The smallest of 25M, 40000K (about 39M) and 1G decides, because content has to pass all
    // three limits.
    EXPECT_EQ(set.largest_content(), 25ull << 20);

    // Zero means no limit. Taken as a plain number it would win as the smallest and forbid all
    // content.
    auto const unlimited = parse_clamd_settings("StreamMaxLength 0\nMaxFileSize 0\nMaxScanSize 0\n");
    EXPECT_EQ(unlimited.largest_content(), UINT64_MAX);

    // A number without a suffix counts bytes, so 12 is the smallest limit here, far below the 100
    // MiB that MaxFileSize keeps.
    auto const odd = parse_clamd_settings("LocalSocket relative.sock\nMaxFileSize lots\nStreamMaxLength 12\n");
    EXPECT_FALSE(odd.local_socket) << "clamd wants an absolute socket path";
    EXPECT_EQ(odd.max_file_size, 100ull << 20) << "a value clamd refuses leaves the default";
    EXPECT_EQ(odd.largest_content(), 12u);
}

// The quotes let a socket path hold a space. Where a case sets one size, the other limits stay at
// their defaults, so `largest` shows the parsed value directly: `"2K"` gives 2 * 1024 = 2048. A
// quote inside the value is kept, since only the last one ends it.
TEST(ClamdSettings, a_value_in_quotes_is_read_without_them)
{
    struct Case {
        char const* text;
        std::optional<std::filesystem::path> socket;
        std::uint64_t largest;
    };
    Case const cases[] = {
        { "LocalSocket \"/run/clamav/clamd socket\"\n", "/run/clamav/clamd socket", 100ull << 20 },
        { "MaxFileSize \"2K\"\n", std::nullopt, 2048 },
        // clamd ends the value at its last quote and drops what follows.
        { "StreamMaxLength \"3K\"x\n", std::nullopt, 3072 },
        { "LocalSocket \"/run/a\"b\"\n", "/run/a\"b", 100ull << 20 },
    };
    for (auto const& c : cases) {
        auto const settings = parse_clamd_settings(c.text);
        EXPECT_EQ(settings.local_socket, c.socket) << c.text;
        EXPECT_EQ(settings.largest_content(), c.largest) << c.text;
    }
}

// Sets or clears the test hook's variable for one test.
class ScopedTestHook {
public:
    // A null value removes the variable, while an empty string sets it to empty; the cases below
    // need both states. The environment belongs to the whole process, so no other thread should
    // read or change it meanwhile.
    explicit ScopedTestHook(char const* value)
    {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the pointer that getenv returned.
        if (char const* old = std::getenv(test_clamd_settings_variable))
            m_old = old;
        value ? setenv(test_clamd_settings_variable, value, 1) : unsetenv(test_clamd_settings_variable);
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    ~ScopedTestHook()
    {
        m_old ? setenv(test_clamd_settings_variable, m_old->c_str(), 1) : unsetenv(test_clamd_settings_variable);
    }
    // A copy would restore the variable a second time, possibly after another hook had set it.
    ScopedTestHook(ScopedTestHook const&) = delete;
    ScopedTestHook& operator=(ScopedTestHook const&) = delete;

private:
    // Empty when the variable was not set before, which is different from having been set to an
    // empty string.
    std::optional<std::string> m_old;
};

TEST(ClamdSettings, the_test_hook_names_another_file_only_with_an_absolute_path)
{
    struct Case {
        char const* value;
        std::filesystem::path file;
    };
    // Unset, empty and relative values all fall back to the system file; only the absolute path is
    // taken.
    Case const cases[] = {
        { nullptr, system_clamd_settings },
        { "", system_clamd_settings },
        { "clamd.conf", system_clamd_settings },
        { "./tests/clamd.conf", system_clamd_settings },
        { "/tmp/fenk-e2e-1/clamd/clamd.conf", "/tmp/fenk-e2e-1/clamd/clamd.conf" },
    };
    for (auto const& c : cases) {
        // Lives for one pass of the loop, so the next case starts from the original environment.
        ScopedTestHook const hook(c.value);
        EXPECT_EQ(default_clamd_settings_file(), c.file) << (c.value ? c.value : "(unset)");
    }
}

TEST(ClamdSettings, the_daemon_the_test_hook_names_is_used_and_a_missing_file_means_none)
{
    std::string reason;
    auto const daemon = testkit::ClamDaemon::start(reason);
    // Without a daemon to start, the test is skipped with the reason that start() filled in, not
    // failed.
    if (!daemon)
        GTEST_SKIP() << reason;
    {
        // The inner block ends this hook before the second one is made, so the two never overlap
        // and the second saves the original value.
        ScopedTestHook const hook(daemon->settings_file().c_str());
        auto const products = installed_antivirus_products(AntivirusConfig {});
        ASSERT_TRUE(products) << products.error().message();
        ASSERT_EQ(products->size(), 1u);
        EXPECT_TRUE(products->front().name.starts_with("ClamAV ")) << products->front().name;
        EXPECT_TRUE(open_antivirus(AntivirusConfig {}));
    }
    testkit::TempDir dir;
    ScopedTestHook const hook((dir / "no-clamd.conf").c_str());
    // Listing and opening answer a missing settings file differently: the list succeeds and is
    // empty, while opening fails with Unavailable.
    auto const products = installed_antivirus_products(AntivirusConfig {});
    ASSERT_TRUE(products) << products.error().message();
    EXPECT_TRUE(products->empty());
    auto const opened = open_antivirus(AntivirusConfig {});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), ErrorKind::Unavailable);
    // A file given by the caller wins over the hook.
    EXPECT_EQ(installed_antivirus_products(daemon->config())->size(), 1u);
}

} // namespace
} // namespace fenk::platform
