// Retry failed: plans from the ledger's record and from a receipt, the path rules,
// the batches' ids and the claim.

#include <filesystem>

#include <gtest/gtest.h>

#include "records/retry_claim.h"
#include "records/retry_paths.h"
#include "records/retry_planner.h"
#include "records/source_identity.h"
#include "support/json_value.h"
#include "testkit/temp_dir.h"

namespace fenk::records {
namespace {

namespace fs = std::filesystem;

// A history of one copy from `dir`/src to `dir`/dst whose files failed: each
// failed source is recorded with its identity as it is now.
struct RetryFixture {
    // Both trees of a test hang under this one directory, so an expected path or message is built
    // from src() and dst() rather than written out.
    testkit::TempDir dir;
    // Shared by the prepare and claim calls of one test. Batches stay in it between calls, and the
    // tests that check an id expect the first batch stored in a new fixture to get number 1.
    RetryPlans plans;

    std::string src(std::string_view name) const { return (dir / "src" / std::string(name)).string(); }
    std::string dst() const { return (dir / "dst").string(); }

    // Writes the source before reading its identity, so the entry describes the four bytes of
    // "data" as they lie on disk. A test that wants a changed source has to rewrite the file after
    // this call.
    FailedEntry failed(std::string_view relative)
    {
        auto const source = src(relative);
        testkit::write_file(source, "data");
        FailedEntry entry { .source = source, .relative_output_path = std::string(relative), .error = "boom" };
        // The identity is optional in a record: when it can't be read, the entry simply goes
        // without one.
        if (auto identity = capture_source_identity(source))
            entry.identity = *identity;
        return entry;
    }

    // Leaves the receipt unset, so the planner has the native record alone to work from. The
    // default id 17 is the number that prepare() asks for as the text "17".
    std::vector<HistoryEntry> ledger_history(std::vector<FailedEntry> entries, std::uint64_t id = 17)
    {
        // The planner refuses a destination that doesn't exist, so the folder has to be there
        // before any plan can succeed.
        fs::create_directories(dst());
        HistoryEntry entry { .id = id, .destination = dst() };
        // Privacy guard is on and symlink mode stays unset here, the reverse of what receipt()
        // writes. The expected batches therefore also show which of the two records the options
        // were taken from.
        entry.native_failed
            = FailedRecord { .destination = dst(), .privacy_guard = true, .entries = std::move(entries) };
        return { entry };
    }

    // The counterpart of ledger_history(): native_failed stays empty, which makes the planner fall
    // back on the receipt's JSON.
    std::vector<HistoryEntry> receipt_history(Json receipt, std::uint64_t id = 17)
    {
        fs::create_directories(dst());
        HistoryEntry entry { .id = id, .destination = dst() };
        entry.receipt = std::move(receipt);
        return { entry };
    }

    // A failed row carries a relative output path and nothing else, neither source nor identity.
    // The planner has to find the source through the separate "sources" list, and it has nothing
    // to compare the file with.
    Json receipt(std::vector<std::string> const& failed, std::vector<std::string> const& sources)
    {
        Json rows = Json::array();
        for (auto const& relative : failed)
            rows.push_back({ { "relativeOutputPath", relative } });
        return Json { { "id", 17 }, { "version", 1 }, { "failed", rows }, { "sources", sources },
            { "destination", dst() }, { "options", { { "symlinkMode", true }, { "privacyGuard", false } } } };
    }

