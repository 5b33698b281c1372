// Verified Delivery end to end through the headless test host: real copies with
// verifiedDelivery on, their receipt journals, the history's mark and the export of
// the receipt through the scripted save dialog.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testkit/host_process.h"
#include "testkit/ntfs_volume.h"
#include "testkit/scratch_mount.h"
#include "testkit/sha256_hex.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

using testkit::HostJson;
namespace fs = std::filesystem;
using testkit::sha256_hex;

// Runs real copies with verifiedDelivery on and follows each one from the reply, through the files
// and the journal, to the history's mark and the exported receipt. The transfer id ties these
// together: it is read from the start event, names the journal file, and is passed to both the
// append and the export. An export may stop at a save dialog, which the test has to answer before
// the command can reply. The helpers build the arguments, answer that dialog and collect what a
// copy left on disk. Tests that need a special volume skip themselves when it cannot be made.
HostJson copy_args(std::vector<std::string> const& sources, fs::path const& destination)
{
    return { { "sources", sources }, { "destination", destination.string() }, { "symlinkMode", false },
        { "privacyGuard", false }, { "verifiedDelivery", true } };
}

// Takes the latest start event, so it has to be called after the copy in question has started and
// before another one does. Without such an event it gives an empty string.
std::string transfer_id_of(testkit::HostProcess& host)
{
    auto const started = host.events("transfer-started");
    return started.empty() ? std::string() : started.back()["payload"]["transferId"].get<std::string>();
}

// The receipt claims a complete delivery under a forged id and allows a retry. Both claims are
// wrong on purpose, so a test can see the native side put its own values in their place.
HostJson history_entry(fs::path const& destination, std::uint64_t id = 1700000000000)
{
    // With the default id the timestamp is 1700000000000 / 1000 = 1700000000.
    return { { "id", id }, { "timestamp", id / 1000 }, { "sources", { "/src" } },
        { "destination", destination.string() }, { "totalFiles", 2 }, { "filesCopied", 2 }, { "filesSkipped", 0 },
        { "filesErrored", 0 }, { "totalBytes", 10 }, { "elapsedSecs", 1.5 }, { "avgSpeedMbps", 1.0 },
        { "outcome", "copied" },
        { "receipt",
            { { "id", id }, { "version", 1 }, { "canRetryFailed", true },
                { "verifiedDelivery", { { "complete", true }, { "transferId", "forged" } } } } } };
}

// Starts an export and answers its save dialog with `answer` (a path, a URL, or null
// for a cancel); gives the command's answer line.
HostJson export_receipt(testkit::HostProcess& host, std::string const& transfer_id, HostJson answer, int id)
{
    // Counted before the request goes out, so that a dialog left from an earlier export is not
    // taken for this one.
    auto const dialogs = host.fakes("dialog").size();
    host.send({ { "id", id }, { "invoke", "export_verified_receipt" }, { "args", { { "transferId", transfer_id } } } });
    // Matches the reply by its request id, so each export within a test needs a number not used
    // before on that host.
    auto const answered = [id](HostJson const& printed) { return printed.value("id", -1) == id; };
    // The dialog opens only for a receipt that can be exported.
    for (int waited = 0; waited < 400; ++waited) {
        // A new dialog has opened: answer it once and leave the loop. The reply itself is
        // collected below.
        if (host.fakes("dialog").size() > dialogs) {
            host.send({ { "dialog_answer", answer } });
            break;
        }
        // A refused export replies without opening a dialog, so both outcomes are watched in turn.
        // At 50 ms a round, 400 rounds give about 20 seconds.
        if (host.wait_for(answered, std::chrono::milliseconds(50)))
            break;
    }
    // Also finds a reply that the loop has already seen. If none came, the result is a null value,
    // which fails the caller's comparison.
    auto const line = host.wait_for(answered);
    return line ? *line : HostJson();
}

// Lists the temporary files of unfinished writes, known by their suffix. The folder must exist,
// since the directory iterator throws otherwise.
std::vector<std::string> stage_files_in(fs::path const& folder)
{
    std::vector<std::string> stages;
    for (auto const& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().native().ends_with(".fenk-part"))
            stages.push_back(entry.path().string());
    return stages;
}

