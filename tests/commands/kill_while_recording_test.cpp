// The program killed (SIGKILL) at exact moments around its records, then started
// again: a verified copy held as it opens a source half way, a receipt's export held
// as it opens its stage, a saved workflow's change held as it opens its stage, and a
// retry held as it opens the failed file. An OpenGate (fanotify) holds the opening,
// so the kill lands there whatever the machine's load. After the restart every file
// under a final name is whole, the killed copy's journal proves nothing, no store lost
// what it held before, and what was cut short can be done again.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/conflict_answers.h"
#include "testkit/host_process.h"
#include "testkit/immutable_folder.h"
#include "testkit/open_gate.h"
#include "testkit/sha256_hex.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

namespace fs = std::filesystem;
using testkit::ConflictAnswers;
using testkit::HostJson;
using testkit::HostProcess;
using testkit::read_file;
using testkit::sha256_hex;
using testkit::write_file;

constexpr char const* no_receipt = "This transfer has no complete verified receipt.";

bool is_stage_name(std::string const& name) { return name.starts_with('.') && name.ends_with(".fenk-part"); }

bool answers(HostJson const& line, int id) { return line.contains("id") && line["id"] == id; }

// Kills the host once `gate` holds an opening; the host's lines up to then.
std::vector<HostJson> kill_when_held(HostProcess& host, testkit::OpenGate& gate)
{
    EXPECT_TRUE(gate.wait_until_held()) << "the program never reached the held opening";
    EXPECT_EQ(::kill(host.pid(), SIGKILL), 0);
    host.finish();
    return host.lines();
}

std::string transfer_id_of(std::vector<HostJson> const& lines)
{
    std::string id;
    for (auto const& line : lines)
        if (line.value("event", "") == "transfer-started")
            id = line["payload"]["transferId"].get<std::string>();
    return id;
}

// Starts an export of `transfer_id`'s receipt as request `id` and chooses `target` in
// its save dialog, when one opens.
void start_export(HostProcess& host, std::string const& transfer_id, fs::path const& target, int id)
{
    auto const dialogs = host.fakes("dialog").size();
    host.send({ { "id", id }, { "invoke", "export_verified_receipt" }, { "args", { { "transferId", transfer_id } } } });
    std::size_t seen = 0;
    auto const opened = host.wait_for([&](HostJson const& line) {
        return answers(line, id) || (line.value("fake", "") == "dialog" && ++seen > dialogs);
    });
    if (opened && !answers(*opened, id))
        host.send({ { "dialog_answer", target.string() } });
}

HostJson export_receipt(HostProcess& host, std::string const& transfer_id, fs::path const& target, int id)
{
    start_export(host, transfer_id, target, id);
    auto const answer = host.wait_for([id](HostJson const& line) { return answers(line, id); });
    return answer ? *answer : HostJson();
}

HostJson copy_args(fs::path const& source, fs::path const& destination, bool verified)
{
    return { { "sources", { source.string() } }, { "destination", destination.string() }, { "symlinkMode", false },
        { "privacyGuard", false }, { "verifiedDelivery", verified } };
}

HostJson history_entry(std::uint64_t id, fs::path const& source, fs::path const& destination)
{
    return { { "id", id }, { "timestamp", id }, { "sources", { source.string() } },
        { "destination", destination.string() }, { "totalFiles", 1 }, { "filesCopied", 1 }, { "filesSkipped", 0 },
        { "filesErrored", 0 }, { "totalBytes", 1 }, { "elapsedSecs", 1.0 }, { "avgSpeedMbps", 1.0 },
        { "receipt", { { "id", id }, { "version", 1 } } } };
}

// Copies with every name conflict answered by `action`; the copy's answer.
HostJson copy_answering(HostProcess& host, HostJson const& args, std::string const& action)
{
    constexpr int copy_id = 700;
    host.send({ { "id", copy_id }, { "invoke", "copy_files" }, { "args", args } });
    ConflictAnswers answering(host, [&](HostJson const&) { return action; });
    auto const answer = answering.wait([](HostJson const& line) { return answers(line, copy_id); });
    return answer ? *answer : HostJson();
}

