// The security checks' commands through the real command layer: a check of a
// selection and of a finished copy's files against a ClamAV daemon of the test's
// own, the status it gives, and the VirusTotal session of a real copy.

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "privacy/photo_bytes.h"
#include "security/antivirus_check.h"
#include "testkit/clam_daemon.h"
#include "testkit/conflict_answers.h"
#include "testkit/host_process.h"
#include "testkit/sha256_hex.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

namespace fs = std::filesystem;
using testkit::HostJson;
using testkit::HostProcess;
using testkit::write_file;

// Builds the arguments of copy_files for one source. Both switches are spelled out as off, so a
// test that wants another road merges its own options over these, as the test of the three roads
// does with `update`.
HostJson copy_args(fs::path const& source, fs::path const& destination)
{
    return { { "sources", HostJson::array({ source.native() }) }, { "destination", destination.native() },
        { "symlinkMode", false }, { "privacyGuard", false } };
}

// The settings path is passed on without a look at whether the file exists, so a test can name one
// it never writes to get a host with no daemon. The data folder is fixed under `dir`: a second
// host made from the same `dir` starts on the data of the first, which is how the large copy's
// test restarts.
HostProcess host_with(testkit::TempDir const& dir, fs::path const& settings)
{
    return HostProcess({ .data_dir = dir / "data", .host_flags = { "--antivirus-settings", settings.native() } });
}

// Selects a folder, not its files, and expects the check to go into it. The status is then asked
// of the same host, to show that a daemon which answers checks can still be reported as "off".
TEST(SecurityCommands, a_selection_is_checked_and_the_status_names_the_daemon)
{
    // `start` gives nothing back when no daemon can be had and leaves the cause in `reason`. The
    // test is then skipped with that text, so a machine without ClamAV does not fail it.
    std::string reason;
    auto const daemon = testkit::ClamDaemon::start(reason);
    if (!daemon)
        GTEST_SKIP() << reason;
    testkit::TempDir dir;
    write_file(dir / "sel" / "clean.txt", "hello");
    write_file(dir / "sel" / "test.com", security::eicar_test_file());
    HostProcess host({ .data_dir = dir / "data", .host_flags = { "--antivirus-settings", daemon->settings_file() } });

    // An empty selection is an error, not an "ok" answer with zero files checked.
    auto const empty = host.call("check_selection_with_antivirus", { { "paths", HostJson::array() } });
    EXPECT_EQ(empty.at("err"), "Select files to check first.");

    // Only the folder is named, so a count of 2 means that both files in it were reached. One
    // threat decides the status of the whole check, while `detected` lists the threat alone and
    // not the clean neighbour.
    auto const checked
        = host.call("check_selection_with_antivirus", { { "paths", HostJson::array({ (dir / "sel").native() }) } });
    ASSERT_TRUE(checked.contains("ok")) << checked.dump();
    EXPECT_EQ(checked.at("ok").at("status"), "threatFound");
    EXPECT_EQ(checked.at("ok").at("detected"), HostJson::array({ (dir / "sel" / "test.com").native() }));
    EXPECT_EQ(checked.at("ok").at("checked"), 2);

    // The daemon has just answered a check, yet the state is "off" because the state follows
    // real-time protection. The label is built from the name in the same answer, so the assertion
    // holds for whichever ClamAV version is installed.
    auto const status = host.call("get_antivirus_status");
    ASSERT_TRUE(status.contains("ok")) << status.dump();
    EXPECT_EQ(status.at("ok").at("state"), "off");
    auto const product = status.at("ok").at("products").at(0);
    EXPECT_TRUE(product.at("name").get<std::string>().starts_with("ClamAV ")) << product.dump();
    EXPECT_EQ(product.at("realTime"), "off");
    EXPECT_EQ(status.at("ok").at("label"),
        product.at("name").get<std::string>() + " is installed, but its real-time protection is off");

    // The refusal must not depend on the path: a null and a plain path get the same text.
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
    // The two names catch different mistakes. Were the path cut at the NUL, test.com would show up
    // in `detected`, and clean.txt would raise `checked` to 1 without any detection.
    for (auto const& name : { "test.com", "clean.txt" }) {
        // The NUL is added as a one-character string because a literal "\0" would be read as a C
        // string, end at once and add nothing. The result is the path of an existing file, then
        // NUL, then ".txt".
        std::string const path = (dir / name).native() + std::string(1, '\0') + ".txt";
        SCOPED_TRACE(name);
        auto const checked = host.call("check_selection_with_antivirus", { { "paths", HostJson::array({ path }) } });
        ASSERT_TRUE(checked.contains("ok")) << checked.dump();
        // The path is not dropped in silence: it is counted once as unreadable, and the answer as
        // a whole is still "ok".
        EXPECT_EQ(checked.at("ok").at("detected"), HostJson::array());
        EXPECT_EQ(checked.at("ok").at("checked"), 0);
        EXPECT_EQ(checked.at("ok").at("unreadable"), 1);
    }
    EXPECT_EQ(host.finish(), 0);
}

