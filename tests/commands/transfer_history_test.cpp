// The history's commands through the headless test host: reading a damaged file,
// appending with the ledger's record, and clearing.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

using testkit::HostJson;
namespace fs = std::filesystem;

// Drives the commands that read, append to and clear the transfer history, against a host started
// on a temporary data folder. The tests plant history and journal files on disk, call a command,
// and compare both its reply and what is left in the folder. The two helpers make the same record
// in two shapes: a raw line to plant in a file, and JSON to send with an append. Where an append
// names a transfer, a copy has to run first, because the transfer id comes from its start event.
std::string entry_line(std::uint64_t id)
{
    // Ends without a line feed, so a caller can add one or leave the last line of a file
    // unfinished.
    return "{\"id\":" + std::to_string(id)
        + ",\"timestamp\":1,\"sources\":[],\"destination\":\"/d\",\"totalFiles\":0,\"filesCopied\":0,"
          "\"filesSkipped\":0,\"filesErrored\":0,\"totalBytes\":0,\"elapsedSecs\":0.5,\"avgSpeedMbps\":0}";
}

// Parses the raw line so that both shapes carry the same fields, then puts in the real
// destination, which decides further down whether a verified mark is kept. An empty receipt leaves
// the key out instead of storing an empty object.
HostJson entry(fs::path const& destination, HostJson receipt = HostJson::object())
{
    // Appended records share id 5 and are still stored one by one; the id does not replace an
    // earlier record.
    HostJson json = HostJson::parse(entry_line(5));
    json["destination"] = destination.string();
    if (!receipt.empty())
        json["receipt"] = receipt;
    return json;
}

TEST(TransferHistoryCommands, a_missing_an_empty_and_a_damaged_history)
{
    testkit::TempDir dir;
    auto const data = dir / "data";
    testkit::HostProcess host({ .data_dir = data });
    EXPECT_EQ(host.call("get_transfer_history")["ok"], HostJson::array());
    EXPECT_EQ(host.call("clear_transfer_history")["ok"], nullptr);

    testkit::write_file(data / "history.jsonl", "");
    EXPECT_EQ(host.call("get_transfer_history")["ok"], HostJson::array());

    // Six lines, of which the first and the last are whole records. Between them stand a blank
    // line, text that is not JSON, a record with garbage behind it, and an object that has an id
    // but lacks the other fields. Each bad line is dropped alone, so ids 1 and 4 remain. The host
    // was already running, so the file is read again for the call.
    testkit::write_file(data / "history.jsonl",
        entry_line(1) + "\n\nnot json\n" + entry_line(2) + "garbage\n{\"id\":3}\n" + entry_line(4));
    auto const history = host.call("get_transfer_history")["ok"];
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0]["id"], 1);
    EXPECT_EQ(history[1]["id"], 4);
    EXPECT_EQ(history[1]["elapsedSecs"], 0.5);
    // The file ends right after record 4. Written straight behind it, the new record would merge
    // with it into one unreadable line, and the count would be 1 instead of 3.
    EXPECT_EQ(host.call("append_transfer_history", { { "entry", entry(dir.path()) } })["ok"], nullptr);
    EXPECT_EQ(host.call("get_transfer_history")["ok"].size(), 3u)
        << "the last line, without its line feed, kept its own";
    EXPECT_EQ(host.finish(), 0);
}

// Sends the same append three times: the first fails, the second must still find what the copy
// left behind, and the third must find it gone.
TEST(TransferHistoryCommands, an_append_that_fails_puts_the_copys_failed_files_back)
{
    testkit::TempDir dir;
    auto const data = dir / "data";
    testkit::write_file(dir / "a.txt", "a");
    testkit::HostProcess host({ .data_dir = data });
    auto const copied = host.call("copy_files",
        { { "sources", { (dir / "a.txt").string() } }, { "destination", (dir / "out").string() },
            { "symlinkMode", false }, { "privacyGuard", false } });
    ASSERT_TRUE(copied.contains("ok")) << copied.dump();
    auto const id = host.events("transfer-started").back()["payload"]["transferId"].get<std::string>();

    // A folder at the history's path makes the append fail after the copy has finished.
    fs::create_directories(data / "history.jsonl"); // the history cannot be opened
    auto const failed
        = host.call("append_transfer_history", { { "entry", entry(dir / "out") }, { "nativeTransferId", id } });
    ASSERT_TRUE(failed.contains("err"));
    EXPECT_NE(failed["err"].get<std::string>().find("(os error 5)"), std::string::npos) << failed.dump();

    // Removes the folder, which works because it is empty, and frees the name for a real file.
    fs::remove(data / "history.jsonl");
    ASSERT_EQ(
        host.call("append_transfer_history", { { "entry", entry(dir / "out") }, { "nativeTransferId", id } })["ok"],
        nullptr);
    ASSERT_EQ(
        host.call("append_transfer_history", { { "entry", entry(dir / "out") }, { "nativeTransferId", id } })["ok"],
        nullptr);
    auto const history = host.call("get_transfer_history")["ok"];
    ASSERT_EQ(history.size(), 2u);
    // The record holds the copy's destination and options even when no file failed; its entries
    // are then an empty list.
    EXPECT_EQ(history[0]["nativeFailed"],
        (HostJson { { "destination", (dir / "out").string() }, { "symlinkMode", false }, { "privacyGuard", false },
            { "entries", HostJson::array() } }));
    EXPECT_FALSE(history[1].contains("nativeFailed")) << "a record is taken once";
    EXPECT_EQ(host.finish(), 0);
}