    // The id is text because the request carries it as text, which lets a test ask for something
    // that isn't a number. With `accept` false, a source that can't be confirmed ends in a
    // question instead of a batch.
    auto prepare(std::vector<HistoryEntry> const& history, bool accept = false,
        std::optional<std::string> override_folder = std::nullopt, std::string id = "17")
    {
        return prepare_retry_failed(plans, history,
            RetryRequest { .transfer_id = std::move(id),
                .destination_override = std::move(override_folder),
                .accept_changed = accept });
    }
};

// The tests compare whole ActionErrors, kind and text together. This shortens the kind for
// refusals that neither a confirmation nor another destination would settle.
ActionError unavailable_error(std::string text) { return { ActionErrorKind::Unavailable, std::move(text) }; }

TEST(RetryPaths, relative_paths_names_and_joins)
{
    // Each text breaks a rule for the parts between slashes: no empty part (which also rules out a
    // leading, trailing or doubled slash), no "." or ".." part, no colon and no backslash. "a//b",
    // for example, would split into "a", "" and "b".
    for (auto const* unsafe : { "", "/x", "x/", "a//b", "a/../b", "./a", "..", "a:b", "a\\b" })
        EXPECT_EQ(split_relative_output_path(unsafe).error(),
            unavailable_error("This receipt has an unsafe file path and cannot be retried."))
            << unsafe;
    // The last part is the file's name, and the parts before it are the folders below the
    // destination.
    EXPECT_EQ(
        *split_relative_output_path("photos/2024/a.jpg"), (std::vector<std::string> { "photos", "2024", "a.jpg" }));

    // A trailing slash doesn't hide the name, but a text of slashes alone has no name in it and
    // comes back whole.
    EXPECT_EQ(path_file_name("/home/me/photos/"), "photos");
    EXPECT_EQ(path_file_name("a.txt"), "a.txt");
    EXPECT_EQ(path_file_name("//"), "//");
    EXPECT_EQ(path_file_name("/x/back\\slash"), "back\\slash") << "a backslash is part of a name here";
    // Exactly one slash joins the root and the first part, whether or not the root already ends in
    // one.
    EXPECT_EQ(join_path_parts("/backup/", { "x", "y" }), "/backup/x/y");
    EXPECT_EQ(join_path_parts("/", { "x" }), "/x");
    // An empty parent and no parent are different answers. "/photos" has a slash with nothing
    // before it, giving "", while "photos" has no slash at all and gives nullopt.
    EXPECT_EQ(parent_path_text("/photos"), "");
    EXPECT_EQ(parent_path_text("/home/me/photos/"), "/home/me");
    EXPECT_EQ(parent_path_text("photos"), std::nullopt);
}

TEST(RetryPlanner, the_ledgers_record_gives_one_batch_per_target_folder_in_order)
{
    RetryFixture fixture;
    // The first and third files share a target folder, and b.txt stands between them. Batches are
    // ordered by the first file of their folder: photos/2024 comes first with a.jpg and c.jpg,
    // then the destination itself with b.txt.
    auto const history = fixture.ledger_history(
        { fixture.failed("photos/2024/a.jpg"), fixture.failed("b.txt"), fixture.failed("photos/2024/c.jpg") });
    auto const batches = fixture.prepare(history);
    ASSERT_TRUE(batches) << batches.error().message;
    ASSERT_EQ(batches->size(), 2u);
    EXPECT_EQ((*batches)[0],
        (RetryBatch { .batch_id = "retry-17-1",
            .sources = { fixture.src("photos/2024/a.jpg"), fixture.src("photos/2024/c.jpg") },
            .destination = fixture.dst() + "/photos/2024",
            .privacy_guard = true }));
    EXPECT_EQ((*batches)[1],
        (RetryBatch { .batch_id = "retry-17-2",
            .sources = { fixture.src("b.txt") },
            .destination = fixture.dst(),
            .privacy_guard = true }));
    // Compares the text itself, so the names and order of the keys are fixed along with the
    // values. symlinkMode is written even when it is false.
    EXPECT_EQ(json_compact(retry_batch_json((*batches)[1])),
        "{\"batchId\":\"retry-17-2\",\"sources\":[\"" + fixture.src("b.txt") + "\"],\"destination\":\"" + fixture.dst()
            + "\",\"symlinkMode\":false,\"privacyGuard\":true}");

    // A one-part path keeps the destination as written; a deeper one is joined.
    auto slashed = history;
    slashed[0].native_failed->destination += "/";
    // Drops c.jpg and keeps a.jpg and b.txt, so there are still two target folders and two batches
    // to look at.
    slashed[0].native_failed->entries.resize(2);
    auto const again = fixture.prepare(slashed);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)[0].destination, fixture.dst() + "/photos/2024");
    EXPECT_EQ((*again)[1].destination, fixture.dst() + "/");
    EXPECT_EQ((*again)[0].batch_id, "retry-17-3") << "the numbers run on through the process";
    // The second preparation stored numbers 3 and 4 for entry 17. Had numbers 1 and 2 stayed,
    // there would be four batches here, and an older plan could still be claimed.
    EXPECT_EQ(fixture.plans.batches.size(), 2u) << "the earlier batches of the entry were replaced";
}