std::string older_version(std::string const& name) { return "an older " + name + "\n"; }

// A source folder of small files of distinct sizes.
std::map<std::string, std::string> write_sources(fs::path const& folder)
{
    std::map<std::string, std::string> files;
    for (int i = 0; i < 24; ++i) {
        std::string bytes;
        for (int j = 0; j < i * 997 + 3; ++j)
            bytes += static_cast<char>('a' + (i * 5 + j) % 26);
        auto const name = "f" + std::to_string(i) + ".txt";
        write_file(folder / name, bytes);
        files[name] = bytes;
    }
    return files;
}

TEST(KillWhileRecording, a_verified_copy_and_a_receipt_export_held_half_way)
{
    testkit::TempDir dir;
    auto const source = dir / "src";
    auto const files = write_sources(source);
    auto const data = dir / "data";
    fs::create_directories(dir / "out");
    std::string first_id;
    std::string first_receipt;
    std::vector<HostJson> before_kill;
    HostJson history;
    {
        HostProcess host({ .data_dir = data });
        ASSERT_EQ(host.call("copy_files", copy_args(source, dir / "done", true))["ok"], nullptr);
        first_id = transfer_id_of(host.lines());
        ASSERT_EQ(host.call("append_transfer_history",
                      { { "entry", history_entry(1, source, dir / "done") }, { "nativeTransferId", first_id } })["ok"],
            nullptr);
        history = host.call("get_transfer_history")["ok"];
        ASSERT_EQ(history[0]["receipt"]["verifiedDelivery"]["complete"], true) << history.dump();
        ASSERT_EQ(export_receipt(host, first_id, dir / "first.json", 10)["ok"], true);
        first_receipt = read_file(dir / "first.json");

        std::string reason;
        auto const stage_gate = testkit::OpenGate::make(dir / "out", is_stage_name, reason);
        // The copy opens each source once, in its plan's order: it is held at its 14th
        // file and killed with some of the files before it committed, reported or not,
        // and others still waiting for their proof.
        int opened = 0;
        auto const source_gate = testkit::OpenGate::make(
            source, [opened](std::string const&) mutable { return ++opened >= 14; }, reason);
        if (!stage_gate || !source_gate)
            GTEST_SKIP() << reason;
        start_export(host, first_id, dir / "out" / "receipt.json", 11);
        ASSERT_TRUE(stage_gate->wait_until_held());
        // The files f0.txt to f9.txt replace older versions, as answered.
        for (auto const& [name, bytes] : files)
            if (name.size() % 2 == 0)
                write_file(dir / "dst" / "src" / name, older_version(name));
        host.send({ { "id", 12 }, { "invoke", "copy_files" }, { "args", copy_args(source, dir / "dst", true) } });
        ConflictAnswers overwrite(host, [](HostJson const&) { return "overwrite"; });
        while (!source_gate->wait_until_held(std::chrono::milliseconds(10)))
            overwrite.pass(std::chrono::milliseconds(10));
        // Where the held file is opened ahead of the copy's turn, the files before it are
        // reported first; where the copy itself waits for it, nothing more comes.
        overwrite.wait(
            [&](HostJson const& line) {
                return line.value("event", "") == "transfer-file-outcomes" && line["payload"]["transferId"] != first_id;
            },
            std::chrono::steady_clock::now() + std::chrono::seconds(2));
        before_kill = kill_when_held(host, *source_gate);
    }

    // Nothing stands under the receipt's name; under its own, every file is whole or
    // the older version it replaces.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out" / "receipt.json")));
    auto const copied_folder = dir / "dst" / "src";
    for (auto const& name : testkit::tree_of(copied_folder, testkit::TreeEntries::FilesOnly)) {
        if (is_stage_name(name))
            continue;
        auto const bytes = read_file(copied_folder / name);
        EXPECT_TRUE(bytes == files.at(name) || bytes == older_version(name)) << name;
    }

    // The journal names only files that are in place with those bytes (a line the kill
    // cut can only be its last), and never ends.
    auto const killed_id = transfer_id_of(before_kill);
    ASSERT_EQ(killed_id.size(), 70u);
    auto const journal = read_file(data / "verified-delivery" / (killed_id + ".jsonl"));
    EXPECT_EQ(journal.find("\"finished\""), std::string::npos) << journal;
    for (std::size_t at = 0; at < journal.size();) {
        auto const end = journal.find('\n', at);
        if (end == std::string::npos)
            break;
        auto const line = HostJson::parse(journal.substr(at, end - at));
        at = end + 1;
        if (line["kind"] != "file")
            continue;
        auto const path = dir / "dst" / line["relativePath"].get<std::string>();
        ASSERT_TRUE(fs::is_regular_file(path)) << "the journal names a file not in place: " << line.dump();
        EXPECT_EQ(line["sha256"], sha256_hex(read_file(path))) << line.dump();
    }

    // The killed copy's own events follow its start; what they reported copied is whole.
    bool killed_copy = false;
    for (auto const& line : before_kill) {
        if (line.value("event", "") == "transfer-started")
            killed_copy = line["payload"]["transferId"] == killed_id;
        if (!killed_copy || line.value("event", "") != "transfer-file-outcomes")
            continue;
        for (auto const& outcome : line["payload"]["outcomes"]) {
            fs::path const name = outcome["name"].get<std::string>();
            if (outcome["status"] == "copied") {
                EXPECT_EQ(read_file(dir / "dst" / name), files.at(name.filename().string())) << name;
            }
        }
    }

    HostProcess host({ .data_dir = data });
    EXPECT_EQ(host.call("get_transfer_history")["ok"], history);
    EXPECT_EQ(export_receipt(host, killed_id, dir / "out" / "killed.json", 20)["err"], no_receipt);
    EXPECT_EQ(export_receipt(host, first_id, dir / "out" / "receipt.json", 21)["ok"], true);
    EXPECT_EQ(read_file(dir / "out" / "receipt.json"), first_receipt);

    // The same copy again finishes what the killed one left, and proves every file.
    ASSERT_EQ(copy_answering(host, copy_args(source, dir / "dst", true), "overwrite")["ok"], nullptr);
    auto const again = transfer_id_of(host.lines());
    ASSERT_EQ(export_receipt(host, again, dir / "out" / "again.json", 22)["ok"], true);
    auto const receipt = HostJson::parse(read_file(dir / "out" / "again.json"));
    EXPECT_EQ(receipt["files"].size(), files.size());
    for (auto const& [name, bytes] : files)
        EXPECT_EQ(read_file(copied_folder / name), bytes) << name;
    // A clear takes the killed copy's journal with the others.
    EXPECT_EQ(host.call("clear_transfer_history")["ok"], nullptr);
    EXPECT_EQ(testkit::names_in(data / "verified-delivery"), std::vector<std::string> {});
    EXPECT_EQ(host.finish(), 0);
}

