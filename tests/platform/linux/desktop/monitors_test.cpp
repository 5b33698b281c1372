#include <gtest/gtest.h>

#include "platform/linux/desktop/monitors.h"

namespace fenk::desktop {
namespace {

TEST(MonitorNames, every_monitor_gets_a_name_no_other_bears)
{
    using Names = std::vector<std::string>;
    struct Case {
        char const* name;
        Names bases;
        Names expected;
    };
    Case const cases[] = {
        { "distinct names stay", { "DP-1", "HDMI-1" }, { "DP-1", "HDMI-1" } },
        { "a shared name is numbered", { "DP-1", "DP-1", "DP-1" }, { "DP-1", "DP-1 (2)", "DP-1 (3)" } },
        { "a number another monitor bears is skipped", { "A", "A", "A (2)" }, { "A", "A (3)", "A (2)" } },
        { "unnamed monitors keep their place names", { "Monitor-1", "Monitor-2" }, { "Monitor-1", "Monitor-2" } },
    };
    for (auto const& row : cases)
        EXPECT_EQ(unique_monitor_names(row.bases), row.expected) << row.name;
}

} // namespace
} // namespace fenk::desktop