TEST(RetryPlanner, sources_that_changed_vanished_were_replaced_or_were_never_recorded)
{
    RetryFixture fixture;
    auto const a = fixture.failed("a.txt");
    auto const b = fixture.failed("b.txt");
    auto const history = fixture.ledger_history({ a, b });

    // Grows the file from 4 to 11 bytes, so the size alone tells it from the recorded one,
    // whatever the clock's resolution. b.txt is untouched and isn't named in the question.
    testkit::write_file(a.source, "longer data");
    auto const changed = fixture.prepare(history);
    EXPECT_EQ(changed.error(),
        (ActionError { ActionErrorKind::NeedsConfirmation,
            "a.txt changed after the copy stopped. Retry with the version that's there now?" }));
    // A question stores nothing. Batches come from a second call that accepts the change.
    EXPECT_TRUE(fixture.plans.batches.empty());

    // Another file under the same name: same size, same time, but another file.
    auto const time = fs::last_write_time(b.source);
    // Removing the name first makes the next write create a new file instead of rewriting the old
    // one in place.
    fs::remove(b.source);
    testkit::write_file(b.source, "data");
    fs::last_write_time(b.source, time);
    // a.txt still differs from its record, so both files are named, in the order of the entries.
    // With two names the sentence turns to the plural: "versions that are" in place of "version
    // that's".
    EXPECT_EQ(fixture.prepare(history).error().message,
        "a.txt, b.txt changed after the copy stopped. Retry with the versions that are there now?");

    // The same history passes once the change is accepted. Its batch gets number 1, so the two
    // questions before it used up no number.
    auto const accepted = fixture.prepare(history, true);
    ASSERT_TRUE(accepted);
    auto const& stored = fixture.plans.batches.at("retry-17-1");
    // The stored identity is that of the 11-byte file, not the one in the ledger. A later claim
    // compares the source with this, so accepting a change covers the version seen now and no
    // version written afterwards.
    EXPECT_EQ(stored.identities.at(0), *capture_source_identity(a.source)) << "the identities found now are kept";

    auto unrecorded = history;
    unrecorded[0].native_failed->entries[0].identity.reset();
    EXPECT_EQ(fixture.prepare(unrecorded).error().kind, ActionErrorKind::NeedsConfirmation);

    // Acceptance covers a changed file, not one that is gone: `accept` is true here and the plan
    // is still refused.
    fs::remove(a.source);
    EXPECT_EQ(fixture.prepare(history, true).error(),
        unavailable_error(a.source + " is no longer there. It may have been moved, renamed or deleted."));
    // A folder now stands under the source's name, so the path exists but can't be retried as a
    // file. It gets its own text, different from the one for a vanished source.
    fs::create_directories(a.source);
    EXPECT_EQ(fixture.prepare(history, true).error(),
        unavailable_error(a.source + " is no longer a file, so it was not retried."));
    // What remains is the batch accepted above. The refusals since then neither removed it nor
    // added to it.
    EXPECT_EQ(fixture.plans.batches.size(), 1u) << "a failed preparation leaves the batches as they were";
}

