// The security checks' commands through the real command layer: a check of a
// selection and of a finished copy's files against a ClamAV daemon of the test's
// own, the status it gives, and the VirusTotal session of a real copy.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "security/antivirus_check.h"
#include "testkit/clam_daemon.h"
#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

namespace fs = std::filesystem;
using testkit::HostJson;
using testkit::HostProcess;
using testkit::write_file;

HostJson copy_args(fs::path const& source, fs::path const& destination)
{
    return { { "sources", HostJson::array({ source.native() }) }, { "destination", destination.native() },
        { "symlinkMode", false }, { "privacyGuard", false } };
}

HostProcess host_with(testkit::TempDir const& dir, fs::path const& settings)
{
    return HostProcess({ .data_dir = dir / "data", .host_flags = { "--antivirus-settings", settings.native() } });
}

TEST(SecurityCommands, a_selection_is_checked_and_the_status_names_the_daemon)
{
    std::string reason;
    auto const daemon = testkit::ClamDaemon::start(reason);
    if (!daemon)
        GTEST_SKIP() << reason;
    testkit::TempDir dir;
    write_file(dir / "sel" / "clean.txt", "hello");
    write_file(dir / "sel" / "test.com", security::eicar_test_file());
    HostProcess host({ .data_dir = dir / "data", .host_flags = { "--antivirus-settings", daemon->settings_file() } });

    auto const empty = host.call("check_selection_with_antivirus", { { "paths", HostJson::array() } });
    EXPECT_EQ(empty.at("err"), "Select files to check first.");

    auto const checked
        = host.call("check_selection_with_antivirus", { { "paths", HostJson::array({ (dir / "sel").native() }) } });
    ASSERT_TRUE(checked.contains("ok")) << checked.dump();
    EXPECT_EQ(checked.at("ok").at("status"), "threatFound");
    EXPECT_EQ(checked.at("ok").at("detected"), HostJson::array({ (dir / "sel" / "test.com").native() }));
    EXPECT_EQ(checked.at("ok").at("checked"), 2);

    auto const status = host.call("get_antivirus_status");
    ASSERT_TRUE(status.contains("ok")) << status.dump();
    EXPECT_EQ(status.at("ok").at("state"), "off");
    auto const product = status.at("ok").at("products").at(0);
    EXPECT_TRUE(product.at("name").get<std::string>().starts_with("ClamAV ")) << product.dump();
    EXPECT_EQ(product.at("realTime"), "off");
    EXPECT_EQ(status.at("ok").at("label"),
        product.at("name").get<std::string>() + " is installed, but its real-time protection is off");

    EXPECT_EQ(host.call("antivirus_probe_available").at("ok"), false);
    EXPECT_EQ(host.call("antivirus_probe", { { "path", nullptr } }).at("err"),
        "The antivirus experiment is only in QA builds.");
    EXPECT_EQ(
        host.call("antivirus_probe", { { "path", "/x" } }).at("err"), "The antivirus experiment is only in QA builds.");
    EXPECT_EQ(host.finish(), 0);
}

// A NUL byte would cut a path short at the system call and name another file: such a
// path names no file, and the file its first part names is neither read nor reported.
TEST(SecurityCommands, a_selected_path_holding_a_nul_byte_names_no_file)
{
    std::string reason;
    auto const daemon = testkit::ClamDaemon::start(reason);
    if (!daemon)
        GTEST_SKIP() << reason;
    testkit::TempDir dir;
    write_file(dir / "test.com", security::eicar_test_file());
    write_file(dir / "clean.txt", "hello");
    HostProcess host({ .data_dir = dir / "data", .host_flags = { "--antivirus-settings", daemon->settings_file() } });
    for (auto const& name : { "test.com", "clean.txt" }) {
        std::string const path = (dir / name).native() + std::string(1, '\0') + ".txt";
        SCOPED_TRACE(name);
        auto const checked = host.call("check_selection_with_antivirus", { { "paths", HostJson::array({ path }) } });
        ASSERT_TRUE(checked.contains("ok")) << checked.dump();
        EXPECT_EQ(checked.at("ok").at("detected"), HostJson::array());
        EXPECT_EQ(checked.at("ok").at("checked"), 0);
        EXPECT_EQ(checked.at("ok").at("unreadable"), 1);
    }
    EXPECT_EQ(host.finish(), 0);
}

