// Retry failed through the headless test host, as the front end calls it: a copy
// whose file failed is recorded with the ledger's record, planned again with
// prepare_retry_failed and started with copy_files naming the batch.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "privacy/photo_bytes.h"
#include "testkit/host_process.h"
#include "testkit/immutable_folder.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

using testkit::HostJson;
namespace fs = std::filesystem;

// The host gives this one answer both for a batch that was already claimed and for one that a
// newer preparation replaced. The tests compare the whole text, so a change of wording in the host
// has to be made here as well.
constexpr char const* batch_gone = "This retry already started or was replaced by a newer one. Nothing was copied.";

// The history entry the front end records for a copy of `source` into `destination`
// whose one file failed, as entry 5.
HostJson failed_copy_entry(fs::path const& source, fs::path const& destination)
{
    // The braces around `source.string()` make a JSON array of one path. The entry does not name
    // the failed file: the host ties it to its own record through the `nativeTransferId` sent
    // beside it in `append_transfer_history`. Id 5 is what `FailedCopy::prepare` asks for as "5".
    return { { "id", 5 }, { "timestamp", 1 }, { "sources", { source.string() } },
        { "destination", destination.string() }, { "totalFiles", 1 }, { "filesCopied", 0 }, { "filesSkipped", 0 },
        { "filesErrored", 1 }, { "totalBytes", 0 }, { "elapsedSecs", 0 }, { "avgSpeedMbps", 0 } };
}

// A copy of src/ into dest/ with Privacy Guard on, in which src/pics/photo.jpg fails
// (it is no photo), recorded in the history as entry 5.
struct FailedCopy {
    // The order of the members matters: `host` and `photo` are initialised from `dir`, so it has
    // to stand first. Destruction runs the other way round, so the host goes before its folder
    // does.
    testkit::TempDir dir;
    testkit::HostProcess host { { .data_dir = dir / "data" } };
    std::string photo = (dir / "src" / "pics" / "photo.jpg").string();

    // Leaves the history ready for `prepare`. The checks are EXPECT and not ASSERT because a fatal
    // GoogleTest assertion returns from the function, which a constructor can't use.
    FailedCopy()
    {
        // With Privacy Guard on, bytes that are no photo under a .jpg name make the copy fail at
        // this file, without any special rights or a broken disk.
        testkit::write_file(dir / "src" / "pics" / "photo.jpg", "plain text named like a photo");
        fs::create_directories(dir / "dest");
        auto const copied = copy({ (dir / "src").string() }, (dir / "dest").string());
        EXPECT_TRUE(copied.contains("err")) << copied.dump();
        // The copy has answered by now, so the last transfer-started event is its own. The id in
        // it is the host's id for the transfer, not the history id 5.
        auto const id = host.events("transfer-started").back()["payload"]["transferId"];
        auto const entry = failed_copy_entry(dir / "src", dir / "dest");
        EXPECT_EQ(
            host.call("append_transfer_history", { { "entry", entry }, { "nativeTransferId", id } })["ok"], nullptr);
    }

    // Sends `copy_files` and waits for the answer. The keys of `extra` are merged last, so they
    // can add an argument such as `retryBatchId` or replace one of the defaults above them.
    HostJson copy(std::vector<std::string> const& sources, std::string const& destination, HostJson extra = {})
    {
        HostJson args { { "sources", sources }, { "destination", destination }, { "symlinkMode", false },
            { "privacyGuard", true } };
        // The default `extra` is a JSON null, and `update` throws when it is given anything but an
        // object.
        if (extra.is_object())
            args.update(extra);
        return host.call("copy_files", args);
    }

    // The id goes as the string "5" although the entry holds the number 5; the command refuses a
    // number. A null `override_folder` retries into the file's own folder, and `accept` answers
    // beforehand the question about a changed source.
    HostJson prepare(bool accept = false, HostJson override_folder = nullptr)
    {
        return host.call("prepare_retry_failed",
            { { "transferId", "5" }, { "destinationOverride", override_folder }, { "acceptChanged", accept } });
    }