// The whole path of a successful delivery, shared by the tests for an ordinary disk and for NTFS.
// The destination need not exist yet; the sources, the host's data and the exported receipts go
// under the work folder. A failed ASSERT here leaves this function, not the test that called it.
void a_verified_copy_is_recorded_proven_and_exported(fs::path const& destination, fs::path const& work)
{
    testkit::write_file(work / "src" / "a.txt", "hello\n");
    // 3145745 bytes, 17 more than 3 MiB, so the copy ends in a partial block. The bytes vary with
    // their position: offset 1 gives 7919 >> 3 = 989, cut to the low byte 221.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t at = 0; at < big.size(); ++at)
        big[at] = static_cast<char>((at * 7919) >> 3);
    testkit::write_file(work / "src" / "sub" / "b.bin", big);
    auto const data = work / "data";
    testkit::HostProcess host({ .data_dir = data });

    auto const copied = host.call("copy_files", copy_args({ (work / "src").string() }, destination));
    ASSERT_TRUE(copied.contains("ok")) << copied.dump();
    EXPECT_EQ(testkit::read_file(destination / "src" / "a.txt"), "hello\n");
    EXPECT_EQ(testkit::read_file(destination / "src" / "sub" / "b.bin"), big);
    EXPECT_TRUE(stage_files_in(destination).empty());

    auto const id = transfer_id_of(host);
    // The id's length is fixed, and the journal's file name is built from it.
    ASSERT_EQ(id.size(), 70u);
    auto const journal = testkit::read_file(data / "verified-delivery" / (id + ".jsonl"));
    // The closing line has to be the very last one and end in a line feed; it is what tells a
    // finished journal from one broken off.
    EXPECT_TRUE(journal.ends_with("{\"kind\":\"finished\",\"fullyVerified\":true}\n")) << journal;

    auto const appended
        = host.call("append_transfer_history", { { "entry", history_entry(destination) }, { "nativeTransferId", id } });
    ASSERT_EQ(appended["ok"], nullptr) << appended.dump();
    auto const history = host.call("get_transfer_history")["ok"];
    ASSERT_EQ(history.size(), 1u);
    // The forged id was replaced by the real one, because the append named this transfer and gave
    // the same destination as the copy.
    EXPECT_EQ(history[0]["receipt"]["verifiedDelivery"], (HostJson { { "complete", true }, { "transferId", id } }));
    // Sent as true and stored as false: a transfer with a verified mark is not offered for a
    // retry.
    EXPECT_EQ(history[0]["receipt"]["canRetryFailed"], false);
    EXPECT_EQ(history[0]["nativeFailed"]["entries"], HostJson::array());

    auto const receipt_path = work / "out" / "fenk-verified-receipt.json";
    // The export does not create missing folders, so this one has to be there first.
    fs::create_directories(receipt_path.parent_path());
    EXPECT_EQ(export_receipt(host, id, receipt_path.string(), 900)["ok"], true);
    auto const receipt = HostJson::parse(testkit::read_file(receipt_path));
    EXPECT_EQ(receipt["transferId"], id);
    ASSERT_EQ(receipt["files"].size(), 2u);
    // Keyed by path, so the test does not depend on the order of files in the receipt. Paths begin
    // with the name of the copied folder and use forward slashes.
    std::map<std::string, std::string> digests;
    for (auto const& file : receipt["files"])
        digests[file["relativePath"]] = file["sha256"];
    EXPECT_EQ(digests["src/a.txt"], sha256_hex("hello\n"));
    EXPECT_EQ(digests["src/sub/b.bin"], sha256_hex(big));
    EXPECT_FALSE(testkit::read_file(receipt_path).ends_with("\n"));
    auto const dialog = host.fakes("dialog").back();
    EXPECT_EQ(dialog["title"], "Export verified receipt");
    EXPECT_EQ(dialog["fileName"], "fenk-verified-receipt.json");
    EXPECT_EQ(dialog["parent"], "main");

    // Never replaced: an existing file or a dangling link at the chosen name.
    auto const exported = testkit::read_file(receipt_path);
    // The second export picks the name the first one used. It must be refused, and the bytes on
    // disk must stay as they were.
    EXPECT_EQ(export_receipt(host, id, receipt_path.string(), 901)["err"],
        "That file already exists. Choose a new name for the receipt.");
    EXPECT_EQ(testkit::read_file(receipt_path), exported);
    // The link points at nothing, so a check that follows links would call the name free. The link
    // must survive, and its target must not be created by writing through it.
    fs::create_symlink(work / "nowhere", work / "out" / "link.json");
    EXPECT_EQ(export_receipt(host, id, (work / "out" / "link.json").string(), 902)["err"],
        "That file already exists. Choose a new name for the receipt.");
    EXPECT_TRUE(fs::is_symlink(work / "out" / "link.json"));
    EXPECT_FALSE(fs::exists(work / "nowhere"));
    // Cancelling the dialog is an ordinary answer of false, not an error.
    EXPECT_EQ(export_receipt(host, id, nullptr, 903)["ok"], false);
    // A file URL is accepted with localhost as its host, and %20 becomes a space in the name. The
    // bytes equal the first export's, so exporting again gives the same receipt.
    EXPECT_EQ(
        export_receipt(host, id, "file://localhost" + (work / "out" / "by%20url.json").string(), 904)["ok"], true);
    EXPECT_EQ(testkit::read_file(work / "out" / "by url.json"), exported);
    EXPECT_EQ(export_receipt(host, id, "https://example.invalid/r.json", 905)["err"], "URL is not a valid path");
    EXPECT_TRUE(stage_files_in(work / "out").empty());
    EXPECT_EQ(host.finish(), 0);
}

