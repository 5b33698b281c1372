/*
 * Runs URI lists through dropped_file_paths and compares the paths that come back, in order, with
 * those each row expects.
 */
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/linux/desktop/dropped_files.h"

namespace fenk::desktop {
namespace {

TEST(DroppedFiles, only_files_of_this_machine_are_dropped_paths)
{
    // The host name is known only at run time, so the row naming this machine builds its URI from
    // it.
    std::string const own_host = g_get_host_name();
    struct Case {
        std::string name;
        std::string uri_list;
        std::vector<std::string> paths;
    };
    // The expected raw path is split in two literals because a hex escape takes in every hex digit
    // after it, and the b of byte is one.
    Case const cases[] = {
        { "local files in order", "file:///home/u/a%20b.txt\r\nfile:///tmp/x\r\n", { "/home/u/a b.txt", "/tmp/x" } },
        { "comments and blank lines", "# from a file manager\r\n\r\nfile:///a\r\n", { "/a" } },
        { "localhost", "file://localhost/tmp/x\r\n", { "/tmp/x" } },
        { "this machine by name", "file://" + own_host + "/tmp/x\r\n", { "/tmp/x" } },
        { "a file of another machine", "file://fenk-test-nas.invalid/home/u/a.txt\r\nfile:///b\r\n", { "/b" } },
        { "not a file", "https://example.com/a.txt\r\nsftp://host/x\r\ntrash:///x\r\n", {} },
        { "name bytes that are not UTF-8", "file:///raw%FFbyte\r\n",
            { "/raw\xFF"
              "byte" } },
        { "plain text", "just some words", {} },
    };
    for (auto const& row : cases)
        EXPECT_EQ(dropped_file_paths(row.uri_list), row.paths) << row.name;
}

} // namespace
} // namespace fenk::desktop
