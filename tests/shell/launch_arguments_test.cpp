/*
 * Checks that launch_paths skips the first entry, drops arguments that begin with a dash and keeps
 * the others in order.
 */
#include <gtest/gtest.h>

#include "shell/launch_arguments.h"

namespace fenk::shell {
namespace {

TEST(LaunchArguments, options_are_dropped_and_paths_kept_in_order)
{
    using Lines = std::vector<std::string>;
    struct Case {
        char const* name;
        Lines command_line;
        Lines paths;
    };
    // An empty argument does not begin with a dash and stays as a path. An empty command line has
    // no first entry to skip and gives no paths.
    Case const cases[] = {
        { "program only", { "fenk" }, {} },
        { "options only", { "fenk", "--automation", "-x" }, {} },
        { "paths around an option", { "fenk", "/a.txt", "--x", "/b" }, { "/a.txt", "/b" } },
        { "one empty argument", { "fenk", "" }, { "" } },
        { "a lone dash is an option", { "fenk", "-" }, {} },
        { "dash inside a path", { "fenk", "/tmp/-x" }, { "/tmp/-x" } },
        { "nothing at all", {}, {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(launch_paths(c.command_line), c.paths) << c.name;
}

} // namespace
} // namespace fenk::shell