    // Hands a prepared batch back as the host gave it. The host compares the sources and
    // destination with what it stored under the id, so they are taken from `batch` and not built
    // again here.
    HostJson claim(HostJson const& batch, HostJson extra = {})
    {
        HostJson ids { { "retryBatchId", batch["batchId"] } };
        if (extra.is_object())
            ids.update(extra);
        return copy(batch["sources"], batch["destination"], ids);
    }
};

// Walks one batch through its life: prepared, refused for wrong claims, started, then spent. The
// refused claims come first on purpose, because the real claim after them shows that they did not
// use the batch up.
TEST(RetryFailedCommands, the_ledgers_record_is_retried_once_into_the_files_folder)
{
    FailedCopy fixture;
    auto& host = fixture.host;
    auto const history = host.call("get_transfer_history")["ok"];
    ASSERT_EQ(history[0]["nativeFailed"]["entries"].size(), 1u);
    // The identity is what a later preparation compares the source with. Without it the host has
    // to ask even when the file is unchanged, as the test of an older copy shows.
    EXPECT_TRUE(history[0]["nativeFailed"]["entries"][0]["identity"].is_object());

    auto const batches = fixture.prepare()["ok"];
    // Copying src into dest would have put the photo at dest/src/pics/photo.jpg. The batch names
    // the photo itself as its source, so its destination has to be the parent, dest/src/pics; with
    // dest the file would land two folders too high. The id holds the entry's id and a number that
    // grows with each batch: retry-5-1 here, retry-5-2 for the next one of the same entry.
    ASSERT_EQ(batches,
        (HostJson::array({ { { "batchId", "retry-5-1" }, { "sources", { fixture.photo } },
            { "destination", (fixture.dir / "dest" / "src" / "pics").string() }, { "symlinkMode", false },
            { "privacyGuard", true } } })));
    auto const batch = batches[0];

    HostJson const combined[] = { { { "verifiedDelivery", true } }, { { "workflowId", "w" } } };
    for (auto const& extra : combined)
        EXPECT_EQ(fixture.claim(batch, extra)["err"], "Start a new copy for Verified Delivery or a Saved Workflow.");
    // The id is right but the destination is dest and not dest/src/pics, so a known batch id alone
    // does not start a copy.
    EXPECT_EQ(
        fixture.copy(batch["sources"], (fixture.dir / "dest").string(), { { "retryBatchId", "retry-5-1" } })["err"],
        "This retry did not match its receipt, so it was not started.");
    // Counted after the refused claims, so the checks below measure just what the real claim adds.
    auto const started = host.events("transfer-started").size();

    auto const claimed = fixture.claim(batch);
    // The photo is still plain text, so this copy fails again. That is why the start is proved by
    // counting events and not by a good answer.
    EXPECT_EQ(host.events("transfer-started").size(), started + 1)
        << "the claimed batch started its copy: " << claimed.dump();
    // The batch is spent once its copy has started, even though that copy failed. Another try
    // needs a new preparation.
    EXPECT_EQ(fixture.claim(batch)["err"], batch_gone);
    EXPECT_EQ(host.events("transfer-started").size(), started + 1);
    EXPECT_EQ(host.finish(), 0);
}

