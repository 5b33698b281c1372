// copy_files and the transfer commands through the real command layer: the events a
// copy prints in order, the refusals, the one copy slot, pause and cancel, a conflict
// answered through resolve_conflict, and a copy that the program's end interrupts.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

namespace fs = std::filesystem;
using testkit::HostJson;
using testkit::HostProcess;
using testkit::write_file;

// These tests drive a host process through JSON lines and then check its answers, its events and
// the files on disk. A short command goes through host.call, which returns its answer; a copy that
// must be met halfway is sent by hand, mostly as id 100, so the test can act before waiting for
// that id. Waiting for a progress or conflict event first is what proves the copy is under way.
// Most tests end with finish and expect exit code 0, so a host that broke down along the way fails
// them too.
HostJson copy_args(std::vector<fs::path> const& sources, fs::path const& destination)
{
    // Made an array from the start, since a default JSON value is null and would stay null with no
    // sources.
    HostJson list = HostJson::array();
    for (auto const& source : sources)
        list.push_back(source.native());
    return { { "sources", list }, { "destination", destination.native() }, { "symlinkMode", false },
        { "privacyGuard", false } };
}

// Settings with a speed cap, so that a copy lasts long enough to be interrupted.
void write_capped_settings(fs::path const& data_dir, int cap)
{
    // The cap is written as a bare JSON number: a cap of 1 gives "speedCapMbps":1.
    write_file(data_dir / "settings.json",
        R"({"conflictStrategy":"prompt","speedCapMbps":)" + std::to_string(cap)
            + R"(,"autoSanitize":false,"runOnStartup":false,"notificationSounds":true})");
}

// Without a match the result is lines.size(), one past the last index. A missing end event
// therefore cannot pass as earlier than the answer: in 12 lines it would yield 12, which is not
// below any real index.
std::size_t index_of(std::vector<HostJson> const& lines, std::function<bool(HostJson const&)> const& match)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (match(lines[i]))
            return i;
    return lines.size();
}

// A destination that was never created counts as empty, so a test need not care whether a stopped
// copy left the folder behind.
std::vector<std::string> entries(fs::path const& folder)
{
    return fs::exists(folder) ? testkit::names_in(folder) : std::vector<std::string> {};
}

TEST(CopyFilesCommand, a_copy_prints_its_events_in_order_and_answers_after_the_end)
{
    testkit::TempDir dir;
    write_file(dir / "src/a.txt", "hello");
    write_file(dir / "src/b.bin", std::string(2'000'000, 'b'));
    HostProcess host({ .data_dir = dir / "data" });
    auto const answer = host.call("copy_files", copy_args({ dir / "src" }, dir / "dst"));
    // at throws when the key is missing, so a refusal, which carries "err" instead of "ok", fails
    // the test here as well.
    EXPECT_EQ(answer.at("ok"), nullptr) << answer.dump();
    EXPECT_EQ(testkit::read_file(dir / "dst/src/a.txt"), "hello");
    EXPECT_EQ(host.finish(), 0);

    auto const lines = host.lines();
    std::vector<std::string> names;
    for (auto const& line : lines)
        if (line.contains("event") && std::string(line["event"]).starts_with("transfer-")) {
            names.push_back(line["event"]);
            EXPECT_EQ(line["target"], "all");
        }
    // Three is the least that covers a start, something in between and an end; the number of
    // progress events depends on timing and is left open.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), "transfer-started");
    EXPECT_EQ(names.back(), "transfer-complete");
    auto const started = host.events("transfer-started").at(0)["payload"];
    // The data folder and the process are new, so this is the first transfer and its id is "1".
    EXPECT_EQ(started["transferId"], "1");
    EXPECT_EQ(started["totalFiles"], 2);
    // The five bytes of "hello" plus the 2,000,000 of b.bin.
    EXPECT_EQ(started["totalBytes"], 2'000'005);
    auto const complete_at
        = index_of(lines, [](HostJson const& line) { return line.value("event", "") == "transfer-complete"; });
    auto const answer_at = index_of(lines, [](HostJson const& line) { return line.contains("id"); });
    // The end event has to be printed before the answer, so a page that acts on the answer has
    // already been told how the copy ended.
    EXPECT_LT(complete_at, answer_at);

    // The log is read after finish, when the process has ended and can add nothing more.
    auto const log = testkit::read_file(dir / "data/hotkey-diagnostics.log");
    EXPECT_NE(log.find("\tengine-profile\t{\"bytesMs\":"), std::string::npos);
    EXPECT_NE(log.find("\"outcome\":\"complete\""), std::string::npos);
    EXPECT_NE(log.find("\ttransfer-events\t{\"events\":{"), std::string::npos);
}