TEST(SecurityCommands, without_a_daemon_the_status_is_none_and_a_check_unanswered)
{
    testkit::TempDir dir;
    write_file(dir / "a.txt", "a");
    auto host = host_with(dir, dir / "no-clamd.conf");
    auto const status = host.call("get_antivirus_status");
    EXPECT_EQ(status.at("ok").at("state"), "none") << status.dump();
    EXPECT_EQ(status.at("ok").at("label"), "No antivirus is running on this system");
    auto const checked
        = host.call("check_selection_with_antivirus", { { "paths", HostJson::array({ (dir / "a.txt").native() }) } });
    EXPECT_EQ(checked.at("ok").at("status"), "unanswered");
    EXPECT_EQ(checked.at("ok").at("reason"), security::antivirus_unavailable_reason);
    EXPECT_EQ(host.finish(), 0);
}

TEST(SecurityCommands, a_copys_files_can_be_listed_looked_up_and_checked_until_the_session_ends)
{
    std::string reason;
    auto const daemon = testkit::ClamDaemon::start(reason);
    if (!daemon)
        GTEST_SKIP() << reason;
    testkit::TempDir dir;
    write_file(dir / "src" / "b.txt", "abc");
    write_file(dir / "src" / "a.txt", "hello");
    HostProcess host({ .data_dir = dir / "data", .host_flags = { "--antivirus-settings", daemon->settings_file() } });
    EXPECT_EQ(host.call("get_vt_scan_entries").at("ok"), HostJson::array());
    EXPECT_EQ(host.call("hold_vt_authorization", { { "held", true } }).at("ok"), nullptr);

    ASSERT_EQ(host.call("copy_files", copy_args(dir / "src", dir / "dst")).at("ok"), nullptr);
    auto const entries = host.call("get_vt_scan_entries").at("ok");
    ASSERT_EQ(entries.size(), 2u) << entries.dump();
    EXPECT_EQ(entries[0].at("name"), "a.txt");
    EXPECT_EQ(entries[0].at("size"), 5);
    EXPECT_EQ(entries[1].at("name"), "b.txt");
    auto const transfer = entries[0].at("transferId").get<std::string>();
    ASSERT_TRUE(transfer.starts_with("vt-transfer-"));

    auto const opened
        = host.call("open_vt_website", { { "fileId", entries[1].at("fileId") }, { "transferId", transfer } });
    EXPECT_EQ(opened.at("ok"), nullptr) << opened.dump();
    auto const pages = host.fakes("opener");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].at("address"),
        "https://www.virustotal.com/gui/file/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    auto const checked = host.call("check_transfer_with_antivirus", { { "transferId", transfer } });
    ASSERT_TRUE(checked.contains("ok")) << checked.dump();
    EXPECT_EQ(checked.at("ok").at("status"), "clear");
    EXPECT_EQ(checked.at("ok").at("checked"), 2);

    EXPECT_EQ(host.call("end_vt_authorization").at("ok"), nullptr);
    EXPECT_EQ(host.call("get_vt_scan_entries").at("ok"), HostJson::array());
    EXPECT_EQ(host.call("check_transfer_with_antivirus", { { "transferId", transfer } }).at("err"),
        "These copied files are no longer available to check");
    EXPECT_EQ(
        host.call("open_vt_website", { { "fileId", entries[1].at("fileId") }, { "transferId", transfer } }).at("err"),
        "File is not in the active scan session");
    EXPECT_EQ(host.finish(), 0);
}

TEST(SecurityCommands, a_new_copy_ends_the_held_session_and_a_copy_of_nothing_has_nothing_to_check)
{
    testkit::TempDir dir;
    write_file(dir / "src" / "a.txt", "a");
    fs::create_directories(dir / "none");
    auto host = host_with(dir, dir / "no-clamd.conf");
    ASSERT_EQ(host.call("copy_files", copy_args(dir / "src", dir / "dst")).at("ok"), nullptr);
    auto const first = host.call("get_vt_scan_entries").at("ok").at(0);
    EXPECT_EQ(host.call("hold_vt_authorization", { { "held", true } }).at("ok"), nullptr);

    // A copy that wrote nothing still starts its session, with no files.
    EXPECT_EQ(host.call("copy_files", copy_args(dir / "none", dir / "dst2")).at("err"), "No valid files to transfer");
    EXPECT_EQ(host.call("get_vt_scan_entries").at("ok"), HostJson::array());
    EXPECT_EQ(
        host.call("open_vt_website", { { "fileId", first.at("fileId") }, { "transferId", first.at("transferId") } })
            .at("err"),
        "Transfer is no longer active for VirusTotal lookup");
    auto const old_generation = std::stoull(first.at("transferId").get<std::string>().substr(12));
    auto const next = "vt-transfer-" + std::to_string(old_generation + 1);
    EXPECT_EQ(host.call("check_transfer_with_antivirus", { { "transferId", next } }).at("err"),
        "Select files to check first.");
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