// The settings file named here is never written, so the host finds no daemon. The lack of one is
// an answer and not an error: the status is "none", and the check returns "ok" with the status
// "unanswered" and a reason. The selected file does exist, so the reason can't come from the file.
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

// Follows one session from before the copy to after its end. The ids taken from the list are used
// for a look-up and a check while the session lives, then again after end_vt_authorization, when
// both must be refused.
TEST(SecurityCommands, a_copys_files_can_be_listed_looked_up_and_checked_until_the_session_ends)
{
    std::string reason;
    auto const daemon = testkit::ClamDaemon::start(reason);
    if (!daemon)
        GTEST_SKIP() << reason;
    testkit::TempDir dir;
    // b.txt is written first, so a list in order of creation would put it ahead of a.txt; the test
    // expects the names in order. Its content "abc" is the well-known SHA-256 example, whose
    // digest can be written out in the expected address below.
    write_file(dir / "src" / "b.txt", "abc");
    write_file(dir / "src" / "a.txt", "hello");
    HostProcess host({ .data_dir = dir / "data", .host_flags = { "--antivirus-settings", daemon->settings_file() } });
    // Before any copy the list is an empty array, not an error, and a hold is accepted although
    // there is nothing to hold yet.
    EXPECT_EQ(host.call("get_vt_scan_entries").at("ok"), HostJson::array());
    EXPECT_EQ(host.call("hold_vt_authorization", { { "held", true } }).at("ok"), nullptr);

    ASSERT_EQ(host.call("copy_files", copy_args(dir / "src", dir / "dst")).at("ok"), nullptr);
    auto const entries = host.call("get_vt_scan_entries").at("ok");
    ASSERT_EQ(entries.size(), 2u) << entries.dump();
    EXPECT_EQ(entries[0].at("name"), "a.txt");
    EXPECT_EQ(entries[0].at("size"), 5);
    EXPECT_EQ(entries[1].at("name"), "b.txt");
    // The id is read from a.txt's entry but used below with b.txt's file id, so the look-up works
    // only if both files belong to one transfer.
    auto const transfer = entries[0].at("transferId").get<std::string>();
    ASSERT_TRUE(transfer.starts_with("vt-transfer-"));

    auto const opened
        = host.call("open_vt_website", { { "fileId", entries[1].at("fileId") }, { "transferId", transfer } });
    EXPECT_EQ(opened.at("ok"), nullptr) << opened.dump();
    // The opener's record shows which page the host asked for. The look-up needs nothing but the
    // digest in the address.
    auto const pages = host.fakes("opener");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].at("address"),
        "https://www.virustotal.com/gui/file/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    auto const checked = host.call("check_transfer_with_antivirus", { { "transferId", transfer } });
    ASSERT_TRUE(checked.contains("ok")) << checked.dump();
    EXPECT_EQ(checked.at("ok").at("status"), "clear");
    EXPECT_EQ(checked.at("ok").at("checked"), 2);

    // Ending the session empties the list and makes ids that worked a moment ago useless, though
    // the copied files are still on disk. The check and the look-up refuse with different texts.
    EXPECT_EQ(host.call("end_vt_authorization").at("ok"), nullptr);
    EXPECT_EQ(host.call("get_vt_scan_entries").at("ok"), HostJson::array());
    EXPECT_EQ(host.call("check_transfer_with_antivirus", { { "transferId", transfer } }).at("err"),
        "These copied files are no longer available to check");
    EXPECT_EQ(
        host.call("open_vt_website", { { "fileId", entries[1].at("fileId") }, { "transferId", transfer } }).at("err"),
        "File is not in the active scan session");
    EXPECT_EQ(host.finish(), 0);
}