TEST(CopyFilesCommand, refuses_an_unknown_workflow_or_retry_and_malformed_calls)
{
    testkit::TempDir dir;
    write_file(dir / "src/a.txt", "a");
    HostProcess host({ .data_dir = dir / "data" });
    // Starts from arguments that would succeed and replaces or adds only the given keys, so a
    // refusal comes from those keys alone.
    auto with = [&](HostJson extra) {
        auto args = copy_args({ dir / "src/a.txt" }, dir / "dst");
        for (auto const& [key, value] : extra.items())
            args[key] = value;
        return args;
    };
    struct Row {
        char const* name;
        HostJson args;
        std::string refusal;
    };
    // The retry id belongs to no batch in this fresh process. With a workflow added, the
    // combination is refused first, with its own words, before the unknown ids matter. The last
    // row is built by hand because the helper can add a key but not leave symlinkMode out.
    Row const rows[] = {
        { "saved_workflow", with({ { "workflowId", "w1" } }), "This Saved Workflow no longer exists." },
        { "retry_batch", with({ { "retryBatchId", "retry-1-1" } }),
            "This retry already started or was replaced by a newer one. Nothing was copied." },
        { "retry_with_workflow", with({ { "retryBatchId", "retry-1-1" }, { "workflowId", "w1" } }),
            "Start a new copy for Verified Delivery or a Saved Workflow." },
        { "missing_symlink_mode",
            HostJson { { "sources", HostJson::array() }, { "destination", "/x" }, { "privacyGuard", false } },
            "invalid args `symlinkMode` for command `copy_files`: command copy_files missing required key "
            "symlinkMode" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(host.call("copy_files", row.args).at("err"), row.refusal);
    }
    // Null optional arguments are absent ones.
    EXPECT_EQ(host.call("copy_files", with({ { "verifiedDelivery", nullptr }, { "workflowId", nullptr } })).at("ok"),
        nullptr);
    // The single start belongs to the call with null arguments, so none of the four refused calls
    // began a copy.
    EXPECT_TRUE(host.events("transfer-started").size() == 1);
    EXPECT_EQ(host.finish(), 0);
}

TEST(CopyFilesCommand, one_copy_at_a_time_and_cancel_removes_the_unfinished_file)
{
    testkit::TempDir dir;
    // At 1 MiB/s the 3,000,000 bytes take nearly three seconds, which leaves room for the second
    // copy and the cancel.
    write_capped_settings(dir / "data", 1);
    write_file(dir / "src/big.bin", std::string(3'000'000, 'b'));
    write_file(dir / "src/other.txt", "o");
    HostProcess host({ .data_dir = dir / "data" });
    host.send(
        { { "id", 100 }, { "invoke", "copy_files" }, { "args", copy_args({ dir / "src/big.bin" }, dir / "dst") } });
    // Progress shows that the first copy holds the slot. Sent earlier, the second call could meet
    // a copy that had not begun.
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("event", "") == "transfer-progress"; }));

    EXPECT_EQ(host.call("copy_files", copy_args({ dir / "src/other.txt" }, dir / "dst")).at("err"),
        "Another copy is already running. This one was not started; queue it or try again when the current copy "
        "finishes.");
    EXPECT_EQ(host.call("cancel_transfer").at("ok"), nullptr);
    auto const answer = host.wait_for([](HostJson const& line) { return line.value("id", 0) == 100; });
    ASSERT_TRUE(answer);
    // A cancelled copy answers its own command with an error, while cancel_transfer itself answers
    // ok.
    EXPECT_EQ(answer->at("err"), "Transfer cancelled");
    auto const cancelled = host.events("transfer-cancelled");
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0]["payload"]["partialFileCleaned"], "big.bin");
    EXPECT_EQ(entries(dir / "dst"), std::vector<std::string> {});

    // The next copy clears the flags left by the last one and runs.
    EXPECT_EQ(host.call("pause_transfer").at("ok"), nullptr);
    EXPECT_EQ(host.call("copy_files", copy_args({ dir / "src/other.txt" }, dir / "dst")).at("ok"), nullptr);
    EXPECT_EQ(entries(dir / "dst"), std::vector<std::string> { "other.txt" });
    EXPECT_EQ(host.finish(), 0);
}