TEST(KillWhileRecording, a_saved_workflow_change_held_at_its_stage)
{
    testkit::TempDir dir;
    auto const data = dir / "data";
    fs::create_directories(dir / "first");
    fs::create_directories(dir / "second");
    HostJson before;
    std::string id;
    {
        HostProcess host({ .data_dir = data });
        id = host.call("save_workflow",
                     { { "id", nullptr }, { "name", "Backup" }, { "destination", (dir / "first").string() },
                         { "verifiedDelivery", true } })["ok"]["id"]
                 .get<std::string>();
        before = host.call("list_saved_workflows")["ok"];

        std::string reason;
        auto const gate = testkit::OpenGate::make(data, is_stage_name, reason);
        if (!gate)
            GTEST_SKIP() << reason;
        host.send({ { "invoke", "save_workflow" },
            { "args",
                { { "id", id }, { "name", "Elsewhere" }, { "destination", (dir / "second").string() },
                    { "verifiedDelivery", false } } } });
        kill_when_held(host, *gate);
    }

    HostProcess host({ .data_dir = data });
    EXPECT_EQ(host.call("list_saved_workflows")["ok"], before);
    auto const saved = host.call("save_workflow",
        { { "id", id }, { "name", "Elsewhere" }, { "destination", (dir / "second").string() },
            { "verifiedDelivery", false } });
    EXPECT_EQ(saved["ok"]["name"], "Elsewhere") << saved.dump();
    testkit::write_file(dir / "src" / "a.txt", "through the workflow");
    EXPECT_EQ(host.call("copy_files",
                  { { "sources", { (dir / "src").string() } }, { "destination", (dir / "ignored").string() },
                      { "symlinkMode", false }, { "privacyGuard", false }, { "workflowId", id } })["ok"],
        nullptr);
    EXPECT_EQ(read_file(dir / "second" / "src" / "a.txt"), "through the workflow");
    EXPECT_EQ(host.finish(), 0);
}