// Shows that a hold does not keep a session alive across the next copy, and that a failed copy
// replaces the session too. No daemon is needed, since the checks asked for here are refused
// before one would matter.
TEST(SecurityCommands, a_new_copy_ends_the_held_session_and_a_copy_of_nothing_has_nothing_to_check)
{
    testkit::TempDir dir;
    write_file(dir / "src" / "a.txt", "a");
    fs::create_directories(dir / "none");
    auto host = host_with(dir, dir / "no-clamd.conf");
    // The first entry is kept as JSON so that its ids can be tried again after the second copy has
    // replaced the session.
    ASSERT_EQ(host.call("copy_files", copy_args(dir / "src", dir / "dst")).at("ok"), nullptr);
    auto const first = host.call("get_vt_scan_entries").at("ok").at(0);
    EXPECT_EQ(host.call("hold_vt_authorization", { { "held", true } }).at("ok"), nullptr);

    // A copy that wrote nothing still starts its session, with no files.
    EXPECT_EQ(host.call("copy_files", copy_args(dir / "none", dir / "dst2")).at("err"), "No valid files to transfer");
    EXPECT_EQ(host.call("get_vt_scan_entries").at("ok"), HostJson::array());
    // The refusal here names the transfer, whereas after a plain end of the session the same call
    // is refused because of the file.
    EXPECT_EQ(
        host.call("open_vt_website", { { "fileId", first.at("fileId") }, { "transferId", first.at("transferId") } })
            .at("err"),
        "Transfer is no longer active for VirusTotal lookup");
    // "vt-transfer-" is 12 characters long, so the rest is the number: "vt-transfer-7" gives 7 and
    // the next id is "vt-transfer-8". The id has to be worked out this way because the empty list
    // of the new session has no entry to read it from. The sum also pins that a copy which wrote
    // nothing uses up exactly one number.
    auto const old_generation = std::stoull(first.at("transferId").get<std::string>().substr(12));
    auto const next = "vt-transfer-" + std::to_string(old_generation + 1);
    // The new session exists but has no files, so the answer is the one for an empty selection and
    // not the "no longer available" text given for an unknown transfer.
    EXPECT_EQ(host.call("check_transfer_with_antivirus", { { "transferId", next } }).at("err"),
        "Select files to check first.");
    EXPECT_EQ(host.finish(), 0);
}