TEST(VerifiedDeliveryCopy, to_a_folder_on_the_build_trees_disk)
{
    testkit::TempDir dir;
    // Neither folder of this destination exists, so the copy has to create both.
    a_verified_copy_is_recorded_proven_and_exported(dir / "destination" / "new", dir.path());
}

TEST(VerifiedDeliveryCopy, quitting_while_the_receipts_save_dialog_is_open_ends_the_program)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "src" / "a.txt", "hello\n");
    testkit::HostProcess host({ .data_dir = dir / "data" });
    auto const copied = host.call("copy_files", copy_args({ (dir / "src").string() }, dir / "destination"));
    ASSERT_TRUE(copied.contains("ok")) << copied.dump();
    auto const id = transfer_id_of(host);
    host.send({ { "id", 7 }, { "invoke", "export_verified_receipt" }, { "args", { { "transferId", id } } } });
    // The quit must arrive while the dialog is open; sent sooner, it could end the host before the
    // export waits for anything.
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("call", "") == "save"; }));

    // The export waits for an answer the closed program can no longer get: the
    // dialog is answered as cancelled when the loop ends.
    host.send({ { "quit", true } });
    auto const started = std::chrono::steady_clock::now();
    // Waits up to 15 seconds but accepts fewer than 4, so a slow exit still ends normally and
    // fails on the time check below.
    EXPECT_EQ(host.finish(std::chrono::seconds(15)), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    // The host has ended, so nothing more can arrive: the reply must already be among the printed
    // lines, and no waiting is allowed.
    auto const answered
        = host.wait_for([](HostJson const& line) { return line.value("id", 0) == 7; }, std::chrono::milliseconds(0));
    ASSERT_TRUE(answered);
    EXPECT_EQ((*answered)["ok"], false);
}

TEST(VerifiedDeliveryCopy, to_a_real_ntfs_volume)
{
    testkit::TempDir dir;
    std::string reason;
    // Declared after the temporary folder and therefore destroyed before it, while the folder
    // holding the volume still exists.
    auto const volume = testkit::NtfsVolume::make(dir.path(), 64, reason);
    if (!volume)
        GTEST_SKIP() << reason;
    a_verified_copy_is_recorded_proven_and_exported(volume->path() / "dest", dir.path());
}