// Two comparisons are at work: `prepare` holds the source against the file that failed, and a
// claim holds it against the file as it was when the batch was prepared. The steps build on each
// other, so their order can't be changed freely.
TEST(RetryFailedCommands, a_source_changed_or_replaced_asks_first_and_a_stale_batch_is_refused)
{
    FailedCopy fixture;
    auto& host = fixture.host;
    auto const first = fixture.prepare()["ok"][0];

    // Written between the preparation and the copy: nothing is copied.
    testkit::write_file(fixture.photo, "other text named like a photo");
    EXPECT_EQ(fixture.claim(first)["err"],
        "photo.jpg changed after Retry failed was chosen, so nothing was copied. Choose Retry failed again.");

    // The refused claim leaves the failed record alone, so the entry can be prepared again.
    // Without `accept` the answer is a question in an object with `kind` and `message`, where a
    // refused claim answers with a plain string.
    EXPECT_EQ(fixture.prepare()["err"],
        (HostJson { { "kind", "needs_confirmation" },
            { "message", "photo.jpg changed after the copy stopped. Retry with the version that's there now?" } }));
    // The preparation that ended in a question took no number: the first batch was retry-5-1 and
    // this one is retry-5-2.
    auto const renewed = fixture.prepare(true)["ok"][0];
    EXPECT_EQ(renewed["batchId"], "retry-5-2");
    // The source still differs from the one `first` was prepared with, yet the answer is that the
    // batch is gone and not that the photo changed.
    EXPECT_EQ(fixture.claim(first)["err"], batch_gone) << "replaced by the newer preparation";

    // Another file put in its place under the same name is no longer what failed.
    fs::remove(fixture.photo);
    // `accept` covers a changed file but not a missing one. This message gives the full path,
    // where the question gave just the file name.
    EXPECT_EQ(fixture.prepare(true)["err"],
        (HostJson { { "kind", "unavailable" },
            { "message", fixture.photo + " is no longer there. It may have been moved, renamed or deleted." } }));
    // The bytes are the same as those `renewed` was prepared with, but the file was removed and
    // created again. The host still counts it as changed, so equal name and content are not
    // enough.
    testkit::write_file(fixture.photo, "other text named like a photo");
    EXPECT_EQ(fixture.prepare()["err"]["kind"], "needs_confirmation");
    // The two preparations that ended in an error did not replace `renewed`: it is answered as
    // changed, not with `batch_gone`.
    EXPECT_EQ(fixture.claim(renewed)["err"],
        "photo.jpg changed after Retry failed was chosen, so nothing was copied. Choose Retry failed again.");

    fs::create_directories(fixture.dir / "elsewhere");
    // The space in front of the chosen folder is dropped by the host. The file keeps its place
    // below the new folder: dest/src/pics becomes elsewhere/src/pics, although the test created
    // just elsewhere.
    auto const moved = fixture.prepare(true, " " + (fixture.dir / "elsewhere").string())["ok"];
    EXPECT_EQ(moved[0]["destination"], (fixture.dir / "elsewhere" / "src" / "pics").string());
    EXPECT_EQ(host.finish(), 0);
}

// Starts the batch's copy without waiting for it, and waits for its first question or
// its answer.
HostJson claim_until_asked_or_done(FailedCopy& fixture, HostJson const& batch, int id)
{
    // Sent without waiting, because a copy that asks about a conflict does not answer until the
    // question is resolved. Waiting for the answer here, as `claim` does, would leave no chance to
    // resolve it.
    fixture.host.send({ { "id", id }, { "invoke", "copy_files" },
        { "args",
            { { "sources", batch["sources"] }, { "destination", batch["destination"] }, { "symlinkMode", false },
                { "privacyGuard", true }, { "retryBatchId", batch["batchId"] } } } });
    // The host prints events and answers in one stream. A line without an id reads as 0, so `id`
    // must not be 0 or any event would match.
    auto const line = fixture.host.wait_for([id](HostJson const& printed) {
        return printed.value("event", "") == "transfer-conflict" || printed.value("id", 0) == id;
    });
    // When nothing matched, the caller gets a JSON null. Calling `value` on that throws, which
    // fails the test and does not pass for an unasked copy.
    return line ? *line : HostJson();
}