TEST(TransferHistoryCommands, the_verified_mark_is_the_native_sides_alone)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "a.txt", "a");
    testkit::HostProcess host({ .data_dir = dir / "data" });
    // A receipt as a caller might send it, claiming a complete delivery under an id no copy had.
    HostJson const receipt { { "id", 5 }, { "canRetryFailed", true },
        { "verifiedDelivery", { { "complete", true }, { "transferId", "forged" } } } };
    auto const copied = host.call("copy_files",
        { { "sources", { (dir / "a.txt").string() } }, { "destination", (dir / "out").string() },
            { "symlinkMode", false }, { "privacyGuard", false }, { "verifiedDelivery", true } });
    ASSERT_TRUE(copied.contains("ok")) << copied.dump();
    auto const id = host.events("transfer-started").back()["payload"]["transferId"].get<std::string>();

    // Without a transfer id, or for another destination spelling, no mark is kept.
    ASSERT_EQ(host.call("append_transfer_history", { { "entry", entry(dir / "out", receipt) } })["ok"], nullptr);
    // The trailing slash names the same folder, but the text differs from the destination the copy
    // was given.
    ASSERT_EQ(host.call("append_transfer_history",
                  { { "entry", entry(dir / "out/", receipt) }, { "nativeTransferId", id } })["ok"],
        nullptr);
    auto const history = host.call("get_transfer_history")["ok"];
    ASSERT_EQ(history.size(), 2u);
    // The forged mark is taken out while the rest of the receipt, such as canRetryFailed, stays as
    // sent.
    for (auto const& stored : history) {
        EXPECT_FALSE(stored["receipt"].contains("verifiedDelivery")) << stored.dump();
        EXPECT_EQ(stored["receipt"]["canRetryFailed"], true);
    }
    // The transfer id alone brings in the failed files; the destination's spelling matters for the
    // mark, not for them.
    EXPECT_TRUE(history[1].contains("nativeFailed"));
    EXPECT_EQ(host.call("append_transfer_history", { { "entry", HostJson { { "id", 1 } } } })["err"],
        "invalid args `entry` for command `append_transfer_history`: missing field `timestamp`");
    EXPECT_EQ(host.finish(), 0);
}

TEST(TransferHistoryCommands, clearing_removes_the_history_and_every_journal_but_never_while_a_copy_runs)
{
    testkit::TempDir dir;
    auto const data = dir / "data";
    // One digit and 69 zeros give 70 characters, the length of a real transfer id. The file
    // keep.txt beside it has no such name and must outlive the clear.
    auto const journal = data / "verified-delivery" / ("1" + std::string(69, '0') + ".jsonl");
    testkit::write_file(data / "history.jsonl", entry_line(1) + "\n");
    testkit::write_file(journal, "{}\n");
    testkit::write_file(data / "verified-delivery" / "keep.txt", "x");
    testkit::HostProcess host({ .data_dir = data });

    host.send({ { "fake_copy", HostJson::object() } });
    // Waits until the copy is known to run; a clear sent earlier could succeed and remove the
    // files.
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.value("call", "") == "started"; }));
    EXPECT_EQ(
        host.call("clear_transfer_history")["err"], "Wait for the current copy to finish before clearing history.");
    EXPECT_TRUE(fs::exists(data / "history.jsonl"));
    EXPECT_TRUE(fs::exists(journal));
    host.send({ { "fake_copy", "end" } });

    EXPECT_EQ(host.call("clear_transfer_history")["ok"], nullptr);
    EXPECT_FALSE(fs::exists(data / "history.jsonl"));
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(fs::exists(data / "verified-delivery" / "keep.txt"));
    EXPECT_EQ(host.call("get_transfer_history")["ok"], HostJson::array());

    // The clear let the slot go: a copy can start again.
    host.send({ { "fake_copy", HostJson::object() } });
    EXPECT_TRUE(host.wait_for([](HostJson const& line) { return line.value("call", "") == "started"; }));
    host.send({ { "fake_copy", "end" } });
    EXPECT_EQ(host.finish(), 0);
}

TEST(TransferHistoryCommands, a_history_grown_past_what_is_read_at_once_still_shows_its_newest_copies)
{
    testkit::TempDir dir;
    auto const data = dir / "data";
    auto const history_file = data / "history.jsonl";
    // 256 MiB, or 268435456 bytes. The file is grown 4096 bytes beyond that, and record 1 takes
    // fewer than 200 bytes at its start, so it lies outside the last 256 MiB.
    constexpr std::uintmax_t read_at_once = 256ull * 1024 * 1024;
    testkit::write_file(history_file, entry_line(1) + "\n");
    // Years of copies, as a hole that reads as one long line of zero bytes.
    fs::resize_file(history_file, read_at_once + 4096);
    {
        // Append mode writes behind the hole. The first line feed ends the long line of zeros, so
        // record 2 starts on a line of its own, and the closing brace flushes the stream before
        // the size is taken.
        std::ofstream tail(history_file, std::ios::binary | std::ios::app);
        tail << "\n" << entry_line(2) << "\n" << entry_line(3) << "\n";
    }
    auto const size = fs::file_size(history_file);
    testkit::HostProcess host({ .data_dir = data });

    // Each read goes through the whole window, which takes a while under the sanitizers.
    constexpr auto patient = std::chrono::seconds(120);
    auto const history = host.call("get_transfer_history", HostJson::object(), "main", patient)["ok"];
    ASSERT_EQ(history.size(), 2u) << "the newest copies are shown, the oldest are left out";
    EXPECT_EQ(history[0]["id"], 2);
    EXPECT_EQ(history[1]["id"], 3);

    EXPECT_EQ(host.call("append_transfer_history", { { "entry", entry(dir.path()) } })["ok"], nullptr);
    EXPECT_GT(fs::file_size(history_file), size) << "appended to, never trimmed";
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