TEST(RetryPlanner, refusals_of_the_entry_its_sources_and_its_destination)
{
    RetryFixture fixture;
    // A recorded, unchanged source, which prepares without a question. A row below alters one
    // thing about this case, so its refusal can be traced to that.
    auto const entry = fixture.failed("a.txt");
    auto const history = fixture.ledger_history({ entry });
    struct Row {
        char const* what;
        // A function rather than a value: the row's history is built when the loop reaches it.
        std::function<std::vector<HistoryEntry>()> history;
        std::string id;
        std::optional<std::string> override_folder;
        ActionError expected;
    };
    // Makes a row's history from the good one: copy it, alter its first entry, return the copy.
    // `change` is captured by value because the parameter is gone by the time the row runs, while
    // `history` outlives the rows and is held by reference.
    auto with = [&](auto change) {
        return [&, change] {
            auto changed = history;
            change(changed[0]);
            return changed;
        };
    };
    // One answer serves an unknown id, an id that isn't a number, an empty history, and an entry
    // with neither kind of record.
    auto const no_record = unavailable_error("This receipt has no per-file record of its failed files.");
    // The verified row keeps its usable native record and gives "verifiedDelivery" a null value,
    // so the key's presence alone refuses the retry. Blank and relative destinations share a text
    // that quotes no path, while a vanished folder or a file is named. The override row pads its
    // path with spaces, and the message shows it trimmed.
    Row const rows[] = {
        { "no such id", [&] { return history; }, "18", {}, no_record },
        { "no number", [&] { return history; }, "seventeen", {}, no_record },
        { "empty history", [] { return std::vector<HistoryEntry> {}; }, "17", {}, no_record },
        { "neither record nor receipt", with([](HistoryEntry& e) { e.native_failed.reset(); }), "17", {}, no_record },
        { "verified copy", with([](HistoryEntry& e) {
             e.receipt = Json { { "verifiedDelivery", nullptr } };
         }),
            "17", {}, unavailable_error("Start a new verified copy to retry a Verified Delivery.") },
        { "nothing failed", with([](HistoryEntry& e) { e.native_failed->entries.clear(); }), "17", {},
            unavailable_error("No failed files to retry.") },
        { "unsafe path", with([](HistoryEntry& e) { e.native_failed->entries[0].relative_output_path = "../a.txt"; }),
            "17", {}, unavailable_error("This receipt has an unsafe file path and cannot be retried.") },
        { "relative source", with([](HistoryEntry& e) { e.native_failed->entries[0].source = "src/a.txt"; }), "17", {},
            unavailable_error("The original source for a.txt is not recorded.") },
        { "blank destination", with([](HistoryEntry& e) { e.native_failed->destination = " \t"; }), "17", {},
            { ActionErrorKind::MissingDestination,
                "This copy has no usable destination folder recorded. Choose another destination." } },
        { "relative destination", with([](HistoryEntry& e) { e.native_failed->destination = "dst"; }), "17", {},
            { ActionErrorKind::MissingDestination,
                "This copy has no usable destination folder recorded. Choose another destination." } },
        { "vanished destination",
            with([&](HistoryEntry& e) { e.native_failed->destination = fixture.dst() + "/gone"; }), "17", {},
            { ActionErrorKind::MissingDestination,
                fixture.dst()
                    + "/gone can't be reached. It may have been moved, renamed or disconnected. Choose another "
                      "destination." } },
        { "file destination", with([&](HistoryEntry& e) { e.native_failed->destination = entry.source; }), "17", {},
            { ActionErrorKind::MissingDestination, entry.source + " is not a folder. Choose another destination." } },
        { "override of a file", [&] { return history; }, "17", " " + entry.source + " ",
            { ActionErrorKind::MissingDestination,
                entry.source + " is not an available folder. Choose another destination." } },
    };
    for (auto const& row : rows) {
        auto const answer = fixture.prepare(row.history(), false, row.override_folder, row.id);
        // Stops the test on an unexpected success, because error() may be read only when there is
        // no value.
        ASSERT_FALSE(answer) << row.what;
        EXPECT_EQ(answer.error(), row.expected) << row.what;
    }
    EXPECT_TRUE(fixture.plans.batches.empty());

    // A blank override is no override; a usable one is used trimmed.
    EXPECT_EQ(fixture.prepare(history, false, "  ")->at(0).destination, fixture.dst());
    // An override has to be an existing folder too, so it is created before it is asked for.
    fs::create_directories(fixture.dir / "elsewhere");
    EXPECT_EQ(fixture.prepare(history, false, " " + (fixture.dir / "elsewhere").string() + "\n")->at(0).destination,
        (fixture.dir / "elsewhere").string());
}