TEST(RetryFailedCommands, a_retry_meets_the_destination_as_it_is_now)
{
    using privacy::testing::photo_with;
    // Each case changes the destination after the failed copy and before the retry is prepared,
    // and says what the retry has to make of it.
    struct Case {
        char const* name;
        std::function<void(FailedCopy&)> change;
        bool asked; // whether the retry asks before it writes
        std::string expected_file; // what dest/src/pics/photo.jpg holds after the retry
    };
    std::string const photo = photo_with("");
    std::vector<Case> const cases = {
        { "a_file_of_that_name_appeared_and_is_kept",
            [](FailedCopy& f) { testkit::write_file(f.dir / "dest" / "src" / "pics" / "photo.jpg", "theirs"); }, true,
            "theirs" },
        { "the_files_folder_was_removed", [](FailedCopy& f) { fs::remove_all(f.dir / "dest" / "src"); }, false, photo },
        { "nothing_changed", [](FailedCopy&) {}, false, photo },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FailedCopy fixture;
        // The source is mended before `prepare`, since a change after it would make the claim
        // fail. It also differs from the file that failed, so `prepare` is told to accept it.
        testkit::write_file(fixture.photo, photo); // mended: now a photo without a location
        c.change(fixture);
        auto const batch = fixture.prepare(true)["ok"][0];
        // The batch names the same folder even when dest/src has been removed; the copy then
        // creates it again.
        ASSERT_EQ(batch["destination"], (fixture.dir / "dest" / "src" / "pics").string());
        auto const first = claim_until_asked_or_done(fixture, batch, 700);
        // A question is printed before the answer. So the first matching line is the conflict in
        // the asked case and the answer with id 700 in the other two.
        ASSERT_EQ(first.value("event", "") == "transfer-conflict", c.asked) << first.dump();
        if (c.asked) {
            auto const payload = first["payload"];
            EXPECT_EQ(fixture.host.call("resolve_conflict",
                          { { "transferId", payload["transferId"] }, { "conflictToken", payload["conflictToken"] },
                              { "action", "skip" } })["ok"],
                nullptr);
        }
        // In the cases without a question this line was already returned above, so the wait has to
        // find lines that were read before. In the asked case the answer comes after the skip.
        auto const answer = fixture.host.wait_for([](HostJson const& line) { return line.value("id", 0) == 700; });
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)["ok"], nullptr) << answer->dump();
        EXPECT_EQ(testkit::read_file(fixture.dir / "dest" / "src" / "pics" / "photo.jpg"), c.expected_file);
        // The whole tree is compared, so a renamed second copy, a leftover part file or a nested
        // src/pics/src would show.
        EXPECT_EQ(testkit::tree_of(fixture.dir / "dest"),
            (std::vector<std::string> { "src", "src/pics", "src/pics/photo.jpg" }));
        EXPECT_EQ(fixture.host.finish(), 0);
    }
}

// The source is left as it was, so what stops each preparation is the destination. It is tried
// missing, then as a file, then with a chosen folder that does not exist, and each has its own
// message.
TEST(RetryFailedCommands, a_destination_that_vanished_is_named_and_another_can_be_chosen)
{
    FailedCopy fixture;
    fs::remove_all(fixture.dir / "dest");
    // The message names dest, the folder the copy was made into, and not the dest/src/pics a batch
    // would go to.
    EXPECT_EQ(fixture.prepare(true)["err"],
        (HostJson { { "kind", "missing_destination" },
            { "message",
                (fixture.dir / "dest").string()
                    + " can't be reached. It may have been moved, renamed or disconnected. Choose another "
                      "destination." } }));
    testkit::write_file(fixture.dir / "dest", "a file where the folder was");
    EXPECT_EQ(fixture.prepare(true)["err"]["message"],
        (fixture.dir / "dest").string() + " is not a folder. Choose another destination.");
    // The recorded destination is still a file at this point, but the chosen folder is the one
    // checked and named.
    EXPECT_EQ(fixture.prepare(true, (fixture.dir / "gone").string())["err"],
        (HostJson { { "kind", "missing_destination" },
            { "message",
                (fixture.dir / "gone").string() + " is not an available folder. Choose another destination." } }));
    EXPECT_EQ(testkit::read_file(fixture.dir / "dest"), "a file where the folder was");
    EXPECT_EQ(fixture.host.finish(), 0);
}

