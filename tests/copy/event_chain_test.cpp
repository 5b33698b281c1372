// The event chain of a copy job: outcome batching, the failed entry derived from a
// file's error, the instrumented sink and the emitter.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "copy/engine_events.h"
#include "copy/event_sink.h"
#include "copy/outcome_batch.h"
#include "copy/transfer_events.h"
#include "quickroute/diagnostics_log.h"
#include "records/failed_ledger.h"
#include "security/vt_scan_session.h"
#include "support/json_value.h"
#include "testkit/temp_dir.h"

namespace fenk::copy {
namespace {

using namespace std::chrono_literals;

struct Sent {
    std::string name;
    Json payload;
};

// A batch on a clock the test moves.
struct BatchFixture {
    // The batch reads this member through its clock callback, so a test moves time by adding to
    // it; no test here has to sleep. It is declared before the batch so that it is set by the time
    // the batch is built.
    std::chrono::steady_clock::time_point now { std::chrono::steady_clock::time_point() + 1h };
    // Must stay declared before the batch: members are destroyed in reverse order, and a batch
    // that goes away with outcomes pending still sends them into this vector.
    std::vector<Sent> sent;
    OutcomeBatch batch { "5",
        [this](std::string_view name, Json payload) {
            sent.push_back({ std::string(name), std::move(payload) });
        },
        [this] { return now; } };