TEST(RetryPlanner, a_receipt_matches_rows_to_recorded_sources_and_always_asks)
{
    RetryFixture fixture;
    // The files exist and nobody touches them during the test, so the question below comes from
    // the missing identity and not from a change.
    testkit::write_file(fixture.src("photos/a.jpg"), "a");
    testkit::write_file(fixture.src("b.txt"), "b");
    // The first part of a failed path is matched to the name of a recorded source, and the
    // remaining parts are followed below that source. "photos/a.jpg" matches the folder src/photos
    // and leads to src/photos/a.jpg, while "b.txt" matches the file src/b.txt itself.
    auto const history = fixture.receipt_history(
        fixture.receipt({ "photos/a.jpg", "b.txt" }, { fixture.src("photos"), fixture.src("b.txt") }));
    // A receipt says which paths failed but not what the files looked like, so no comparison can
    // spare the question. Its text names files without their folders.
    EXPECT_EQ(fixture.prepare(history).error(),
        (ActionError { ActionErrorKind::NeedsConfirmation,
            "Fenk can't confirm that a.jpg, b.txt is what the copy failed on, because this copy was made before Fenk "
            "recorded failed files. Retry with the versions that are there now?" }));
    auto const batches = fixture.prepare(history, true);
    ASSERT_TRUE(batches) << batches.error().message;
    ASSERT_EQ(batches->size(), 2u);
    // Symlink mode on and privacy guard off are the receipt's own options. The target folder
    // follows the failed path, dst plus "photos", not the place of the source.
    EXPECT_EQ((*batches)[0],
        (RetryBatch { .batch_id = "retry-17-1",
            .sources = { fixture.src("photos/a.jpg") },
            .destination = fixture.dst() + "/photos",
            .symlink_mode = true }));
    EXPECT_EQ((*batches)[1].sources, std::vector<std::string> { fixture.src("b.txt") });

    struct Row {
        char const* what;
        Json receipt;
        std::string message;
    };
    auto receipt = [&](std::vector<std::string> const& failed, std::vector<std::string> const& sources) {
        return fixture.receipt(failed, sources);
    };
    // Starts from a receipt that would be retried and replaces one key, so that key is the reason
    // for the refusal.
    auto changed = [&](char const* key, Json value) {
        auto json = receipt({ "b.txt" }, { fixture.src("b.txt") });
        json[key] = std::move(value);
        return json;
    };
    // Names are matched by exact letter case, and two sources of one name are refused rather than
    // guessed between. "Vanished" does find its source folder and fails one step later, at the
    // file. Version has to be the integer 1: 1.0 is equal in value but is a fraction type in JSON,
    // and gets the same answer as 2.
    Row const rows[] = {
        { "never recorded", receipt({ "c.txt" }, { fixture.src("b.txt") }),
            "The original source for c.txt is not recorded." },
        { "names differ in case only", receipt({ "B.txt" }, { fixture.src("b.txt") }),
            "The original source for B.txt is not recorded." },
        { "two sources of one name", receipt({ "b.txt" }, { fixture.src("b.txt"), "/elsewhere/b.txt" }),
            "More than one source is named b.txt, so the failed file cannot be matched safely." },
        { "relative recorded source", receipt({ "b.txt" }, { "b.txt" }),
            "The original source for b.txt is not recorded." },
        { "row without a path", receipt({ "" }, { fixture.src("b.txt") }),
            "This receipt has an unsafe file path and cannot be retried." },
        { "vanished", receipt({ "photos/gone.jpg" }, { fixture.src("photos") }),
            fixture.src("photos/gone.jpg") + " is no longer there. It may have been moved, renamed or deleted." },
        { "version 2", changed("version", 2),
            "This copy finished before Fenk kept per-file receipts, so its failed files are not known." },
        { "version 1.0", changed("version", 1.0),
            "This copy finished before Fenk kept per-file receipts, so its failed files are not known." },
        { "no failed list", changed("failed", "b.txt"), "This receipt has no per-file record of its failed files." },
        { "empty failed list", changed("failed", Json::array()), "No failed files to retry." },
    };
    for (auto const& row : rows) {
        // Accepts in advance, so that the confirmation question can't take the place of the
        // refusal a row is about.
        auto const answer = fixture.prepare(fixture.receipt_history(row.receipt), true);
        ASSERT_FALSE(answer) << row.what;
        EXPECT_EQ(answer.error().message, row.message) << row.what;
    }
}