// The files a copy wrote, whatever became of each source: a conflict answered with
// Keep both (a threat under the kept name, beside a clean older file), Replace (a threat
// over a clean file) and Skip (a clean source whose older file there is a threat), a
// name that is not UTF-8 (for Verified Delivery, which refuses such a name, one of
// letters beyond ASCII), an empty file, a photo and (but for Verified Delivery, which
// refuses it) a link the copy passes over. On every road the list, each look-up and
// the check reach the written files as they stand, and only them.
TEST(SecurityCommands, a_copys_list_look_ups_and_check_reach_exactly_the_files_it_wrote)
{
    std::string reason;
    auto const daemon = testkit::ClamDaemon::start(reason);
    if (!daemon)
        GTEST_SKIP() << reason;
    // One way of copying. `options` is merged over the common arguments, and `odd_name` holds the
    // bytes of the name on disk, which need not be valid UTF-8.
    struct Road {
        char const* name;
        HostJson options;
        std::string odd_name;
        std::string odd_shown; // as the session's texts show it
    };
    // On the first two roads the byte FF is not valid UTF-8, so the session shows U+FFFD in its
    // place, the bytes EF BF BD. The verified road's name is valid, so its shown form is the same
    // as the name on disk.
    Road const roads[] = {
        { "plain", { { "privacyGuard", false } }, "odd\xff.com", "odd\xEF\xBF\xBD.com" },
        { "privacy guard", { { "privacyGuard", true } }, "odd\xff.com", "odd\xEF\xBF\xBD.com" },
        { "verified", { { "privacyGuard", false }, { "verifiedDelivery", true } }, "odd \u00fc \u00abname\u00bb.com",
            "odd \u00fc \u00abname\u00bb.com" },
    };
    auto const eicar = security::eicar_test_file();
    for (auto const& road : roads) {
        SCOPED_TRACE(road.name);
        auto const& odd_name = road.odd_name;
        auto const& odd_shown = road.odd_shown;
        testkit::TempDir dir;
        auto const src = dir / "src";
        write_file(src / "kept.com", eicar);
        write_file(src / "over.com", eicar);
        write_file(src / "skip.com", "clean newer");
        write_file(src / "plain.txt", "abc");
        write_file(src / odd_name, eicar);
        write_file(src / "empty.txt", "");
        write_file(src / "located.jpg",
            privacy::testing::photo_with(privacy::testing::xmp_segment(privacy::testing::gps_xmp_packet)));
        // The link points at kept.com, a threat. If a copy followed it, link.com would turn up as
        // an extra name in the exact list below.
        if (!road.options.contains("verifiedDelivery"))
            fs::create_symlink(src / "kept.com", src / "link.com");
        // A copied folder lands in the destination under its own name, so the older files must lie
        // in dst/src to meet the new ones. Just these three names are there beforehand, which
        // gives three conflicts.
        auto const out = dir / "dst" / "src";
        write_file(out / "kept.com", "clean older");
        write_file(out / "over.com", "clean older");
        write_file(out / "skip.com", eicar);

        auto host = host_with(dir, daemon->settings_file());
        // The question names the file relative to the destination, with the copied folder in
        // front: "src/kept.com". A name not listed gets "skip", so an unexpected question would
        // leave a file out and also show in `asked`.
        testkit::ConflictAnswers answers(host, [](HostJson const& payload) -> std::string {
            auto const name = payload.at("fileName").get<std::string>();
            return name == "src/kept.com" ? "keep_both" : name == "src/over.com" ? "overwrite" : "skip";
        });
        auto args = copy_args(src, dir / "dst");
        args.update(road.options);
        // Sent without waiting for the answer, because the copy can't finish until its questions
        // are answered. `answers.wait` runs until the line with id 100 arrives; lines without an
        // id yield null and so never match.
        host.send({ { "id", 100 }, { "invoke", "copy_files" }, { "args", args } });
        auto const copied = answers.wait([](HostJson const& line) { return line.value("id", HostJson()) == 100; });
        ASSERT_TRUE(copied);
        ASSERT_TRUE(copied->contains("ok")) << copied->dump();
        EXPECT_EQ(answers.asked(), (std::set<std::string> { "src/kept.com", "src/over.com", "src/skip.com" }));

        // Maps the name the session shows to the file on disk. The odd name needs both forms, as
        // the shown text does not name the file on the first two roads. skip.com is left out on
        // purpose: that file in the destination is not the copy's work.
        std::map<std::string, fs::path> const written = {
            { "empty.txt", out / "empty.txt" },
            { "kept (1).com", out / "kept (1).com" },
            { "located.jpg", out / "located.jpg" },
            { odd_shown, out / odd_name },
            { "over.com", out / "over.com" },
            { "plain.txt", out / "plain.txt" },
        };
        auto const entries = host.call("get_vt_scan_entries").at("ok");
        std::vector<std::string> names;
        for (auto const& entry : entries)
            names.push_back(entry.at("name").get<std::string>());
        EXPECT_EQ(names,
            (std::vector<std::string> {
                "empty.txt", "kept (1).com", "located.jpg", odd_shown, "over.com", "plain.txt" }));

        // Each look-up is compared with the bytes now in the destination, not with the source, so
        // a file that was changed on its way is still expected under the digest of what was
        // written. The empty file is looked up like the others.
        for (auto const& entry : entries) {
            auto const name = entry.at("name").get<std::string>();
            SCOPED_TRACE(name);
            auto const bytes = testkit::read_file(written.at(name));
            EXPECT_EQ(entry.at("size"), bytes.size());
            // The opener's record grows over the loop, so the count before the call is needed to
            // tell that this look-up opened exactly one page; the last record is then its own.
            auto const pages = host.fakes("opener").size();
            auto const opened = host.call(
                "open_vt_website", { { "fileId", entry.at("fileId") }, { "transferId", entry.at("transferId") } });
            ASSERT_EQ(opened.at("ok"), nullptr) << opened.dump();
            ASSERT_EQ(host.fakes("opener").size(), pages + 1);
            EXPECT_EQ(host.fakes("opener").back().at("address"),
                "https://www.virustotal.com/gui/file/" + testkit::sha256_hex(bytes));
        }

        auto const checked
            = host.call("check_transfer_with_antivirus", { { "transferId", entries.at(0).at("transferId") } });
        ASSERT_TRUE(checked.contains("ok")) << checked.dump();
        auto const& result = checked.at("ok");
        EXPECT_EQ(result.at("status"), "threatFound");
        // The paths are in the order of the list. The odd one is joined as text from the shown
        // name, since the answer carries that form and not the bytes on disk.
        EXPECT_EQ(result.at("detected"),
            HostJson::array(
                { (out / "kept (1).com").native(), out.native() + "/" + odd_shown, (out / "over.com").native() }));
        // Six files were written: five with content are checked and the empty one is counted
        // apart, 5 + 1 = 6. The threat in skip.com appears nowhere, because the copy did not write
        // it.
        EXPECT_EQ(result.at("checked"), 5);
        EXPECT_EQ(result.at("empty"), 1);
        EXPECT_EQ(result.at("reason"),
            "Your antivirus reported a threat in kept (1).com, " + odd_shown
                + ", over.com. 1 empty file had no content to check.");
        EXPECT_EQ(host.finish(), 0);
    }
}