    void push(std::uint64_t index) { batch.push_file_outcome(FileOutcome { index, "f", OutcomeStatus::Copied }); }
    // The number of outcomes in each batch event, in the order sent; other events are left out, so
    // a test can compare the split alone.
    std::vector<std::size_t> batch_sizes() const
    {
        std::vector<std::size_t> sizes;
        for (auto const& event : sent)
            if (event.name == "transfer-file-outcomes")
                sizes.push_back(event.payload.at("outcomes").size());
        return sizes;
    }
};

// The clock stands still here, so the size limit is the one thing that can trigger a send while
// pushing. 1100 outcomes make two full batches, 512 + 512 = 1024, and leave 76 pending.
TEST(OutcomeBatch, sends_at_most_512_outcomes_per_event_and_the_rest_at_the_next_other_event)
{
    BatchFixture fixture;
    for (std::uint64_t i = 0; i < 1100; ++i)
        fixture.push(i);
    EXPECT_EQ(fixture.batch_sizes(), (std::vector<std::size_t> { 512, 512 }));
    // An event other than progress must not overtake outcomes pushed before it: the 76 go out
    // first, then transfer-complete, which is why it is the last one sent.
    fixture.batch.emit_batched("transfer-complete", Json::object());
    EXPECT_EQ(fixture.batch_sizes(), (std::vector<std::size_t> { 512, 512, 76 }));
    ASSERT_EQ(fixture.sent.back().name, "transfer-complete");
    // Every outcome once, in push order.
    std::uint64_t expected = 0;
    // The sizes alone would not show a lost, doubled or swapped outcome, so the indexes are
    // followed across the batch borders: 511 ends the first event and 512 opens the second.
    for (auto const& event : fixture.sent) {
        if (event.name != "transfer-file-outcomes")
            continue;
        for (auto const& outcome : event.payload.at("outcomes")) {
            EXPECT_EQ(outcome.at("fileIndex"), expected);
            ++expected;
        }
    }
    // Catches outcomes missing at the end, which the loop cannot notice.
    EXPECT_EQ(expected, 1100u);
}

TEST(OutcomeBatch, progress_takes_pending_outcomes_along_only_after_250_ms)
{
    BatchFixture fixture;
    fixture.now += 1s;
    fixture.push(0); // due at once: nothing was flushed for a second
    ASSERT_EQ(fixture.batch_sizes().size(), 1u);
    // The send just before restarted the interval, so this outcome waits.
    fixture.push(1);
    // 100 ms after the last send the progress event goes out alone and the outcome stays pending.
    fixture.now += 100ms;
    fixture.batch.emit_batched("transfer-progress", Json::object());
    EXPECT_EQ(fixture.sent.back().name, "transfer-progress");
    EXPECT_EQ(fixture.batch.pending(), 1u);

    // Now 300 ms have passed since the last send of outcomes; the progress event in between did
    // not restart the interval. The pending outcome goes first and the progress follows, giving
    // four events: outcomes, progress, outcomes, progress.
    fixture.now += 200ms;
    fixture.batch.emit_batched("transfer-progress", Json::object());
    ASSERT_EQ(fixture.sent.size(), 4u);
    EXPECT_EQ(fixture.sent[2].name, "transfer-file-outcomes");
    EXPECT_EQ(fixture.sent[3].name, "transfer-progress");
}

TEST(OutcomeBatch, dropping_the_batch_sends_what_is_pending)
{
    // Declared outside the inner scope because the batch still calls back into it while being
    // destroyed at the closing brace.
    std::vector<std::string> names;
    {
        OutcomeBatch batch("5", [&](std::string_view name, Json) { names.emplace_back(name); });
        batch.emit_batched("transfer-started", Json::object());
        batch.push_file_outcome(FileOutcome { 0, "a", OutcomeStatus::Skipped });
    }
    EXPECT_EQ(names, (std::vector<std::string> { "transfer-started", "transfer-file-outcomes" }));
}

TEST(TransferEvents, payload_keys_are_in_byte_order_and_absent_keys_follow_their_rule)
{
    // Compares a payload's default text with its text under sorted keys. They are equal just when
    // the payload was built with its keys already in byte order, so a new key added in the wrong
    // place fails here.
    auto const sorted
        = [](Json const& payload) { return json_compact(payload) == json_compact(payload, KeyOrder::Sorted); };
    Plan const plan { { "/s/a", "a", 3 } };
    EXPECT_TRUE(sorted(started_payload({ .transfer_id = "1", .total_bytes = 3, .skipped_system_files = 0 }, plan)));
    // The index of a file is its position in the plan; the source path does not appear in the
    // event.
    EXPECT_EQ(json_compact(started_payload({ .transfer_id = "1" }, plan).at("files")),
        R"([{"index":0,"name":"a","size":3}])");
    // An unset count is sent as null and a count of zero as 0, so a reader can tell "not known"
    // from "none". The key is there in both cases, as is partialFileCleaned below.
    EXPECT_EQ(started_payload({ .transfer_id = "1" }, plan).at("skippedSystemFiles"), nullptr);
    EXPECT_EQ(started_payload({ .transfer_id = "1", .skipped_system_files = 0 }, plan).at("skippedSystemFiles"), 0);
    EXPECT_TRUE(sorted(conflict_payload({ .transfer_id = "1", .token = "2", .file_name = "a" })));
    EXPECT_TRUE(sorted(cancelled_payload(1, 2, 3, std::nullopt)));
    EXPECT_EQ(cancelled_payload(1, 2, 3, std::nullopt).at("partialFileCleaned"), nullptr);
    EXPECT_TRUE(sorted(complete_payload(1, 2, 0.5, 1.5)));
    EXPECT_TRUE(sorted(failed_entry_payload("1", "/s/a", "a", "boom")));
    EXPECT_TRUE(sorted(error_payload("a", "boom", 0, "gps")));
    // kind follows the other rule: without a value the key is left out, not sent as null.
    EXPECT_FALSE(error_payload("a", "boom", 0).contains("kind"));

    // An outcome likewise leaves out what it does not have: the plain file has no gpsOutcome, and
    // the skipped one has neither gpsOutcome nor write.
    Json const plain = file_outcome_json({ 0, "a", OutcomeStatus::Copied, std::nullopt, WriteKind::Cached });
    EXPECT_EQ(json_compact(plain), R"({"fileIndex":0,"name":"a","status":"copied","write":"cached"})");
    Json const photo
        = file_outcome_json({ 1, "b.jpg", OutcomeStatus::Copied, GpsOutcome::Removed, WriteKind::Flushed });
    EXPECT_EQ(json_compact(photo),
        R"({"fileIndex":1,"gpsOutcome":"removed","name":"b.jpg","status":"copied","write":"flushed"})");
    Json const skipped = file_outcome_json({ 2, "c", OutcomeStatus::Skipped });
    EXPECT_EQ(json_compact(skipped), R"({"fileIndex":2,"name":"c","status":"skipped"})");
}

TEST(EngineEvents, a_files_error_reaches_the_ledger_as_a_failed_entry_first)
{
    std::vector<Sent> sent;
    OutcomeBatch batch("9", [&](std::string_view name, Json payload) {
        sent.push_back({ std::string(name), payload });
    });
    Plan const plan { { "/src/a.txt", "a.txt", 1 } };
    EngineEvents events(batch, "9", plan);

    // Pushed before the failure, so the batch has to deliver it ahead of the error's own events.
    batch.push_file_outcome(FileOutcome { 0, "a.txt", OutcomeStatus::Copied });
    auto const failure = events.report_gps_error({ "a.txt", 0 }, "it is larger than 256 MB");
    events.raise(failure);
    auto const text = failure.error.message();
    auto const message = "GPS could not be removed from this photo (it is larger than 256 MB), so it was not copied. "
                         "Turn off GPS removal to copy it unchanged.";
    // The engine's error names the file in front of the message; the event's text does not, since
    // the event carries the file in a field of its own.
    EXPECT_EQ(text, std::string("a.txt: ") + message);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].name, "transfer-file-outcomes");
    EXPECT_EQ(sent[1].name, "transfer-failed-entry");
    // The source path is not part of the failure; it is looked up in the plan by the file's index,
    // here 0.
    EXPECT_EQ(json_compact(sent[1].payload),
        std::string(R"({"error":")") + message
            + R"(","relativeOutputPath":"a.txt","source":"/src/a.txt","transferId":"9"})");
    EXPECT_EQ(sent[2].name, "transfer-error");
    EXPECT_EQ(sent[2].payload.at("kind"), "gps");

    // An index outside the plan yields no failed entry.
    events.emit_engine_event("transfer-error", error_payload("x", "boom", 1));
    EXPECT_EQ(sent.back().name, "transfer-error");
    // The plan has one entry, so 1 is the first index outside it. The event before the last is
    // still the earlier transfer-error, which shows that nothing was sent between the two.
    EXPECT_EQ(sent[sent.size() - 2].name, "transfer-error");
}