// The retry copies the photo straight into dest/src/pics, so its own failed file belongs there
// too. Adding src/pics a second time would give dest/src/pics/src/pics, which the check on the
// second batch rules out.
TEST(RetryFailedCommands, a_retry_that_fails_again_can_itself_be_retried)
{
    FailedCopy fixture;
    auto& host = fixture.host;
    auto const batch = fixture.prepare(true)["ok"][0];
    auto const again = fixture.claim(batch);
    ASSERT_TRUE(again.contains("err")) << again.dump();
    // The fixture's own copy printed the first transfer-started event; the last one is the
    // retry's.
    auto const retry_id = host.events("transfer-started").back()["payload"]["transferId"];
    HostJson entry { { "id", 6 }, { "timestamp", 2 }, { "sources", batch["sources"] },
        { "destination", batch["destination"] }, { "totalFiles", 1 }, { "filesCopied", 0 }, { "filesSkipped", 0 },
        { "filesErrored", 1 }, { "totalBytes", 0 }, { "elapsedSecs", 0 }, { "avgSpeedMbps", 0 } };
    ASSERT_EQ(
        host.call("append_transfer_history", { { "entry", entry }, { "nativeTransferId", retry_id } })["ok"], nullptr);

    // Called directly because `fixture.prepare` is bound to entry 5. `destinationOverride` is left
    // out here and the command takes that.
    auto const second = host.call("prepare_retry_failed", { { "transferId", "6" }, { "acceptChanged", false } });
    ASSERT_TRUE(second.contains("ok")) << second.dump();
    EXPECT_EQ(second["ok"][0]["sources"], batch["sources"]);
    EXPECT_EQ(second["ok"][0]["destination"], batch["destination"]) << "not one folder deeper";
    // Mending the photo changes it from the one that failed, so this second preparation has to
    // accept the change. Its batch replaces the one in `second`.
    testkit::write_file(fixture.photo, privacy::testing::photo_with(""));
    auto const mended = host.call("prepare_retry_failed", { { "transferId", "6" }, { "acceptChanged", true } });
    ASSERT_EQ(fixture.claim(mended["ok"][0])["ok"], nullptr);
    EXPECT_EQ(
        testkit::read_file(fixture.dir / "dest" / "src" / "pics" / "photo.jpg"), privacy::testing::photo_with(""));
    EXPECT_EQ(host.finish(), 0);
}