// A copy of more files than one check takes, checked from both windows at once, then
// after some of its files were deleted or moved away, while the next copy waits on a
// question, and after a restart.
TEST(SecurityCommands, a_large_copys_check_from_both_windows_tells_what_became_of_its_files)
{
    std::string reason;
    auto const daemon = testkit::ClamDaemon::start(reason);
    if (!daemon)
        GTEST_SKIP() << reason;
    testkit::TempDir dir;
    // One text file more than the limit, numbered from 0000, plus 0000.com. With the limit of
    // 1,000 that is 1,001 + 1 = 1,002 files. "0000.com" sorts ahead of "0000.txt", so the threat
    // is among the files the check takes before it stops.
    int const count = static_cast<int>(security::most_files_per_check) + 1;
    for (int i = 0; i < count; ++i)
        write_file(dir / "src" / fmt::format("{:04}.txt", i), fmt::format("file {}", i));
    write_file(dir / "src" / "0000.com", security::eicar_test_file());
    auto host = host_with(dir, daemon->settings_file());
    ASSERT_EQ(host.call("copy_files", copy_args(dir / "src", dir / "dst"), "main", std::chrono::seconds(60)).at("ok"),
        nullptr);
    auto const entries = host.call("get_vt_scan_entries").at("ok");
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(count) + 1);
    auto const transfer = entries.at(0).at("transferId");

    // The same check from each window at once: each answer is whole and its own.
    for (auto const& [id, window] : { std::pair { 201, "main" }, std::pair { 202, "quick-route" } })
        host.send({ { "id", id }, { "invoke", "check_transfer_with_antivirus" },
            { "args", { { "transferId", transfer } } }, { "window", window } });
    auto const out = dir / "dst" / "src";
    // The answers are told apart by id. Both must stop at the limit with 1,002 files listed, and
    // both must report the threat: it outranks the early stop in the status.
    for (int const id : { 201, 202 }) {
        SCOPED_TRACE(id);
        auto const answer = host.wait_for(
            [&](HostJson const& line) { return line.value("id", HostJson()) == id; }, std::chrono::seconds(120));
        ASSERT_TRUE(answer);
        ASSERT_TRUE(answer->contains("ok")) << answer->dump();
        auto const& result = answer->at("ok");
        EXPECT_EQ(result.at("checked"), security::most_files_per_check);
        EXPECT_EQ(result.at("stoppedEarly"), true);
        EXPECT_EQ(result.at("detected"), HostJson::array({ (out / "0000.com").native() }));
        EXPECT_EQ(result.at("status"), "threatFound");
    }

    // Gone or moved away: nothing of them is called clean, and their look-ups are refused.
    fs::remove(out / "0000.com");
    fs::create_directories(dir / "elsewhere");
    // The moved file still exists, but the session knows it by the path it was written to and does
    // not follow it. Two of 1,002 files are now out of reach, which leaves exactly the limit of
    // 1,000: all of them are checked, and the check does not count as stopped early.
    fs::rename(out / "0000.txt", dir / "elsewhere" / "0000.txt");
    auto const after
        = host.call("check_transfer_with_antivirus", { { "transferId", transfer } }, "main", std::chrono::seconds(120))
              .at("ok");
    EXPECT_EQ(after.at("detected"), HostJson::array());
    EXPECT_EQ(after.at("unreadable"), 2);
    EXPECT_EQ(after.at("checked"), security::most_files_per_check);
    EXPECT_EQ(after.at("stoppedEarly"), false) << "what is gone is not counted as considered";
    // No threat was found, but two files went unchecked, so the status must be "partial" and not
    // "clear".
    EXPECT_EQ(after.at("status"), "partial");
    EXPECT_EQ(after.at("reason"),
        "Your antivirus reported no threat in 1,000 checked files. Not checked: 2 items Fenk couldn't read.");
    // By name order the first two entries are 0000.com and 0000.txt, the deleted and the moved
    // file.
    for (auto const& entry : { entries.at(0), entries.at(1) }) {
        SCOPED_TRACE(entry.at("name").get<std::string>());
        auto const refused
            = host.call("open_vt_website", { { "fileId", entry.at("fileId") }, { "transferId", transfer } });
        EXPECT_EQ(refused.at("err"), "Cannot resolve path: No such file or directory (os error 2)");
    }
    EXPECT_TRUE(host.fakes("opener").empty());

    // The next copy waits on its question: the files of the last one are let go.
    write_file(dir / "dst" / "src" / "0001.txt", "older");
    // The source is a single file, so it goes straight into dst/src and meets the 0001.txt just
    // rewritten there. The copy then stays open at its question while the calls below are made.
    host.send({ { "id", 300 }, { "invoke", "copy_files" },
        { "args", copy_args(dir / "src" / "0001.txt", dir / "dst" / "src") } });
    auto const question
        = host.wait_for([](HostJson const& line) { return line.value("event", "") == "transfer-conflict"; });
    ASSERT_TRUE(question);
    // The old session is already gone while the new copy is undecided: it ends when a copy starts,
    // not when one finishes.
    EXPECT_EQ(host.call("check_transfer_with_antivirus", { { "transferId", transfer } }).at("err"),
        "These copied files are no longer available to check");
    EXPECT_EQ(host.call("get_vt_scan_entries").at("ok"), HostJson::array());
    // The cancel carries no id, so the test waits for the answer to the copy itself, id 300,
    // before it ends the host.
    host.send({ { "invoke", "cancel_transfer" } });
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("id", HostJson()) == 300; }));
    EXPECT_EQ(host.finish(), 0);

    // The same data folder is used again, yet the list is empty and the old id is refused: a
    // session does not outlive its host process.
    auto restarted = host_with(dir, daemon->settings_file());
    EXPECT_EQ(restarted.call("get_vt_scan_entries").at("ok"), HostJson::array());
    EXPECT_EQ(restarted.call("check_transfer_with_antivirus", { { "transferId", transfer } }).at("err"),
        "These copied files are no longer available to check");
    EXPECT_EQ(restarted.finish(), 0);
}

} // namespace
} // namespace fenk