TEST(EngineEvents, reporters_word_the_error_and_the_engine_text_as_the_table_says)
{
    std::vector<Sent> sent;
    OutcomeBatch batch("9", [&](std::string_view name, Json payload) {
        sent.push_back({ std::string(name), payload });
    });
    // With an empty plan, index 3 finds no entry and so no failed entry is derived. Each raise
    // then sends exactly one event, and sent[i] belongs to rows[i].
    EngineEvents events(batch, "9", {});
    Error const cause = Error::custom(ErrorKind::Other, "disk said no");
    FileRef const file { "d/f.txt", 3 };
    // The failure's transfer-error is raised when the loop decides; here at once.
    auto const raised = [&](FileFailure const& failure) {
        events.raise(failure);
        return failure.error.message();
    };
    // text is what the reporter really returned; event_error and engine_text are the words
    // expected in the event and in the engine's own error.
    struct Row {
        char const* name;
        std::string text;
        char const* event_error;
        char const* engine_text;
    };
    // Filling the table runs the reporters: a braced list is evaluated from left to right, so the
    // events arrive in row order. Most rows put a prefix in the event and leave the bare cause to
    // the engine. The path row does the reverse, adding the file's name to the engine text; the
    // mark row words both and names the file in the engine text; the verified row uses one
    // sentence for both.
    Row const rows[] = {
        { "file", raised(events.report_file_error(file, cause)), "disk said no", "disk said no" },
        { "path", raised(events.report_path_error(file, cause)), "disk said no", "d/f.txt: disk said no" },
        { "read", raised(events.report_read_error(file, cause)), "Read error: disk said no", "disk said no" },
        { "copy", raised(events.report_copy_error(file, cause)), "Copy error: disk said no", "disk said no" },
        { "write", raised(events.report_write_error(file, cause)), "Write error: disk said no", "disk said no" },
        { "save", raised(events.report_save_error(file, cause)), "Could not save the copy: disk said no",
            "disk said no" },
        { "commit", raised(events.report_commit_error(file, cause)),
            "Could not save the copy; the existing file was left unchanged: disk said no", "disk said no" },
        { "resolve", raised(events.report_resolve_written_error(file, cause)),
            "Cannot resolve written file: disk said no", "disk said no" },
        { "mark", raised(events.report_mark_error(file, cause)),
            "disk said no. It was not copied, so its security warning is not lost. Copy it to an NTFS drive instead.",
            "d/f.txt: disk said no. It was not copied, so its security warning is not lost. Copy it to an NTFS drive "
            "instead." },
        { "verified", raised(events.report_verified_commit_error(file, cause)),
            "Verified Delivery could not commit this file: disk said no",
            "Verified Delivery could not commit this file: disk said no" },
    };
    // Guards the indexing below and shows that no reporter sent a second event.
    ASSERT_EQ(sent.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(rows[i].text, rows[i].engine_text);
        EXPECT_EQ(sent[i].payload.at("error"), rows[i].event_error);
        EXPECT_EQ(sent[i].payload.at("file"), "d/f.txt");
        EXPECT_EQ(sent[i].payload.at("fileIndex"), 3);
        EXPECT_FALSE(sent[i].payload.contains("kind"));
    }

    // A full disk keeps its kind up to the engine's error, and the page reads it from
    // the event.
    auto const full = events.report_write_error(file, Error::custom(ErrorKind::StorageFull, "disk is full"));
    EXPECT_EQ(full.error.kind(), ErrorKind::StorageFull);
    // This failure is not raised, so its event is read from the failure itself; it is optional and
    // must be there before it is used.
    ASSERT_TRUE(full.event);
    EXPECT_EQ(full.event->at("kind"), "disk_full");
    EXPECT_EQ(full.event->at("error"), "Write error: disk is full");
}