// The history is written by hand before the host starts, with a receipt and without the
// `nativeFailed` record the other tests get from the host.
TEST(RetryFailedCommands, an_older_copy_is_retried_from_its_receipt_after_asking)
{
    testkit::TempDir dir;
    auto const data = dir / "data";
    testkit::write_file(dir / "src" / "a.txt", "a");
    fs::create_directories(dir / "dest");
    // The path in `failed` begins with the source folder's own name: src/a.txt below the source
    // dir/src is the file dir/src/a.txt, and it belongs in dest/src. The entry has id 1 and its
    // receipt id 8, so the test can tell which of them finds the receipt.
    auto const line = HostJson { { "id", 1 }, { "timestamp", 1 }, { "sources", HostJson::array() },
        { "destination", (dir / "dest").string() }, { "totalFiles", 1 }, { "filesCopied", 0 }, { "filesSkipped", 0 },
        { "filesErrored", 1 }, { "totalBytes", 0 }, { "elapsedSecs", 0 }, { "avgSpeedMbps", 0 },
        { "receipt",
            { { "id", 8 }, { "version", 1 }, { "failed", { { { "relativeOutputPath", "src/a.txt" } } } },
                { "sources", { (dir / "src").string() } }, { "destination", (dir / "dest").string() },
                { "options", { { "symlinkMode", false }, { "privacyGuard", false } } } } } };
    testkit::write_file(data / "history.jsonl", line.dump() + "\n");
    testkit::HostProcess host({ .data_dir = data });
    auto prepare = [&](std::string const& id, bool accept) {
        return host.call("prepare_retry_failed", { { "transferId", id }, { "acceptChanged", accept } });
    };
    EXPECT_EQ(prepare("1", false)["err"]["message"], "This receipt has no per-file record of its failed files.")
        << "the receipt's id names the entry";
    // The file was never touched, but with no identity recorded the host can't know that, so it
    // asks.
    EXPECT_EQ(prepare("8", false)["err"],
        (HostJson { { "kind", "needs_confirmation" },
            { "message",
                "Fenk can't confirm that a.txt is what the copy failed on, because this copy was made before Fenk "
                "recorded failed files. Retry with the version that's there now?" } }));
    auto const batch = prepare("8", true)["ok"][0];
    EXPECT_EQ(batch["sources"], HostJson::array({ (dir / "src" / "a.txt").string() }));
    // Privacy Guard is off in the receipt's options, so the claim sends it off as well.
    ASSERT_EQ(host.call("copy_files",
                  { { "sources", batch["sources"] }, { "destination", batch["destination"] }, { "symlinkMode", false },
                      { "privacyGuard", false }, { "retryBatchId", batch["batchId"] } })["ok"],
        nullptr);
    EXPECT_EQ(testkit::read_file(dir / "dest" / "src" / "a.txt"), "a");
    // The id is sent as a number. A bad argument is answered with a plain string and not with the
    // `kind` and `message` object, so reading it as a string is part of the check.
    EXPECT_TRUE(host.call("prepare_retry_failed", { { "transferId", 8 }, { "acceptChanged", true } })["err"]
                    .get<std::string>()
                    .starts_with("invalid args `transferId`"));
    EXPECT_EQ(host.finish(), 0);
}

TEST(RetryFailedCommands, a_source_whose_name_is_not_utf8_keeps_its_identity_in_the_record)
{
    testkit::TempDir dir;
    // The byte FF never occurs in UTF-8, so this name can't stand in JSON as it is. The copy is
    // therefore given the folder src, and the host comes upon the file itself.
    testkit::write_file(dir / "src" / "b\xFF.jpg", "plain text named like a photo");
    testkit::HostProcess host({ .data_dir = dir / "data" });
    auto const copied = host.call("copy_files",
        { { "sources", { (dir / "src").string() } }, { "destination", (dir / "dest").string() },
            { "symlinkMode", false }, { "privacyGuard", true } });
    ASSERT_TRUE(copied.contains("err")) << copied.dump();
    auto const id = host.events("transfer-started").back()["payload"]["transferId"];
    // The entry's own `sources` are empty: the failed file comes from the host's record of the
    // transfer, not from here.
    HostJson entry { { "id", 6 }, { "timestamp", 1 }, { "sources", HostJson::array() },
        { "destination", (dir / "dest").string() }, { "totalFiles", 1 }, { "filesCopied", 0 }, { "filesSkipped", 0 },
        { "filesErrored", 1 }, { "totalBytes", 0 }, { "elapsedSecs", 0 }, { "avgSpeedMbps", 0 } };
    ASSERT_EQ(host.call("append_transfer_history", { { "entry", entry }, { "nativeTransferId", id } })["ok"], nullptr);

    auto const failed = host.call("get_transfer_history")["ok"][0]["nativeFailed"]["entries"][0];
    // The bad byte is shown as the replacement character U+FFFD. No file has that name, so a retry
    // that looks for this text reports the source as gone, though the file with the raw byte is
    // still there.
    std::string const shown = (dir / "src").string() + "/b\uFFFD.jpg";
    EXPECT_EQ(failed["source"], shown) << "the history keeps the display text";
    EXPECT_TRUE(failed["identity"].is_object()) << "the identity was read through the name's own bytes";
    EXPECT_EQ(host.call("prepare_retry_failed", { { "transferId", "6" }, { "acceptChanged", true } })["err"]["message"],
        shown + " is no longer there. It may have been moved, renamed or deleted.");
    EXPECT_EQ(host.finish(), 0);
}

