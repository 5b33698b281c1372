// The failed-file ledger fed by a copy's events, and the identities it keeps.

#include <gtest/gtest.h>

#include "platform/file_identity.h"
#include "records/failed_ledger.h"
#include "records/ledger_events.h"
#include "records/source_identity.h"
#include "support/json_value.h"
#include "testkit/temp_dir.h"

namespace fenk::records {
namespace {

// Opens a record for one copy. The event is noted but not consumed, hence the false; the closing
// true comes back as the record's privacy_guard.
void start(FailedLedger& ledger, std::string const& id, std::string const& destination = "/d")
{
    EXPECT_FALSE(
        record_ledger_event(ledger, "transfer-started", Json { { "transferId", id } }, destination, false, true));
}

// Reports one failed entry and returns whether the ledger consumed the event. Only the id and the
// source vary, so tests can check the output path and the error against fixed values.
bool fail(FailedLedger& ledger, std::string const& id, std::string const& source)
{
    return record_ledger_event(ledger, "transfer-failed-entry",
        Json { { "transferId", id }, { "source", source }, { "relativeOutputPath", "x/a" }, { "error", "boom" } }, "/d",
        false, true);
}

TEST(FailedLedger, keeps_the_last_32_copies_and_consumes_every_failed_entry)
{
    FailedLedger ledger;
    for (int copy = 1; copy <= 33; ++copy)
        start(ledger, std::to_string(copy));
    // The 33rd start pushes out the oldest record, so copy 1 is gone and copy 2 stands in front.
    EXPECT_EQ(ledger.records.size(), 32u);
    EXPECT_EQ(ledger.records.front().transfer_id, "2");

    EXPECT_TRUE(fail(ledger, "nobody", "/missing")) << "consumed even without a record";
    // Other events are passed on, not consumed, even when they report an error.
    EXPECT_FALSE(record_ledger_event(ledger, "transfer-error", Json::object(), "/d", false, false));
    EXPECT_FALSE(take_failed_record(ledger, "1")) << "evicted";
    auto const record = take_failed_record(ledger, "33");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->destination, "/d");
    EXPECT_TRUE(record->privacy_guard);
    EXPECT_TRUE(record->entries.empty());
    EXPECT_FALSE(take_failed_record(ledger, "33")) << "taken once";
}

TEST(FailedLedger, entries_go_to_the_oldest_record_of_an_id_which_is_taken_first)
{
    FailedLedger ledger;
    start(ledger, "7", "/first");
    start(ledger, "7", "/second");
    // Two copies share the id 7. The entry lands in the older record, and taking by id also
    // returns that one first, so the entry stays with /first.
    EXPECT_TRUE(fail(ledger, "7", "/missing"));
    auto const first = take_failed_record(ledger, "7");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->destination, "/first");
    ASSERT_EQ(first->entries.size(), 1u);
    EXPECT_EQ(first->entries[0].relative_output_path, "x/a");
    EXPECT_EQ(first->entries[0].error, "boom");
    EXPECT_FALSE(first->entries[0].identity) << "a deleted source has no identity";
    EXPECT_EQ(take_failed_record(ledger, "7")->destination, "/second");

    // A record put back can be taken again unchanged, entries included. The ledger is empty at
    // this point, so nothing else can answer to the id 7.
    put_back_failed_record(ledger, "7", *first);
    EXPECT_EQ(take_failed_record(ledger, "7"), first);
}

TEST(FailedLedger, identities_of_files_and_of_what_is_no_regular_file)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "file", "12345");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_directory_symlink(dir / "folder", dir / "folder-link");

    auto const identity = capture_source_identity(dir / "file");
    ASSERT_TRUE(identity);
    // Links are followed here, and the identity must agree field by field with these platform
    // facts; the file index is kept as hex text.
    auto const facts = platform::facts_of_path(dir / "file", platform::Links::Follow).value();
    EXPECT_EQ(identity->size, 5u);
    EXPECT_EQ(identity->volume, facts.identity.volume);
    EXPECT_EQ(identity->file_index, facts.identity.file_id_hex());
    EXPECT_EQ(identity->modified, facts.modified_ns);
    // The link leads to a folder, so both names fail with the same message.
    for (auto const* name : { "folder", "folder-link" })
        EXPECT_EQ(capture_source_identity(dir / name).error().message(), "not a regular file") << name;

    // The hex form has no leading zeros, so 31 gives 1f, and an identity of zero still gives one
    // digit rather than an empty text.
    EXPECT_EQ((platform::FileIdentity { .volume = 1, .id_high = 0, .id_low = 31 }).file_id_hex(), "1f");
    EXPECT_EQ((platform::FileIdentity {}).file_id_hex(), "0");

    FailedLedger ledger;
    start(ledger, "1");
    EXPECT_TRUE(fail(ledger, "1", (dir / "file").string()));
    EXPECT_TRUE(fail(ledger, "1", (dir / "folder-link").string()));
    auto const record = take_failed_record(ledger, "1").value();
    ASSERT_EQ(record.entries.size(), 2u);
    EXPECT_EQ(record.entries[0].identity, *identity);
    // A source whose identity cannot be captured still gets its entry, just without the identity,
    // so the failure itself is not lost.
    EXPECT_FALSE(record.entries[1].identity);
}

} // namespace
} // namespace fenk::records