// An emitter with its shared parts kept in reach, so that a test can look at the slot, the ledger
// and the statistics after each event.
struct EmitterFixture {
    std::vector<Sent> broadcast;
    TransferEventStats stats;
    std::shared_ptr<TransferActivity> activity = std::make_shared<TransferActivity>();
    std::shared_ptr<records::FailedLedger> ledger = std::make_shared<records::FailedLedger>();
    std::shared_ptr<security::VtScanSessionState> session = std::make_shared<security::VtScanSessionState>();
    // Declared last because its options copy the shared pointers above and it is given stats:
    // members are built in declaration order, so those must exist first.
    TransferEmitter emitter;

    explicit EmitterFixture(bool from_workflow = false)
        : emitter(
            EmitterOptions {
                .broadcast =
                    [this](std::string_view name, Json const& payload) {
                        broadcast.push_back({ std::string(name), payload });
                    },
                .scan_session = session,
                .activity = activity,
                .ledger = ledger,
                .destination = "/work/dest",
                .from_workflow = from_workflow,
            },
            stats)
    { }
};

TEST(TransferEmitter, marks_the_slot_finishing_at_every_end_event_and_hands_off_the_written_files_once)
{
    EmitterFixture fixture;
    // Stands for a slot with a job in it, before any end event has come.
    fixture.activity->running = 1;
    fixture.emitter.collect_written_file(WrittenFile { "/work/dest/a" });
    fixture.emitter.emit_transfer_event("transfer-progress", Json::object());
    // Progress is no end event, so it neither marks the slot nor hands the files over.
    EXPECT_FALSE(fixture.activity->finishing.load());
    EXPECT_FALSE(fixture.emitter.handed_off());

    fixture.emitter.emit_transfer_event("transfer-error", Json::object());
    EXPECT_TRUE(fixture.activity->finishing.load());
    EXPECT_TRUE(fixture.emitter.handed_off());
    // The hand-off took the collected file along; nothing is left to take a second time.
    EXPECT_TRUE(fixture.emitter.take_written_files().empty());

    // Reset by hand to show that the second end event sets the mark again by itself. The hand-off,
    // in contrast, happens once: the file collected after it is still there to be taken.
    fixture.activity->finishing = false;
    fixture.emitter.collect_written_file(WrittenFile { "/work/dest/b" });
    fixture.emitter.emit_transfer_event("transfer-cancelled", Json::object());
    EXPECT_TRUE(fixture.activity->finishing.load());
    // Files written after the hand-off stay with the job.
    EXPECT_EQ(fixture.emitter.take_written_files().size(), 1u);
}