// A link copy and a copy through a saved workflow stop at a folder that refuses
// them: the retry keeps the copy's kind and goes to the folder the files were meant for.
TEST(RetryFailedCommands, a_link_copy_and_a_workflow_copy_are_retried_as_they_were_made)
{
    struct Row {
        char const* name;
        bool links;
        bool workflow;
    };
    Row const rows[] = { { "links", true, false }, { "workflow", false, true } };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        testkit::HostProcess host { { .data_dir = dir / "data" } };
        testkit::write_file(dir / "src/sub/b.txt", "b");
        fs::create_directories(dir / "dest/src/sub");
        // Held in an optional so that it can be lifted in the middle of the test. It is declared
        // after `dir`, so on an early return it is also let go before the folder is removed.
        std::optional<testkit::ImmutableFolder> frozen(std::in_place, dir / "dest/src/sub");
        // A skip returns from the test function, so the rows after this one are not run either.
        if (!frozen->is_set())
            GTEST_SKIP() << testkit::immutable_unavailable;
        HostJson args { { "sources", { (dir / "src").string() } }, { "destination", (dir / "dest").string() },
            { "symlinkMode", row.links }, { "privacyGuard", false } };
        if (row.workflow) {
            auto const saved = host.call("save_workflow",
                { { "id", nullptr }, { "name", "W" }, { "destination", (dir / "dest").string() },
                    { "verifiedDelivery", false } });
            args["workflowId"] = saved["ok"]["id"];
            // The request names a folder other than the workflow's. The files must still go to
            // dest, and the last checks show that elsewhere was never created.
            args["destination"] = (dir / "elsewhere").string();
        }
        ASSERT_TRUE(host.call("copy_files", args).contains("err"));
        auto const id = host.events("transfer-started").back()["payload"]["transferId"];
        auto const entry = failed_copy_entry(dir / "src", dir / "dest");
        ASSERT_EQ(
            host.call("append_transfer_history", { { "entry", entry }, { "nativeTransferId", id } })["ok"], nullptr);
        // The source has not changed since the failure, so no question comes even though the
        // change is not accepted.
        auto const batches = host.call("prepare_retry_failed",
            { { "transferId", "5" }, { "destinationOverride", nullptr }, { "acceptChanged", false } })["ok"];
        ASSERT_EQ(batches.size(), 1u) << batches.dump();
        EXPECT_EQ(batches[0]["destination"], (dir / "dest/src/sub").string());
        EXPECT_EQ(batches[0]["symlinkMode"], row.links);

        frozen.reset();
        // The workflow row sends no `workflowId`, because the host refuses one together with a
        // batch id. The batch's destination already lies in the workflow's folder.
        HostJson retry { { "sources", batches[0]["sources"] }, { "destination", batches[0]["destination"] },
            { "symlinkMode", batches[0]["symlinkMode"] }, { "privacyGuard", batches[0]["privacyGuard"] },
            { "retryBatchId", batches[0]["batchId"] } };
        EXPECT_EQ(host.call("copy_files", retry)["ok"], nullptr);
        EXPECT_EQ(testkit::read_file(dir / "dest/src/sub/b.txt"), "b");
        // Reading b.txt gives "b" for a link and for a real copy alike, so the kind of file is
        // checked on its own.
        EXPECT_EQ(fs::is_symlink(dir / "dest/src/sub/b.txt"), row.links);
        EXPECT_FALSE(fs::exists(dir / "elsewhere"));
        EXPECT_EQ(host.finish(), 0);
    }
}

} // namespace
} // namespace fenk