TEST(VerifiedDeliveryCopy, a_tmpfs_destination_is_refused_before_anything_is_written)
{
    testkit::TempDir dir;
    std::string reason;
    auto const tmpfs = testkit::ScratchMount::make(dir.path(), "tmpfs", "tmpfs", "size=1m", reason);
    if (!tmpfs)
        GTEST_SKIP() << reason;
    testkit::write_file(dir / "a.txt", "a");
    testkit::HostProcess host({ .data_dir = dir / "data" });
    EXPECT_EQ(host.call("copy_files", copy_args({ (dir / "a.txt").string() }, tmpfs->path() / "new"))["err"],
        "Verified Delivery requires a local destination drive formatted as ext4, XFS, Btrfs, F2FS or NTFS");
    // The refusal comes before any side effect: neither the destination folder nor the folder for
    // journals has been made.
    EXPECT_FALSE(fs::exists(tmpfs->path() / "new"));
    EXPECT_FALSE(fs::exists(dir / "data" / "verified-delivery"));
    EXPECT_EQ(host.finish(), 0);
}

// Three copies that must fail while being planned, with no file and no journal written.
TEST(VerifiedDeliveryCopy, planning_refuses_two_outputs_of_one_name_and_names_a_receipt_cannot_carry)
{
    testkit::TempDir dir;
    // Two sources from different folders with one file name; copied side by side, both would land
    // on out1/a.txt.
    testkit::write_file(dir / "x" / "a.txt", "1");
    testkit::write_file(dir / "y" / "a.txt", "2");
    // The name holds a single backslash, an ordinary character in a Linux file name.
    testkit::write_file(dir / "odd" / "back\\slash.txt", "3");
    testkit::write_file(dir / "colon" / "12:30.txt", "4");
    testkit::HostProcess host({ .data_dir = dir / "data" });

    auto const duplicate = host.call(
        "copy_files", copy_args({ (dir / "x" / "a.txt").string(), (dir / "y" / "a.txt").string() }, dir / "out1"));
    EXPECT_EQ(duplicate["err"],
        "a.txt: Two of the selected items would both be saved as a.txt. Verified Delivery needs each file to have its "
        "own name; copy them to separate folders.");

    auto const backslash = host.call("copy_files", copy_args({ (dir / "odd").string() }, dir / "out2"));
    EXPECT_EQ(backslash["err"],
        "odd/back\\slash.txt: odd/back\\slash.txt cannot be proven by a Verified Delivery receipt because its name "
        "holds a backslash (\\). Rename it, or copy it without Verified Delivery.");
    auto const colon = host.call("copy_files", copy_args({ (dir / "colon").string() }, dir / "out3"));
    EXPECT_NE(colon["err"].get<std::string>().find("a colon (:)"), std::string::npos) << colon.dump();

    for (auto const* out : { "out1", "out2", "out3" })
        EXPECT_TRUE(testkit::names_in(dir / out).empty()) << out;
    EXPECT_FALSE(fs::exists(dir / "data" / "verified-delivery")) << "no journal for a refused plan";
    EXPECT_EQ(host.finish(), 0);
}

// Copies a.txt onto an existing a.txt: the copy stops at the conflict question after
// planning, `meanwhile` runs, and the question is answered with `action`.
void copy_through_a_conflict(
    testkit::HostProcess& host, fs::path const& work, std::string const& action, std::function<void()> const& meanwhile)
{
    // Sent without waiting for the reply, which cannot come before the conflict is resolved.
    host.send({ { "id", 800 }, { "invoke", "copy_files" },
        { "args", copy_args({ (work / "src" / "a.txt").string() }, work / "dest") } });
    auto const asked
        = host.wait_for([](HostJson const& line) { return line.value("event", "") == "transfer-conflict"; });
    // A failure here returns to the calling test, which then goes on with its own checks.
    ASSERT_TRUE(asked);
    // Runs between planning and writing, the one moment at which a test can change a planned
    // source.
    meanwhile();
    auto const& question = (*asked)["payload"];
    // The answer repeats the question's transfer id and token, which tie it to this one conflict.
    host.call("resolve_conflict",
        { { "transferId", question["transferId"] }, { "conflictToken", question["conflictToken"] },
            { "action", action } });
    // Once the copy itself has replied, its events, files and journal can be read.
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("id", -1) == 800; }));
}