// The cap is read as a copy starts: a cap removed while a copy runs leaves that copy
// at the cap it started with, and each later copy takes the cap saved before it.
TEST(CopyFilesCommand, a_copy_keeps_its_cap_when_the_setting_changes_and_the_next_copy_takes_the_new_one)
{
    testkit::TempDir dir;
    write_capped_settings(dir / "data", 1);
    write_file(dir / "src/capped.bin", std::string(2'000'000, 'c'));
    write_file(dir / "src/large.bin", std::string(9 * 1024 * 1024, 'l'));
    HostProcess host({ .data_dir = dir / "data" });
    // save_settings takes the whole settings object under one key, so every other field is
    // repeated and only the cap differs.
    auto const settings_with_cap = [](int cap) {
        return HostJson { { "settings",
            { { "conflictStrategy", "prompt" }, { "speedCapMbps", cap }, { "autoSanitize", false },
                { "runOnStartup", false }, { "notificationSounds", true } } } };
    };
    host.send({ { "id", 100 }, { "invoke", "copy_files" },
        { "args", copy_args({ dir / "src/capped.bin" }, dir / "dst/one") } });
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("event", "") == "transfer-progress"; }));
    // A cap of 0 means no cap. It is saved after the first progress event, so the running copy has
    // already read its own.
    EXPECT_EQ(host.call("save_settings", settings_with_cap(0)).at("ok"), nullptr);
    auto const answer = host.wait_for([](HostJson const& line) { return line.value("id", 0) == 100; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("ok"), nullptr) << answer->dump();
    // At 1 MiB/s the bytes never run ahead of the first 256 KiB and the rate over the
    // active time the copy reports.
    for (auto const& progress : host.events("transfer-progress")) {
        auto const& payload = progress["payload"];
        // The bound is 256 KiB plus 1 MiB for each active second, with 0.005 seconds of slack. At
        // 0.5 seconds that allows 262,144 + 1,048,576 × 0.505, or about 791,675 bytes. If the
        // removed cap reached the running copy, its bytes would soon pass this line.
        EXPECT_LE(payload["bytesCopied"].get<double>(),
            262'144 + 1'048'576 * (payload["activeElapsedSecs"].get<double>() + 0.005))
            << payload.dump();
    }

    // Uncapped, a large plain file gets its copy strategy; under any cap it goes through
    // the metered path, which has none.
    EXPECT_EQ(host.call("copy_files", copy_args({ dir / "src/large.bin" }, dir / "dst/two")).at("ok"), nullptr);
    // The one event comes from the uncapped copy, so the capped copy before it sent none.
    EXPECT_EQ(host.events("transfer-copy-strategy").size(), 1u);
    EXPECT_EQ(host.call("save_settings", settings_with_cap(10'000)).at("ok"), nullptr);
    EXPECT_EQ(host.call("copy_files", copy_args({ dir / "src/large.bin" }, dir / "dst/three")).at("ok"), nullptr);
    // The count stays at one even though a cap of 10,000 hardly slows nine megabytes: having a cap
    // at all decides the path, not how tight it is.
    EXPECT_EQ(host.events("transfer-copy-strategy").size(), 1u);
    EXPECT_EQ(testkit::read_file(dir / "dst/three/large.bin"), testkit::read_file(dir / "src/large.bin"));
    EXPECT_EQ(host.finish(), 0);
}

TEST(CopyFilesCommand, a_conflict_is_answered_through_resolve_conflict)
{
    testkit::TempDir dir;
    write_file(dir / "src/a.txt", "new");
    write_file(dir / "dst/a.txt", "old");
    HostProcess host({ .data_dir = dir / "data" });
    // Sent without waiting, because the copy's answer cannot come until the question it is about
    // to ask has been settled.
    host.send({ { "id", 100 }, { "invoke", "copy_files" }, { "args", copy_args({ dir / "src/a.txt" }, dir / "dst") } });
    auto const conflict
        = host.wait_for([](HostJson const& line) { return line.value("event", "") == "transfer-conflict"; });
    ASSERT_TRUE(conflict);
    auto const payload = (*conflict)["payload"];
    // Both values are taken from the event, so the answer names the very question that was asked.
    EXPECT_EQ(host.call("resolve_conflict",
                      { { "transferId", payload["transferId"] }, { "conflictToken", payload["conflictToken"] },
                          { "action", "keep_both" } })
                  .at("ok"),
        nullptr);
    auto const answer = host.wait_for([](HostJson const& line) { return line.value("id", 0) == 100; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("ok"), nullptr);
    // keep_both leaves the old file alone and puts the new one beside it under a numbered name.
    EXPECT_EQ(testkit::read_file(dir / "dst/a (1).txt"), "new");
    EXPECT_EQ(testkit::read_file(dir / "dst/a.txt"), "old");
    EXPECT_EQ(host.finish(), 0);
}

// Paused while its question is open, a copy that gets its answer still holds: it sends
// nothing and replaces nothing until it is resumed.
TEST(CopyFilesCommand, a_copy_paused_at_its_conflict_question_holds_after_the_answer_until_resumed)
{
    testkit::TempDir dir;
    write_file(dir / "src/a.txt", "new");
    write_file(dir / "src/b.bin", std::string(300'000, 'b'));
    write_file(dir / "dst/a.txt", "old");
    HostProcess host({ .data_dir = dir / "data" });
    host.send({ { "id", 100 }, { "invoke", "copy_files" },
        { "args", copy_args({ dir / "src/a.txt", dir / "src/b.bin" }, dir / "dst") } });
    auto const conflict
        = host.wait_for([](HostJson const& line) { return line.value("event", "") == "transfer-conflict"; });
    ASSERT_TRUE(conflict);
    auto const payload = (*conflict)["payload"];
    // The order matters: the pause is confirmed before the question is answered, so the copy is
    // already paused when its answer arrives.
    EXPECT_EQ(host.call("pause_transfer").at("ok"), nullptr);
    EXPECT_EQ(host.call("resolve_conflict",
                      { { "transferId", payload["transferId"] }, { "conflictToken", payload["conflictToken"] },
                          { "action", "overwrite" } })
                  .at("ok"),
        nullptr);
    // Counts every transfer event so far, of whatever kind, so any sign of progress during the
    // pause shows as a higher number.
    auto const transfer_events = [&] {
        std::size_t count = 0;
        for (auto const& line : host.lines())
            count += line.value("event", "").starts_with("transfer-") ? 1 : 0;
        return count;
    };
    auto const events_at_answer = transfer_events();
    // Time for a copy that ignored the pause to show it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(transfer_events(), events_at_answer);
    EXPECT_EQ(testkit::read_file(dir / "dst/a.txt"), "old");
    // The second source has no conflict, so its absence shows that the pause holds the rest of the
    // copy and not just the replaced file.
    EXPECT_FALSE(fs::exists(dir / "dst/b.bin"));

    EXPECT_EQ(host.call("resume_transfer").at("ok"), nullptr);
    auto const answer = host.wait_for([](HostJson const& line) { return line.value("id", 0) == 100; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("ok"), nullptr);
    // The overwrite chosen before the pause still applies after it; the question is not lost by
    // holding.
    EXPECT_EQ(testkit::read_file(dir / "dst/a.txt"), "new");
    EXPECT_EQ(testkit::read_file(dir / "dst/b.bin"), std::string(300'000, 'b'));
    EXPECT_EQ(host.finish(), 0);
}

TEST(CopyFilesCommand, quitting_during_a_copy_stops_it_and_leaves_no_partial_file)
{
    testkit::TempDir dir;
    write_capped_settings(dir / "data", 1);
    // At 1 MiB/s this file needs about 19 seconds, longer than the 10 allowed for finishing below,
    // so a host that waited for the copy to run out would fail.
    write_file(dir / "src/big.bin", std::string(20'000'000, 'b'));
    HostProcess host({ .data_dir = dir / "data" });
    host.send(
        { { "id", 100 }, { "invoke", "copy_files" }, { "args", copy_args({ dir / "src/big.bin" }, dir / "dst") } });
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("event", "") == "transfer-progress"; }));
    host.send({ { "quit", true } });
    EXPECT_EQ(host.finish(std::chrono::seconds(10)), 0);
    // The copy ends as a cancelled one, with its event printed before the process is gone.
    EXPECT_EQ(host.events("transfer-cancelled").size(), 1u);
    EXPECT_EQ(entries(dir / "dst"), std::vector<std::string> {});
}

TEST(CopyFilesCommand, a_killed_copy_leaves_at_most_a_hidden_stage_file)
{
    testkit::TempDir dir;
    write_capped_settings(dir / "data", 1);
    write_file(dir / "src/small.txt", "s");
    write_file(dir / "src/big.bin", std::string(20'000'000, 'b'));
    HostProcess host({ .data_dir = dir / "data" });
    host.send({ { "id", 100 }, { "invoke", "copy_files" },
        { "args", copy_args({ dir / "src/small.txt", dir / "src/big.bin" }, dir / "dst") } });
    ASSERT_TRUE(host.wait_for([](HostJson const& line) {
        // File indexes count from zero, so 1 is big.bin. The event name is tested first, since
        // other lines need not have a payload.
        return line.value("event", "") == "transfer-progress" && line["payload"]["fileIndex"] == 1;
    }));
    // SIGKILL cannot be caught, so the host gets no chance to clean up and the folder shows what a
    // sudden end leaves.
    ASSERT_EQ(kill(host.pid(), SIGKILL), 0);
    // The exit code is not checked, because a process ended by a signal does not exit with 0.
    host.finish();
    for (auto const& name : entries(dir / "dst")) {
        if (name == "small.txt")
            continue;
        // An unfinished file may exist only under its stage name, with a leading dot that hides
        // it. A plain big.bin here would be a partial file posing as a whole one.
        EXPECT_TRUE(name.starts_with(".big.bin.") && name.ends_with(".fenk-part")) << name;
    }
}

// A copy that waited its turn meets its files and folder as they stand then: each
// refusal ends it alone, in the system's words, and the next copy runs as ever.
TEST(CopyFilesCommand, a_copy_whose_files_or_folder_changed_before_its_turn)
{
    testkit::TempDir dir;
    HostProcess host({ .data_dir = dir / "data" });
    struct Row {
        char const* name;
        std::function<void(fs::path const& src, fs::path const& dst)> change;
        std::vector<std::string> sources; // below src
        std::string answer; // empty: the copy succeeds; else how its refusal begins
        HostJson error_event; // the transfer-error sent, or null for none
        std::vector<std::string> dst_files; // files below dst afterwards
    };
    // With the second source gone, a.txt is not copied either, so the sources are checked before
    // the first byte moves. An emptied folder and an unusable destination are refused through the
    // answer alone, without a transfer-error. A destination that is merely missing is created
    // again and the copy succeeds.
    Row const rows[] = {
        { "source_removed", [](fs::path const& src, fs::path const&) { fs::remove(src / "a.txt"); }, { "a.txt" },
            "a.txt: source not found", { { "error", "Source not found" }, { "file", "a.txt" }, { "fileIndex", 0 } },
            {} },
        { "second_source_removed", [](fs::path const& src, fs::path const&) { fs::remove(src / "b.txt"); },
            { "a.txt", "b.txt" }, "b.txt: source not found",
            { { "error", "Source not found" }, { "file", "b.txt" }, { "fileIndex", 1 } }, {} },
        { "folder_emptied", [](fs::path const& src, fs::path const&) { fs::remove(src / "f/c.txt"); }, { "f" },
            "No valid files to transfer", nullptr, {} },
        { "destination_removed", [](fs::path const&, fs::path const& dst) { fs::remove_all(dst); }, { "a.txt" }, "",
            nullptr, { "a.txt" } },
        { "destination_now_a_file",
            [](fs::path const&, fs::path const& dst) {
                fs::remove_all(dst);
                write_file(dst, "x");
            },
            { "a.txt" }, "Cannot create destination: ", nullptr, {} },
        { "destination_parent_now_a_file",
            [](fs::path const&, fs::path const& dst) {
                // The whole parent folder becomes a plain file, so the destination below it can be
                // neither found nor created.
                fs::remove_all(dst.parent_path());
                write_file(dst.parent_path(), "x");
            },
            { "a.txt" }, "Cannot create destination: ", nullptr, {} },
    };
    int round = 0;
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row works in its own numbered tree, so a folder that one row turned into a file
        // does not disturb the next.
        fs::path const src = dir / std::to_string(round) / "src";
        fs::path const dst = dir / std::to_string(round) / "out/dst";
        ++round;
        write_file(src / "a.txt", "a");
        write_file(src / "b.txt", "b");
        write_file(src / "f/c.txt", "c");
        fs::create_directories(dst);
        // The change is made after the full tree stands and before the command is sent, as if it
        // had happened while the copy was queued.
        row.change(src, dst);
        std::vector<fs::path> sources;
        for (auto const& name : row.sources)
            sources.push_back(src / name);
        // The host lives through all rows and its events add up, so each row compares with the
        // counts taken just before its call.
        auto const errors_before = host.events("transfer-error").size();
        auto const started_before = host.events("transfer-started").size();
        auto const answer = host.call("copy_files", copy_args(sources, dst));
        if (row.answer.empty()) {
            EXPECT_EQ(answer.at("ok"), nullptr) << answer.dump();
        } else {
            ASSERT_TRUE(answer.contains("err")) << answer.dump();
            EXPECT_TRUE(answer["err"].get<std::string>().starts_with(row.answer)) << answer.dump();
            // A refusal must come before the start event, or a page would show a copy that never
            // ran.
            EXPECT_EQ(host.events("transfer-started").size(), started_before);
        }
        auto const errors = host.events("transfer-error");
        if (row.error_event.is_null()) {
            EXPECT_EQ(errors.size(), errors_before);
        } else {
            ASSERT_EQ(errors.size(), errors_before + 1);
            EXPECT_EQ(errors.back()["payload"], row.error_event);
        }
        // The rows that put a file in place of the destination or its parent leave no folder to
        // list.
        if (fs::is_directory(dst)) {
            EXPECT_EQ(testkit::tree_of(dst, testkit::TreeEntries::FilesOnly), row.dst_files);
        }
    }
    // Each ended alone: the next copy takes the slot at once.
    write_file(dir / "last/a.txt", "a");
    EXPECT_EQ(host.call("copy_files", copy_args({ dir / "last/a.txt" }, dir / "last/dst")).at("ok"), nullptr);
    EXPECT_EQ(host.finish(), 0);
}

// The main window starts its next queued copy as soon as the last one's end event
// arrives, while that job still holds the slot: the next one waits for it and is
// never refused, whichever way the last one ended.
TEST(CopyFilesCommand, the_next_copy_sent_at_the_end_event_waits_for_the_slot)
{
    testkit::TempDir dir;
    write_file(dir / "src/a.txt", "a");
    write_file(dir / "dst/conflict/a.txt", "old");
    HostProcess host({ .data_dir = dir / "data" });
    struct Row {
        char const* name;
        std::vector<fs::path> sources;
        fs::path destination;
        char const* end_event;
    };
    // The order puts another copy behind each kind of end: complete, error and cancelled. The
    // cancelled row aims at a folder that already holds a.txt, so it stops at a question and can
    // be cancelled at a known point.
    std::vector<Row> const rows = {
        { "complete", { dir / "src/a.txt" }, dir / "dst/one", "transfer-complete" },
        { "error", { dir / "missing.txt" }, dir / "dst/two", "transfer-error" },
        { "complete_again", { dir / "src/a.txt" }, dir / "dst/three", "transfer-complete" },
        { "cancelled", { dir / "src/a.txt" }, dir / "dst/conflict", "transfer-cancelled" },
        { "last", { dir / "src/a.txt" }, dir / "dst/four", "transfer-complete" },
    };
    int id = 100;
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken before the copy is sent, since its end event could otherwise be counted among the
        // earlier ones.
        auto const ends_before = host.events(row.end_event).size();
        host.send({ { "id", ++id }, { "invoke", "copy_files" }, { "args", copy_args(row.sources, row.destination) } });
        if (std::string(row.name) == "cancelled") {
            ASSERT_TRUE(
                host.wait_for([](HostJson const& line) { return line.value("event", "") == "transfer-conflict"; }));
            // Id 1 lies outside the copies' ids, 101 to 105, so its answer is not mistaken for one
            // of theirs.
            host.send({ { "id", 1 }, { "invoke", "cancel_transfer" } });
        }
        std::size_t seen = 0;
        // The number of matching events must pass the earlier count, so an old end event is not
        // enough. The row "last" starts with two transfer-complete events and needs a third.
        ASSERT_TRUE(host.wait_for(
            [&](HostJson const& line) { return line.value("event", "") == row.end_event && ++seen > ends_before; }));
    }
    // The answers are gathered only now. Waiting for each one inside the loop would let the slot
    // go free before the next copy was sent, and the overlap would never occur.
    for (int answered = 101; answered <= id; ++answered) {
        auto const answer = host.wait_for([&](HostJson const& line) { return line.value("id", 0) == answered; });
        ASSERT_TRUE(answer);
        // A successful answer has no "err" and yields null here. The missing source and the
        // cancelled copy may carry errors of their own; only the refusal for a busy slot is ruled
        // out.
        EXPECT_NE(answer->value("err", HostJson()),
            "Another copy is already running. This one was not started; queue it or try again when the current "
            "copy finishes.")
            << answered;
    }
    EXPECT_EQ(testkit::read_file(dir / "dst/four/a.txt"), "a");
    // Cancelling at the open question leaves the existing file as it was.
    EXPECT_EQ(testkit::read_file(dir / "dst/conflict/a.txt"), "old");
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
