// Stored files a user (or another program) left in odd shapes in the data folder:
// FIFOs, links and oversized files must neither stall the program nor be written
// through, and what does not read is treated as a file that does not read.

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::HostJson;

bool is_setup_done(HostJson const& line) { return line.contains("setup"); }

HostJson history_entry(std::uint64_t id)
{
    return { { "id", id }, { "timestamp", id / 1000 }, { "sources", { "/src" } }, { "destination", "/dst" },
        { "totalFiles", 1 }, { "filesCopied", 1 }, { "filesSkipped", 0 }, { "filesErrored", 0 }, { "totalBytes", 1 },
        { "elapsedSecs", 1.0 }, { "avgSpeedMbps", 1.0 } };
}

TEST(StoredFiles, fifos_in_place_of_the_stored_files_stall_nothing)
{
    testkit::TempDir dir;
    fs::create_directories(dir / "data");
    for (auto const* name : { "settings.json", "window-state.json", "history.jsonl" })
        ASSERT_EQ(::mkfifo((dir / "data" / name).c_str(), 0600), 0) << name;

    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done, 10s)) << "start-up waited on a FIFO";
    EXPECT_EQ(host.call("get_settings", HostJson::object(), "main", 10s)["ok"]["speedCapMbps"], 0);
    EXPECT_EQ(host.call("get_transfer_history", HostJson::object(), "main", 10s)["ok"], HostJson::array());
    auto const appended
        = host.call("append_transfer_history", { { "entry", history_entry(1700000000000) } }, "main", 10s);
    EXPECT_TRUE(appended.contains("err")) << appended.dump();
    // Commands after them are still served.
    EXPECT_EQ(host.call("get_transfer_history", HostJson::object(), "main", 10s)["ok"], HostJson::array());
    EXPECT_EQ(host.finish(), 0);
}

TEST(StoredFiles, an_oversized_settings_file_reads_as_one_that_does_not_read_and_is_not_rewritten)
{
    testkit::TempDir dir;
    // Valid JSON, but far larger than any settings file: padding after the record.
    std::string const record
        = R"({"conflictStrategy":"skip","speedCapMbps":7,"autoSanitize":false,"runOnStartup":false,"notificationSounds":true})";
    std::string const padded = record + std::string(2 * 1024 * 1024, ' ');
    testkit::write_file(dir / "data/settings.json", padded);
    testkit::HostProcess host({ .data_dir = dir / "data" });
    EXPECT_EQ(host.call("get_settings")["ok"]["speedCapMbps"], 0) << "the defaults";
    EXPECT_TRUE(host.call("set_f_theme", { { "theme", "glass" } }).contains("err"));
    EXPECT_EQ(fs::file_size(dir / "data/settings.json"), padded.size()) << "what did not read is kept";
    EXPECT_EQ(host.finish(), 0);
}

TEST(StoredFiles, a_link_in_place_of_the_history_is_not_appended_through)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "elsewhere.txt", "someone else's file\n");
    fs::create_directories(dir / "data");
    fs::create_symlink(dir / "elsewhere.txt", dir / "data/history.jsonl");
    testkit::HostProcess host({ .data_dir = dir / "data" });
    EXPECT_TRUE(host.call("append_transfer_history", { { "entry", history_entry(1700000000000) } }).contains("err"));
    EXPECT_EQ(testkit::read_file(dir / "elsewhere.txt"), "someone else's file\n");
    EXPECT_EQ(host.finish(), 0);
}

TEST(StoredFiles, the_history_and_the_data_folder_are_their_owners_alone)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    EXPECT_EQ(host.call("append_transfer_history", { { "entry", history_entry(1700000000000) } })["ok"], nullptr);
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(fs::status(dir / "data/history.jsonl").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir / "data").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(TestHost, a_request_it_cannot_read_gets_an_error_line)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for(is_setup_done));
    host.send({ { "id", 1 }, { "invoke", 5 } });
    host.send({ { "id", 2 }, { "invoke", "get_settings" }, { "window", HostJson::array() } });
    host.send({ { "id", 3 }, { "invoke", "get_settings" }, { "bytes", "yes" } });
    host.send({ { "fake_copy", 1 } });
    host.send_text(
        R"({"id":4,"invoke":"get_settings","args":{"a":)" + std::string(100000, '[') + std::string(100000, ']') + "}}");
    host.send({ { "id", 5 }, { "invoke", "get_settings" } });
    for (int id : { 1, 2, 3 }) {
        auto const line = host.wait_for([id](HostJson const& printed) { return printed.value("id", 0) == id; });
        ASSERT_TRUE(line) << id;
        EXPECT_TRUE(line->contains("error")) << line->dump();
    }
    EXPECT_TRUE(host.wait_for([](HostJson const& printed) { return printed.value("id", 0) == 5; }))
        << "the host is still serving after the deep request";
    std::size_t errors = 0;
    for (auto const& line : host.lines())
        errors += line.contains("error") && !line.contains("id");
    EXPECT_EQ(errors, 2u) << "the control and the deep request";
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
