// resolve_conflict through the real command layer: its decoding and the channel's
// refusals while no copy is asking.

#include <gtest/gtest.h>

#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

TEST(ResolveConflictCommand, refuses_unknown_actions_and_answers_without_a_pending_conflict)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    EXPECT_EQ(host.call("resolve_conflict",
                  { { "transferId", "1" }, { "conflictToken", "1" }, { "action", "replace" } })["err"],
        "Unknown conflict action: replace");
    EXPECT_EQ(
        host.call("resolve_conflict", { { "transferId", "1" }, { "conflictToken", "1" }, { "action", "skip" } })["err"],
        "Conflict answer belongs to a stale transfer");
    EXPECT_EQ(host.call("resolve_conflict", { { "transferId", "1" }, { "action", "skip" } })["err"],
        "invalid args `conflictToken` for command `resolve_conflict`: command resolve_conflict missing required "
        "key conflictToken");
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