TEST(RetryClaim, a_batch_starts_one_copy_of_exactly_what_was_prepared)
{
    RetryFixture fixture;
    auto const a = fixture.failed("x/a.txt");
    auto const history = fixture.ledger_history({ a });
    // The failed path "x/a.txt" makes dst/x the batch's destination, so the plain dst() can serve
    // below as a wrong one.
    auto const batch = fixture.prepare(history)->at(0);
    // Symlink mode is fixed at false, as batches from the ledger fixture have it. The other values
    // of a claim can be varied one at a time.
    auto claim = [&](std::string const& id, std::vector<std::string> const& sources, std::string const& destination,
                     bool privacy_guard = true) {
        return claim_retry_batch(fixture.plans, id, sources, destination, false, privacy_guard);
    };
    std::string const mismatch = "This retry did not match its receipt, so it was not started.";
    // The three claims differ from the batch in the destination, the privacy guard and a repeated
    // source. The doubled list names no file outside the batch and is refused all the same, since
    // the claim must repeat the prepared list. None of them uses up the batch.
    EXPECT_EQ(claim(batch.batch_id, batch.sources, fixture.dst()).error(), mismatch);
    EXPECT_EQ(claim(batch.batch_id, batch.sources, batch.destination, false).error(), mismatch);
    EXPECT_EQ(claim(batch.batch_id, { a.source, a.source }, batch.destination).error(), mismatch);

    // Grows the source from 4 to 17 bytes after the plan was made. The claim itself is now
    // correct, so this is the identity check made at the start of the copy.
    testkit::write_file(a.source, "written meanwhile");
    EXPECT_EQ(claim(batch.batch_id, batch.sources, batch.destination).error(),
        "a.txt changed after Retry failed was chosen, so nothing was copied. Choose Retry failed again.");
    EXPECT_TRUE(fixture.plans.batches.contains(batch.batch_id)) << "a refused claim leaves the batch";

    // The source no longer fits the ledger, so this preparation has to accept the change. It
    // stores a batch under a new id and replaces the old one.
    auto const renewed = fixture.prepare(history, true)->at(0);
    // Sources and destination are the same in both batches, so the id alone decides that this
    // claim is out of date.
    EXPECT_EQ(claim(batch.batch_id, batch.sources, batch.destination).error(),
        "This retry already started or was replaced by a newer one. Nothing was copied.");
    // A claim that succeeds takes the batch out. The same claim made again finds nothing, which
    // keeps one plan from starting two copies.
    EXPECT_TRUE(claim(renewed.batch_id, renewed.sources, renewed.destination));
    EXPECT_EQ(claim(renewed.batch_id, renewed.sources, renewed.destination).error(),
        "This retry already started or was replaced by a newer one. Nothing was copied.");
}

} // namespace
} // namespace fenk::records