TEST(VerifiedDeliveryCopy, a_source_changed_after_planning_is_not_committed_and_the_receipt_says_incomplete)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "src" / "a.txt", "planned");
    testkit::write_file(dir / "dest" / "a.txt", "old");
    testkit::HostProcess host({ .data_dir = dir / "data" });
    copy_through_a_conflict(host, dir.path(), "overwrite", [&] {
        // The pause makes the new modification time differ from the planned one. Both texts are 7
        // bytes long, so the size does not give the change away.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        testkit::write_file(dir / "src" / "a.txt", "CHANGED");
    });

    auto const errors = host.events("transfer-error");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back()["payload"]["error"],
        "Verified Delivery could not commit this file: Source changed after planning");
    // Overwriting was allowed, yet the old file stays whole, because the new bytes were never put
    // under the final name.
    EXPECT_EQ(testkit::read_file(dir / "dest" / "a.txt"), "old");
    EXPECT_TRUE(stage_files_in(dir / "dest").empty());

    auto const id = transfer_id_of(host);
    auto const journal = testkit::read_file(dir / "data" / "verified-delivery" / (id + ".jsonl"));
    // A failed file leaves the journal without any closing line. A skipped file, in the next test,
    // gets a closing line that says false.
    EXPECT_EQ(journal.find("finished"), std::string::npos) << journal;
    ASSERT_EQ(host.call("append_transfer_history",
                  { { "entry", history_entry(dir / "dest") }, { "nativeTransferId", id } })["ok"],
        nullptr);
    auto const history = host.call("get_transfer_history")["ok"];
    EXPECT_EQ(history[0]["receipt"]["verifiedDelivery"], (HostJson { { "complete", false }, { "transferId", id } }));
    // The uncommitted file is listed among the failed ones in the stored record, under its path in
    // the destination.
    EXPECT_EQ(history[0]["nativeFailed"]["entries"][0]["relativeOutputPath"], "a.txt");
    EXPECT_EQ(export_receipt(host, id, (dir / "r.json").string(), 901)["err"],
        "This transfer has no complete verified receipt.");
    EXPECT_TRUE(host.fakes("dialog").empty()) << "no dialog for a receipt that cannot be exported";
    EXPECT_EQ(host.finish(), 0);
}

TEST(VerifiedDeliveryCopy, a_file_skipped_at_a_conflict_leaves_a_journal_that_proves_nothing)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "src" / "a.txt", "new");
    testkit::write_file(dir / "dest" / "a.txt", "old");
    testkit::HostProcess host({ .data_dir = dir / "data" });
    copy_through_a_conflict(host, dir.path(), "skip", [] {});
    auto const id = transfer_id_of(host);
    // The copy ran to its end, so the journal is closed, but the skipped file keeps it from
    // counting as fully verified.
    EXPECT_TRUE(testkit::read_file(dir / "data" / "verified-delivery" / (id + ".jsonl"))
                    .ends_with("{\"kind\":\"finished\",\"fullyVerified\":false}\n"));
    ASSERT_EQ(host.call("append_transfer_history",
                  { { "entry", history_entry(dir / "dest") }, { "nativeTransferId", id } })["ok"],
        nullptr);
    EXPECT_EQ(host.call("get_transfer_history")["ok"][0]["receipt"]["verifiedDelivery"]["complete"], false);
    EXPECT_EQ(host.finish(), 0);
}

// How a verified copy with many small files ended, read from what it left: the files
// under their final names, the stages, the journal's file lines and its end.
struct VerifiedLeftovers {
    std::map<std::string, std::string> standing; // relative path: bytes
    std::vector<std::string> stages;
    std::map<std::string, HostJson> proven; // relative path: its file line
    // Counts further file lines for a path that already has one; the first line is the one kept.
    std::size_t doubled_lines { 0 };
    // Both flags stay false when the journal has no closing line, as after a cancel.
    bool finished { false };
    bool fully_verified { false };
};