TEST(KillWhileRecording, a_retry_held_at_the_failed_file_is_offered_again_and_finishes)
{
    testkit::TempDir dir;
    auto const data = dir / "data";
    auto const failed = dir / "src" / "sub" / "b.txt";
    write_file(failed, "the file that failed");
    fs::create_directories(dir / "dest" / "src" / "sub");
    auto const prepare = [](HostProcess& host) {
        return host.call("prepare_retry_failed",
            { { "transferId", "5" }, { "destinationOverride", nullptr }, { "acceptChanged", false } });
    };
    auto const retry_args = [](HostJson const& batch) {
        return HostJson { { "sources", batch["sources"] }, { "destination", batch["destination"] },
            { "symlinkMode", batch["symlinkMode"] }, { "privacyGuard", batch["privacyGuard"] },
            { "retryBatchId", batch["batchId"] } };
    };
    HostJson batches;
    {
        HostProcess host({ .data_dir = data });
        {
            // A folder that refuses new names stops the copy at its file.
            testkit::ImmutableFolder const frozen(dir / "dest" / "src" / "sub");
            if (!frozen.is_set())
                GTEST_SKIP() << testkit::immutable_unavailable;
            EXPECT_TRUE(host.call("copy_files", copy_args(dir / "src", dir / "dest", false)).contains("err"));
        }
        auto entry = history_entry(5, dir / "src", dir / "dest");
        entry.erase("receipt");
        ASSERT_EQ(host.call("append_transfer_history",
                      { { "entry", entry }, { "nativeTransferId", transfer_id_of(host.lines()) } })["ok"],
            nullptr);
        batches = prepare(host)["ok"];
        ASSERT_EQ(batches.size(), 1u) << batches.dump();

        std::string reason;
        auto const gate = testkit::OpenGate::make(
            failed.parent_path(), [](std::string const& name) { return name == "b.txt"; }, reason);
        if (!gate)
            GTEST_SKIP() << reason;
        host.send({ { "invoke", "copy_files" }, { "args", retry_args(batches[0]) } });
        kill_when_held(host, *gate);
    }

    // The batch went with the program; the history offers the same file again, and
    // its retry copies it.
    HostProcess host({ .data_dir = data });
    auto const again = prepare(host);
    ASSERT_TRUE(again.contains("ok")) << again.dump();
    ASSERT_EQ(again["ok"].size(), 1u);
    EXPECT_EQ(again["ok"][0]["sources"], batches[0]["sources"]);
    EXPECT_EQ(again["ok"][0]["destination"], batches[0]["destination"]);
    auto const target = dir / "dest" / "src" / "sub" / "b.txt";
    EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "the held file reached its name";
    EXPECT_EQ(host.call("copy_files", retry_args(again["ok"][0]))["ok"], nullptr);
    EXPECT_EQ(read_file(target), "the file that failed");
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
