// open_destination_folder and open_receipt_folder through the headless test host:
// only a folder is ever handed to the opener.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

using testkit::HostJson;
namespace fs = std::filesystem;

HostJson missing_destination(std::string const& message)
{
    return { { "kind", "missing_destination" }, { "message", message } };
}

// The path goes into the JSON text as it is, so it must hold no quote or backslash. `receipt` is
// raw JSON, and its key is left out when it is empty. The closing newline lets the lines be joined
// into a history file with +.
std::string history_line(std::uint64_t id, fs::path const& destination, std::string const& receipt = "")
{
    return "{\"id\":" + std::to_string(id) + ",\"timestamp\":1,\"sources\":[],\"destination\":\"" + destination.string()
        + "\",\"totalFiles\":0,\"filesCopied\":0,\"filesSkipped\":0,\"filesErrored\":0,\"totalBytes\":0,"
          "\"elapsedSecs\":0,\"avgSpeedMbps\":0"
        + (receipt.empty() ? "" : ",\"receipt\":" + receipt) + "}\n";
}

TEST(HistoryFolderCommands, only_an_absolute_path_to_a_folder_reaches_the_opener)
{
    testkit::TempDir dir;
    fs::create_directories(dir / "folder");
    testkit::write_file(dir / "file.txt", "x");
    fs::create_symlink(dir / "file.txt", dir / "link-to-file");
    fs::create_symlink(dir / "folder", dir / "link-to-folder");
    testkit::HostProcess host({ .data_dir = dir / "data" });
    auto open = [&](HostJson path) { return host.call("open_destination_folder", { { "path", path } }); };

    EXPECT_EQ(open("  " + (dir / "folder").string() + " ")["ok"], nullptr);
    EXPECT_EQ(open((dir / "link-to-folder").string())["ok"], nullptr);
    // The opener gets the link's own path, not the folder it leads to; the spaces around the first
    // path are gone.
    auto const opened = host.fakes("opener");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0]["path"], (dir / "folder").string()) << "the trimmed text";
    EXPECT_EQ(opened[1]["path"], (dir / "link-to-folder").string());

    std::string const no_folder = "This copy has no usable destination folder recorded. Choose another destination.";
    struct Row {
        std::string path;
        HostJson error;
    };
    // The first three rows are absolute paths and their messages name the path; the others give no
    // usable absolute path and share one text. The NUL row needs the explicit length of 10, or the
    // added string would end before its first character; what stands before the NUL is a real
    // folder, yet the whole text is refused.
    Row const rows[] = {
        { (dir / "file.txt").string(),
            missing_destination((dir / "file.txt").string() + " is not a folder. Choose another destination.") },
        { (dir / "link-to-file").string(),
            missing_destination((dir / "link-to-file").string() + " is not a folder. Choose another destination.") },
        { (dir / "gone").string(),
            missing_destination((dir / "gone").string()
                + " can't be reached. It may have been moved, renamed or disconnected. Choose another destination.") },
        { "folder", missing_destination(no_folder) },
        { (dir / "folder").string() + std::string("\0/file.txt", 10), missing_destination(no_folder) },
        { "./folder", missing_destination(no_folder) },
        { "", missing_destination(no_folder) },
        { " \t ", missing_destination(no_folder) },
    };
    for (auto const& row : rows)
        EXPECT_EQ(open(row.path)["err"], row.error) << row.path;
    // A value of the wrong type fails while the arguments are read, so the error is plain text and
    // has no kind.
    EXPECT_TRUE(
        open(5)["err"].get<std::string>().starts_with("invalid args `path` for command `open_destination_folder`"));
    EXPECT_EQ(host.fakes("opener").size(), 2u) << "nothing else was opened";
    EXPECT_EQ(host.finish(), 0);
}

TEST(HistoryFolderCommands, a_receipt_folder_is_the_destination_of_the_newest_entry_with_that_id)
{
    testkit::TempDir dir;
    auto const data = dir / "data";
    for (auto const* name : { "older", "newer", "by-receipt" })
        fs::create_directories(dir / name);
    testkit::HostProcess host({ .data_dir = data });
    auto open = [&](HostJson id) { return host.call("open_receipt_folder", { { "transferId", id } }); };
    HostJson const gone { { "kind", "unavailable" }, { "message", "This copy is no longer in your history." } };

    EXPECT_EQ(open("1")["err"], gone) << "no history file";
    // Written while the host runs, after a first lookup that found no file, so the lookups below
    // pass only if the file is read again. Id 1 is there twice, the entry with id 2 has a receipt
    // with id 9, and ids 3 and 4 point at a missing folder and at a file.
    testkit::write_file(data / "history.jsonl",
        history_line(1, dir / "older") + history_line(1, dir / "newer")
            + history_line(2, dir / "by-receipt", "{\"id\":9}") + history_line(3, dir / "deleted")
            + history_line(4, dir / "older" / "file.txt"));
    testkit::write_file(dir / "older" / "file.txt", "x");

    // Spaces and a plus sign are accepted, so this asks for id 1, and the later of its two lines
    // wins.
    EXPECT_EQ(open(" +1 ")["ok"], nullptr);
    EXPECT_EQ(open("9")["ok"], nullptr);
    auto const opened = host.fakes("opener");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0]["path"], (dir / "newer").string());
    EXPECT_EQ(opened[1]["path"], (dir / "by-receipt").string());

    EXPECT_EQ(open("2")["err"], gone) << "an entry whose receipt has its own id is found by that id only";
    EXPECT_EQ(open("77")["err"], gone);
    EXPECT_EQ(open("one")["err"], gone);
    // The entry is found this time, so the error is about its folder and not about the history.
    EXPECT_EQ(open("3")["err"],
        missing_destination((dir / "deleted").string()
            + " can't be reached. It may have been moved, renamed or disconnected. Choose another destination."));
    EXPECT_EQ(open("4")["err"],
        missing_destination((dir / "older" / "file.txt").string() + " is not a folder. Choose another destination."));
    // The number 1 is refused although the text does name an entry: the id has to come as a
    // string.
    EXPECT_TRUE(open(1)["err"].get<std::string>().starts_with("invalid args `transferId`"));
    EXPECT_EQ(host.fakes("opener").size(), 2u);
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