VerifiedLeftovers leftovers_of(fs::path const& destination, fs::path const& journal)
{
    VerifiedLeftovers found;
    found.stages = stage_files_in(destination);
    // Stages are left out here because they are collected above; what remains stands under its
    // final name.
    for (auto const& relative : testkit::tree_of(destination, testkit::TreeEntries::FilesOnly))
        if (!fs::path(relative).filename().native().ends_with(".fenk-part"))
            found.standing[relative] = testkit::read_file(destination / relative);
    std::istringstream lines(testkit::read_file(journal));
    for (std::string text; std::getline(lines, text);) {
        auto const line = HostJson::parse(text);
        // The insertion fails when the path is already present, and that is how a second proof of
        // the same file is noticed.
        if (line["kind"] == "file" && !found.proven.emplace(line["relativePath"], line).second)
            ++found.doubled_lines;
        if (line["kind"] == "finished") {
            found.finished = true;
            found.fully_verified = line["fullyVerified"];
        }
    }
    return found;
}

// A verified copy of many small files and a large one last, under a speed cap, stopped
// in the large file while small files wait for their proof: cancelled there, paused
// there long and resumed, or paused there and cancelled. Whatever the end, a file
// stands under its final name only when it was proven and reported copied, and the
// history's mark, the export and the journal agree on what was proven.
TEST(VerifiedDeliveryCopy, the_end_of_a_copy_stopped_while_files_wait_for_their_proof_is_told_truly)
{
    enum class Stop { Cancel, PauseThenResume, PauseThenCancel };
    struct Row {
        char const* name;
        Stop stop;
    };
    // Each row gets its own folder and host, so no journal, event or history carries over to the
    // next.
    for (auto const row :
        { Row { "cancelled", Stop::Cancel }, Row { "paused long, then resumed", Stop::PauseThenResume },
            Row { "paused, then cancelled", Stop::PauseThenCancel } }) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        std::map<std::string, std::string> sources;
        // Sizes run from 4096 bytes for f100.bin to 4096 + 47 * 977 = 50015 for f147.bin. The
        // letters repeat after 26 files but the sizes do not, so no two files share their content
        // and a mix-up would show.
        for (int i = 0; i < 48; ++i) {
            auto const name = "f" + std::to_string(100 + i) + ".bin";
            sources["small/" + name]
                = std::string(static_cast<std::size_t>(4096 + i * 977), static_cast<char>('a' + i % 26));
        }
        sources["big.bin"] = std::string(16 * 1024 * 1024, 'B');
        for (auto const& [relative, bytes] : sources)
            testkit::write_file(dir / "src" / relative, bytes);
        // Written before the host starts. The speed cap stretches the copy of the large file, so
        // the requests below arrive while it is still running.
        testkit::write_file(dir / "data/settings.json",
            R"({"conflictStrategy":"prompt","speedCapMbps":8,"autoSanitize":false,"runOnStartup":false,)"
            R"("notificationSounds":true})");
        auto const destination = dir / "dest";
        testkit::HostProcess host({ .data_dir = dir / "data" });

        // The folder of small files is named before big.bin, which puts the large file last. The
        // request is sent without waiting, since the test has to step in while it runs.
        host.send({ { "id", 800 }, { "invoke", "copy_files" },
            { "args",
                copy_args({ (dir / "src" / "small").string(), (dir / "src" / "big.bin").string() }, destination) } });
        // Progress on big.bin means the copy has passed the small files, whose proofs may still be
        // under way.
        ASSERT_TRUE(host.wait_for([](HostJson const& line) {
            return line.value("event", "") == "transfer-progress" && line["payload"]["currentFile"] == "big.bin";
        })) << "the copy never reached its large file";
        switch (row.stop) {
        case Stop::Cancel:
            host.send({ { "id", 801 }, { "invoke", "cancel_transfer" } });
            break;
        case Stop::PauseThenResume:
        case Stop::PauseThenCancel:
            host.send({ { "id", 801 }, { "invoke", "pause_transfer" } });
            // A pause of some length, which the proofs under way meet.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            // The two paused rows differ in this request alone.
            host.send({ { "id", 802 },
                { "invoke", row.stop == Stop::PauseThenResume ? "resume_transfer" : "cancel_transfer" } });
            break;
        }
        auto const answer
            = host.wait_for([](HostJson const& line) { return line.value("id", -1) == 800; }, std::chrono::seconds(60));
        ASSERT_TRUE(answer);
        bool const cancelled = row.stop != Stop::PauseThenResume;
        if (cancelled) {
            // The default value makes a missing error fail the comparison with a readable message.
            EXPECT_EQ(answer->value("err", HostJson()), "Transfer cancelled") << answer->dump();
        } else {
            // Success is a reply of null, so a missing key must not read as null too; the default
            // "missing" keeps them apart.
            EXPECT_EQ(answer->value("ok", HostJson("missing")), nullptr) << answer->dump();
        }

        auto const id = transfer_id_of(host);
        auto const left = leftovers_of(destination, dir / "data" / "verified-delivery" / (id + ".jsonl"));
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(left.stages.empty()) << left.stages.front();
        EXPECT_EQ(left.doubled_lines, 0u);
        std::set<std::string> reported;
        for (auto const& batch : host.events("transfer-file-outcomes"))
            for (auto const& outcome : batch["payload"]["outcomes"]) {
                EXPECT_EQ(outcome["status"], "copied");
                // Inserting tells whether the name is new, so a file reported twice fails here,
                // even across batches.
                EXPECT_TRUE(reported.insert(outcome["name"].get<std::string>()).second) << outcome.dump();
            }
        // Each file standing is whole, proven by its own line and reported copied, and
        // nothing else was reported or proven.
        std::set<std::string> standing;
        for (auto const& [relative, bytes] : left.standing) {
            standing.insert(relative);
            // Looking up the source with at() throws for a file that was never part of the copy.
            EXPECT_EQ(bytes, sources.at(relative)) << relative;
            auto const line = left.proven.find(relative);
            ASSERT_NE(line, left.proven.end()) << "standing but not proven: " << relative;
            EXPECT_EQ(line->second["sha256"], sha256_hex(bytes)) << relative;
            EXPECT_EQ(line->second["byteCount"], bytes.size()) << relative;
        }
        EXPECT_EQ(reported, standing);
        // Each standing file was found among the proven ones above, so equal counts mean that
        // nothing else was proven.
        EXPECT_EQ(left.proven.size(), standing.size());
        EXPECT_EQ(left.finished, !cancelled);
        EXPECT_EQ(left.fully_verified, !cancelled);
        if (cancelled) {
            auto const ends = host.events("transfer-cancelled");
            ASSERT_EQ(ends.size(), 1u);
            // The cancel event has to count just the files that stand, leaving out those copied
            // but not yet proven.
            EXPECT_EQ(ends[0]["payload"]["filesCompleted"], standing.size());
            EXPECT_LT(standing.size(), sources.size());
        } else {
            EXPECT_EQ(standing.size(), sources.size());
        }

        auto entry = history_entry(destination);
        entry["outcome"] = cancelled ? "cancelled" : "copied";
        ASSERT_EQ(
            host.call("append_transfer_history", { { "entry", entry }, { "nativeTransferId", id } })["ok"], nullptr);
        auto const stored = host.call("get_transfer_history")["ok"];
        ASSERT_EQ(stored.size(), 1u);
        // A cancelled copy still gets a mark under its own id, with complete set to false.
        EXPECT_EQ(stored[0]["receipt"].value("verifiedDelivery", HostJson()),
            (HostJson { { "complete", !cancelled }, { "transferId", id } }));
        EXPECT_EQ(stored[0]["receipt"]["canRetryFailed"], false);
        auto const receipt_path = dir / "out" / "r.json";
        fs::create_directories(receipt_path.parent_path());
        auto const exported = export_receipt(host, id, receipt_path.string(), 901);
        if (cancelled) {
            EXPECT_EQ(exported.value("err", HostJson()), "This transfer has no complete verified receipt.");
            EXPECT_FALSE(fs::exists(receipt_path));
        } else {
            ASSERT_EQ(exported.value("ok", HostJson()), true) << exported.dump();
            auto const receipt = HostJson::parse(testkit::read_file(receipt_path));
            std::set<std::string> in_receipt;
            for (auto const& file : receipt["files"]) {
                in_receipt.insert(file["relativePath"].get<std::string>());
                EXPECT_EQ(file["sha256"], sha256_hex(sources.at(file["relativePath"])));
            }
            // The receipt lists the same files that stand at the destination, none missing and
            // none added.
            EXPECT_EQ(in_receipt, standing);
        }
        EXPECT_EQ(host.finish(), 0);
    }
}

