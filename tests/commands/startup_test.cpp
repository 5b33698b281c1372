#include <gtest/gtest.h>

#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

using testkit::HostJson;

TEST(Startup, setup_runs_and_the_host_answers)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    ASSERT_TRUE(host.wait_for([](HostJson const& line) { return line.contains("setup"); }));
    auto const answer = host.call("no_such_command");
    EXPECT_EQ(answer["err"], "Command no_such_command not found");
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
