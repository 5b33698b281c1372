/*
 * Feeds text in the form of /proc/self/mountinfo to parse_mountinfo and single fields to
 * unescape_mount_field, and compares the entries and bytes that come back. No real mount table is
 * read, so the results do not depend on the machine.
 */
#include <gtest/gtest.h>

#include "platform/linux/mountinfo.h"

namespace fenk::platform {
namespace {

TEST(Mountinfo, reads_the_fields_around_any_number_of_optional_fields)
{
    // The three lines carry two, no and one optional field before the lone "-", so type and source
    // can't be found by counting from the left. The last line has no line feed and must still
    // count.
    auto const entries
        = parse_mountinfo("27 1 254:0 / / rw,relatime shared:1 master:3 - ext4 /dev/vda1 rw,discard\n"
                          "40 27 0:50 / /net/share rw - nfs4 server:/export rw,vers=4.2\n"
                          "42 27 0:52 /home /srv/home rw,nosuid shared:7 - fuse.sshfs u@host:/srv rw,user_id=0");
    ASSERT_EQ(entries.size(), 3u);

    EXPECT_EQ(entries[0].root, "/");
    EXPECT_EQ(entries[0].mount_point, "/");
    EXPECT_EQ(entries[0].fs_type, "ext4");
    EXPECT_EQ(entries[0].source, "/dev/vda1");
    EXPECT_EQ(entries[0].super_options, "rw,discard");

    EXPECT_EQ(entries[1].mount_point, "/net/share");
    EXPECT_EQ(entries[1].fs_type, "nfs4");
    EXPECT_EQ(entries[1].source, "server:/export");

    EXPECT_EQ(entries[2].root, "/home");
    EXPECT_EQ(entries[2].mount_point, "/srv/home");
    EXPECT_EQ(entries[2].fs_type, "fuse.sshfs");
    EXPECT_EQ(entries[2].source, "u@host:/srv");
}

TEST(Mountinfo, turns_octal_escapes_back_into_bytes)
{
    // A raw string keeps the escapes for the parser, so the real line feed is appended separately.
    // \040 is 4 * 8 = 32, a space.
    auto const entries = parse_mountinfo(R"(46 27 8:17 /a\040b /media/u/My\040Disk\011tab rw - vfat /dev/disk\134x rw)"
                                         "\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].root, "/a b");
    EXPECT_EQ(entries[0].mount_point, "/media/u/My Disk\ttab");
    EXPECT_EQ(entries[0].source, "/dev/disk\\x");

    // A backslash without three octal digits after it is kept as it stands.
    EXPECT_EQ(unescape_mount_field(R"(a\04)"), R"(a\04)");
    // 8 is no octal digit, so three characters after the backslash are not enough.
    EXPECT_EQ(unescape_mount_field(R"(a\089)"), R"(a\089)");
    EXPECT_EQ(unescape_mount_field(R"(\012\134)"), "\n\\");
}

TEST(Mountinfo, skips_lines_without_the_fields_every_mount_has)
{
    auto const entries = parse_mountinfo("\n"
                                         "garbage\n"
                                         "27 1 254:0 / / rw shared:1\n" // no separator
                                         "28 1 254:0 / / rw -\n" // no type after the separator
                                         "29 1 254:0 / /ok rw - tmpfs\n" // type alone is enough
                                         "30 1 254:0 / /last rw - ext4 /dev/sda1 rw\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mount_point, "/ok");
    // With nothing after the type, the source stays empty and the line is kept.
    EXPECT_EQ(entries[0].source, "");
    EXPECT_EQ(entries[1].mount_point, "/last");
}

} // namespace
} // namespace fenk::platform