TEST(VerifiedDeliveryCopy, a_receipt_goes_only_where_it_can_be_written_whole_under_the_name_chosen)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "src" / "a.txt", "hello\n");
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.call("copy_files", copy_args({ (dir / "src").string() }, dir / "dest")).contains("ok"));
    auto const id = transfer_id_of(host);

    std::string reason;
    // The export is tried on tmpfs volumes here. The limits on the file system that apply to a
    // copy's destination are not what these cases run into.
    auto const read_only = testkit::ScratchMount::make(dir.path(), "read-only", "tmpfs", "size=1m,ro", reason);
    auto const small = testkit::ScratchMount::make(dir.path(), "full", "tmpfs", "size=64k", reason);
    if (!read_only || !small)
        GTEST_SKIP() << reason;
    // Fills the small volume to its last byte.
    std::string const filler_name = (small->path() / "filler").string();
    {
        std::FILE* filler = std::fopen(filler_name.c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        std::string const block(4096, 'f');
        // Flushing after each 4096-byte block brings a full volume to light at once instead of
        // leaving data in the stream's buffer. The loop stops at the first write or flush that
        // fails, after at most 16 blocks in 64 KiB.
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) { }
        std::fclose(filler);
    }
    auto const filler_bytes = fs::file_size(small->path() / "filler");

    struct Refused {
        char const* name;
        fs::path target;
        std::string error;
    };
    // The wording is that of Linux, but the first two numbers are not its errno values, which
    // would be 30 and 28. The expected text is compared whole, so both parts matter.
    std::vector<Refused> const refused = {
        { "read_only_folder", read_only->path() / "r.json", "Read-only file system (os error 19)" },
        { "full_volume", small->path() / "r.json", "No space left on device (os error 112)" },
        { "missing_folder", dir / "nowhere" / "r.json", "No such file or directory (os error 2)" },
    };
    int request = 900;
    for (auto const& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(export_receipt(host, id, c.target.string(), ++request)["err"], c.error);
        // Checks the name itself without following links, so even a dangling link left behind
        // would be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.target)));
        // The missing folder has to be passed over, because listing stages in it would throw.
        if (fs::exists(c.target.parent_path())) {
            EXPECT_TRUE(stage_files_in(c.target.parent_path()).empty());
        }
    }
    // The failed export must neither shorten nor replace the file that filled the volume.
    EXPECT_EQ(fs::file_size(small->path() / "filler"), filler_bytes);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

    // Names are taken byte for byte, whatever they hold.
    struct Named {
        char const* name;
        HostJson answer;
        std::string file_name;
    };
    auto const out = dir / "out";
    fs::create_directories(out);
    // A line feed, a tab, a leading dash and a trailing space must all survive. In the URL, %FF
    // becomes the single byte 0xFF, which never occurs in UTF-8, so the name cannot pass through a
    // text conversion unharmed.
    std::vector<Named> const named = {
        { "line_feed_and_tab", (out / "a\nb\tc.json").string(), "a\nb\tc.json" },
        { "leading_dash_and_spaces", (out / "-r .json ").string(), "-r .json " },
        { "not_utf8_through_a_url", "file://" + out.string() + "/r%FF.json", "r\xFF.json" },
    };
    for (auto const& c : named) {
        SCOPED_TRACE(c.name);
        auto const answer = export_receipt(host, id, c.answer, ++request);
        EXPECT_EQ(answer["ok"], true) << answer.dump();
        // Opens the file by its exact expected bytes, so a name altered on the way would not be
        // found.
        EXPECT_EQ(HostJson::parse(testkit::read_file(out / c.file_name))["transferId"], id);
    }
    EXPECT_TRUE(stage_files_in(out).empty());
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
