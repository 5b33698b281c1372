/*
 * Pins the translation from errno values to the numeric codes the front end reads, and the error
 * objects built on it. The same code appears in the message text, while the error also keeps the
 * native errno and the path. Changing one table row can therefore change both a code and a visible
 * message.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "platform/os_error.h"

namespace fenk::platform {
namespace {

TEST(OsError, errno_maps_to_the_windows_codes_the_front_end_reads)
{
    struct Case {
        int native;
        WindowsCode code;
    };
    // Several errno values may share a code, such as EACCES, EPERM and EISDIR on 5, so the mapping
    // cannot be reversed.
    Case const cases[] = {
        { EACCES, 5 },
        { EPERM, 5 },
        { EISDIR, 5 },
        { ENOENT, 2 },
        { ENOTDIR, 3 },
        { EBUSY, 32 },
        { ETXTBSY, 32 },
        { ENOSPC, 112 },
        { EDQUOT, 112 },
        { EROFS, 19 },
        { EIO, 1117 },
        { ENAMETOOLONG, 206 },
        { EMFILE, 4 },
        { ENFILE, 4 },
        { EINVAL, 87 },
        { EOPNOTSUPP, 50 },
        { EXDEV, 17 },
        { ENOTEMPTY, 145 },
        { EFBIG, 223 },
        { ELOOP, 1921 },
        { ENXIO, 21 },
        { ENODEV, 21 },
        { ENETUNREACH, 1231 },
        { EHOSTUNREACH, 1231 },
        { ESTALE, 64 },
        { ECONNRESET, 64 },
        { EPROTO, 31 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(windows_code_for(c.native), c.code) << "errno " << c.native;
}

TEST(OsError, already_exists_depends_on_the_operation)
{
    // EEXIST gives 80 when opening a file but 183 for a rename, link or directory creation, so the
    // caller has to pass the operation's name.
    EXPECT_EQ(windows_code_for(EEXIST, "open"), 80u);
    EXPECT_EQ(windows_code_for(EEXIST, "renameat2"), 183u);
    EXPECT_EQ(windows_code_for(EEXIST, "linkat"), 183u);
    EXPECT_EQ(windows_code_for(EEXIST, "mkdir"), 183u);
}

TEST(OsError, message_is_system_text_then_code_and_keeps_errno_and_path)
{
    auto const error = os_error("open", ENOENT, "/nowhere");
    EXPECT_EQ(error.message(), "No such file or directory (os error 2)");
    EXPECT_EQ(error.kind(), ErrorKind::NotFound);
    EXPECT_EQ(error.native_code(), ENOENT);
    EXPECT_EQ(error.path(), "/nowhere");
    EXPECT_EQ(error.with_prefix("Read error: ").message(), "Read error: No such file or directory (os error 2)");
    // EACCES is 13 on Linux, yet the text shows 5: the number in the message is the mapped code.
    // The ENOENT case above cannot show this, because both numbers are 2 there.
    EXPECT_EQ(os_error_message(EACCES), "Permission denied (os error 5)");
}

} // namespace
} // namespace fenk::platform
