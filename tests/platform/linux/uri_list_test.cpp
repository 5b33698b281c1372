/*
 * Checks how file URIs turn into local paths and how two clipboard list formats are split into
 * entries. A URI that has no local path is expected to give an empty string.
 */
#include <gtest/gtest.h>

#include "platform/linux/uri_list.h"

namespace fenk::platform {
namespace {

TEST(UriList, only_local_file_uris_become_paths)
{
    struct Case {
        char const* uri;
        char const* path;
    };
    // Escapes decode byte by byte: %C3%A9 gives two bytes, and %FF stays a raw byte that is not
    // valid UTF-8. The "\xFF" literal is split because the b of "byte" would otherwise be read as
    // a further hex digit.
    Case const cases[] = {
        { "file:///home/u/a%20b.txt", "/home/u/a b.txt" },
        { "FILE://localhost/tmp/x", "/tmp/x" },
        { "file:///caf%C3%A9", "/caf\xC3\xA9" },
        { "file:///raw%FFbyte",
            "/raw\xFF"
            "byte" },
        { "file://server/share/x", "" },
        { "sftp://host/x", "" },
        { "trash:///x", "" },
        { "file:///nul%00x", "" },
        { "file:///bad%2", "" },
        { "file:///q?x=1", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(local_path_of_uri(c.uri), c.path) << c.uri;
}

TEST(UriList, lists_in_both_formats)
{
    // The smb entry counts as listed but yields no path, hence 3 against 2. The comment and the
    // blank line are not counted.
    auto const uri_list
        = parse_file_list("# comment\r\nfile:///a\r\nsmb://nas/b\r\n\r\nfile:///c", FileListFormat::UriList);
    EXPECT_EQ(uri_list.listed, 3u);
    EXPECT_EQ(uri_list.local_paths, (std::vector<std::string> { "/a", "/c" }));

    // The first line names the action and is not an entry.
    auto const gnome = parse_file_list("copy\nfile:///a\nfile:///b\n", FileListFormat::GnomeCopiedFiles);
    EXPECT_EQ(gnome.listed, 2u);
    EXPECT_EQ(gnome.local_paths, (std::vector<std::string> { "/a", "/b" }));
}

} // namespace
} // namespace fenk::platform
