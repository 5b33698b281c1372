/*
 * Checks describe_path against real entries in a temporary directory, comparing the echoed path,
 * existence, kind, size and state. One table covers the kinds of path; a death test covers a
 * folder whose permissions deny listing. That second case runs in a child process, which gives up
 * its permission override, calls describe_path and reports through stderr and its exit code.
 */
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "shell/volumes/describe_path.h"
#include "testkit/temp_dir.h"

namespace fenk::shell {
namespace {

namespace fs = std::filesystem;

// One row: a path and the answer expected for it. A size is expected only for a regular file,
// reached directly or through a link.
struct PathCase {
    char const* name;
    std::string path;
    bool exists;
    bool is_dir;
    std::optional<std::uint64_t> size;
    PathState state;
};

TEST(DescribePath, tells_files_folders_and_failures_apart)
{
    testkit::TempDir dir;
    auto const base = dir.path().string();
    testkit::write_file(dir / "file.txt", "hello");
    fs::create_directory(dir / "folder");
    // Nothing ever writes to this pipe, so a describe_path that opened it for a blocking read
    // would hang here.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory_symlink("folder", dir / "link-to-folder");
    fs::create_symlink("file.txt", dir / "link-to-file");
    // Link targets are relative to dir. This one leads to a name that is not there, while "loop"
    // leads back to itself and can never be resolved; the two must give different states.
    fs::create_symlink("nowhere", dir / "dangling");
    fs::create_symlink("loop", dir / "loop");

    using enum PathState;
    // Missing means the name is not there, also below a regular file. A path that cannot be
    // resolved or is malformed is Inaccessible. The explicit length 12 keeps the NUL and the "/x"
    // behind it in the string.
    PathCase const cases[] = {
        { "regular file", base + "/file.txt", true, false, 5, Ok },
        { "folder", base + "/folder", true, true, std::nullopt, Ok },
        { "folder with a trailing separator", base + "/folder/", true, true, std::nullopt, Ok },
        { "folder through dot segments", base + "//folder/./", true, true, std::nullopt, Ok },
        { "missing", base + "/missing", false, false, std::nullopt, Missing },
        { "under a regular file", base + "/file.txt/inside", false, false, std::nullopt, Missing },
        { "empty path", "", false, false, std::nullopt, Missing },
        { "pipe", base + "/fifo", true, false, std::nullopt, Ok },
        { "device", "/dev/null", true, false, std::nullopt, Ok },
        { "link to a folder", base + "/link-to-folder", true, true, std::nullopt, Ok },
        { "link to a file", base + "/link-to-file", true, false, 5, Ok },
        { "dangling link", base + "/dangling", false, false, std::nullopt, Missing },
        { "loop of links", base + "/loop", false, false, std::nullopt, Inaccessible },
        { "name too long", base + "/" + std::string(300, 'n'), false, false, std::nullopt, Inaccessible },
        // Cut at the NUL it would name file.txt; it names nothing.
        { "NUL inside", base + std::string("/file.txt\0/x", 12), false, false, std::nullopt, Inaccessible },
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.name);
        auto const info = describe_path(row.path);
        EXPECT_EQ(info.path, row.path); // echoed byte for byte
        EXPECT_EQ(info.exists, row.exists);
        EXPECT_EQ(info.is_dir, row.is_dir);
        EXPECT_EQ(info.size, row.size);
        EXPECT_EQ(path_state_text(info.state), path_state_text(row.state));
    }
}

// Tests run as root, whose capabilities ignore permission bits. Dropping the two
// capabilities that override them makes the kernel check the bits as for anyone.
bool drop_permission_override()
{
    // The pid 0 stands for the calling thread, so describe_path must run on the thread that called
    // this.
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // Version 3 spreads the capabilities over two 32-bit words. These are numbers 1 and 2, so both
    // fall in data[0], under the masks 0x2 and 0x4.
    for (unsigned const capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
        data[capability / 32].effective &= ~(1u << (capability % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

[[noreturn]] void describe_without_permission_override(std::string const& path)
{
    if (!drop_permission_override()) {
        std::fprintf(stderr, "cannot drop capabilities\n");
        // A separate code, so that a failed preparation does not pass for an answer from
        // describe_path.
        std::_Exit(2);
    }
    auto const info = describe_path(path);
    // EXPECT_EXIT matches its pattern against stderr, so the answer is written there.
    std::fprintf(stderr, "exists=%d isDir=%d size=%s state=%s\n", info.exists, info.is_dir,
        info.size ? "number" : "null", std::string(path_state_text(info.state)).c_str());
    std::_Exit(0);
}

TEST(DescribePathDeathTest, a_folder_whose_listing_is_denied_is_inaccessible)
{
    // A child process drops the capabilities; "threadsafe" starts it afresh rather
    // than forking a process whose probe threads may hold locks.
    auto const previous_style = GTEST_FLAG_GET(death_test_style);
    // The flag is global to the test program, hence the saved value put back at the end.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testkit::TempDir dir;
    fs::create_directory(dir / "closed");
    // The parent stays searchable, so the folder is still seen to exist and to be a folder; only
    // listing it is denied.
    fs::permissions(dir / "closed", fs::perms::none);
    EXPECT_EXIT(describe_without_permission_override((dir / "closed").string()), ::testing::ExitedWithCode(0),
        "exists=1 isDir=1 size=null state=inaccessible");
    GTEST_FLAG_SET(death_test_style, previous_style);
}

} // namespace
} // namespace fenk::shell
