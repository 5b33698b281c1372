/*
 * Runs filter_route_paths over real files in a temporary folder, since the filter's answer depends
 * on what exists on disk. The tests cover which paths survive and in which spelling, how a dropped
 * name is reported through the callback, and how far into a long list the filter looks.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "quickroute/route_filter.h"
#include "testkit/temp_dir.h"

namespace fenk::quickroute {
namespace {

TEST(RouteFilter, keeps_existing_files_and_folders_once_in_their_given_spelling)
{
    testkit::TempDir dir;
    auto const file = (dir / "a.txt").string();
    auto const folder = (dir / "folder").string();
    testkit::write_file(file, "a");
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink(file, dir / "link-to-a");
    // Opening a pipe for reading normally blocks until a writer comes, so a filter that opened its
    // paths would hang here.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    std::vector<std::string> const given {
        file,
        "relative/a.txt",
        (dir / "missing").string(),
        folder + "/",
        (dir / "folder/../a.txt").string(), // the same file again, spelled another way
        (dir / "link-to-a").string(), // and through a link
        (dir / "pipe").string(), // neither file nor folder; never opened
        "/dev/null",
        folder,
    };
    // The first spelling of each target wins: the folder was given with a slash before it was
    // given without one, so the slash stays.
    EXPECT_EQ(filter_route_paths(given), (std::vector<std::string> { file, folder + "/" }));
}

TEST(RouteFilter, names_that_are_not_utf8_are_dropped_and_told)
{
    testkit::TempDir dir;
    auto const odd = (dir / "caf\xE9.txt").string();
    testkit::write_file(odd, "x");
    std::vector<std::string> told;
    auto const kept = filter_route_paths({ odd }, [&](std::string const& path) { told.push_back(path); });
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(told, (std::vector<std::string> { odd }));
}

TEST(RouteFilter, looks_at_the_first_2048_paths_only)
{
    testkit::TempDir dir;
    auto const file = (dir / "late.txt").string();
    testkit::write_file(file, "x");
    std::vector<std::string> given(2048, (dir / "missing").string());
    // The file sits at index 2048, one past the last path looked at, and is missed. At index 2047
    // it is found.
    given.push_back(file);
    EXPECT_TRUE(filter_route_paths(given).empty());
    given[2047] = file;
    EXPECT_EQ(filter_route_paths(given), (std::vector<std::string> { file }));
}

} // namespace
} // namespace fenk::quickroute