TEST(TransferEmitter, failed_entries_stay_inside_and_are_not_counted)
{
    EmitterFixture fixture;
    fixture.emitter.emit_transfer_event("transfer-failed-entry", failed_entry_payload("1", "/s", "a", "boom"));
    fixture.emitter.emit_transfer_event("transfer-error", error_payload("a", "boom", 0));
    // Two events went in and one came out. The statistics agree, with a total of 1, so a failed
    // entry does not show up in the counts of what was broadcast.
    ASSERT_EQ(fixture.broadcast.size(), 1u);
    EXPECT_EQ(fixture.broadcast[0].name, "transfer-error");
    EXPECT_EQ(summarize_transfer_events(fixture.stats), R"({"events":{"transfer-error":1},"outcomes":0,"total":1})");
}

TEST(TransferEmitter, a_workflow_copy_names_its_destination_in_transfer_started)
{
    EmitterFixture with_workflow(true);
    with_workflow.emitter.emit_transfer_event("transfer-started", started_payload({ .transfer_id = "1" }, {}));
    ASSERT_EQ(with_workflow.broadcast.size(), 1u);
    EXPECT_EQ(with_workflow.broadcast[0].payload.at("workflowDestination"), "/work/dest");
    // The emitter adds the destination to a payload that was already built, and the key order must
    // still hold afterwards.
    auto const text = json_compact(with_workflow.broadcast[0].payload);
    EXPECT_EQ(text, json_compact(with_workflow.broadcast[0].payload, KeyOrder::Sorted));

    // Without a workflow the key is missing altogether, not null.
    EmitterFixture plain;
    plain.emitter.emit_transfer_event("transfer-started", started_payload({ .transfer_id = "1" }, {}));
    EXPECT_FALSE(plain.broadcast[0].payload.contains("workflowDestination"));
}

TEST(InstrumentedSink, registers_a_conflict_before_anyone_sees_it_logs_strategies_and_times_every_pass)
{
    testkit::TempDir dir;
    quickroute::HotkeyDiagnostics log { .path = dir / "hotkey-diagnostics.log" };
    ConflictChannel channel;
    // The channel must be open for the same id the payload carries, or the answer given below
    // would be refused whatever the order.
    begin_transfer(channel, "4");
    EngineProfile profile;
    TransferEventStats stats;
    // Starts as false, so the test also fails if the conflict is not broadcast at all.
    bool answerable_when_seen = false;
    TransferEmitter emitter(
        EmitterOptions {
            .broadcast =
                [&](std::string_view name, Json const&) {
                    // Answers from inside the broadcast, the earliest moment a receiver could. It
                    // succeeds just when the sink registered token 12 before passing the event on;
                    // registering afterwards would refuse a quick answer.
                    if (name == "transfer-conflict")
                        answerable_when_seen = resolve_conflict(channel, "4", "12", "skip").has_value();
                },
        },
        stats);
    InstrumentedSink sink(emitter, channel, profile, log);

    sink.sink_transfer_event("transfer-conflict", conflict_payload({ .transfer_id = "4", .token = "12" }));
    EXPECT_TRUE(answerable_when_seen);
    sink.sink_transfer_event("transfer-copy-strategy", Json { { "strategy", "native-chunks" }, { "fileIndex", 0 } });
    // Both events passed through the sink, and each pass is counted, whether or not the event gets
    // special treatment.
    EXPECT_EQ(profile.emits, 2u);

    auto const text = testkit::read_file(log.path);
    // The payload was built with strategy first, yet the log line has fileIndex first: the log
    // writes its keys sorted.
    EXPECT_NE(text.find("\tcopy-strategy\t{\"fileIndex\":0,\"strategy\":\"native-chunks\"}\n"), std::string::npos);
}

} // namespace
} // namespace fenk::copy
