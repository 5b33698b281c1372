// Keep-awake when the system refuses it: the refusal is noticed and the next request
// asks again, instead of counting a request that holds nothing.

#include <gtest/gtest.h>

#include "ipc/dispatcher.h"
#include "shell/power/power_commands.h"
#include "shell/shared_states.h"
#include "testkit/recording_desktop.h"

namespace fenk::shell {
namespace {

// Picks the inhibit and release calls out of the desktop's record, in order, so that other calls
// do not disturb the comparison.
std::vector<std::string> power_calls(testkit::RecordingDesktop const& desktop)
{
    std::vector<std::string> calls;
    for (auto const& [call, arguments] : desktop.calls())
        if (call == "inhibit" || call == "release")
            calls.push_back(call);
    return calls;
}

TEST(KeepAwake, a_refused_request_is_asked_again_and_a_held_one_is_not)
{
    testkit::RecordingDesktop desktop;
    Runtime runtime;
    App const app(AppConfig {}, desktop, runtime);
    register_shared_states(app);
    CommandTable table;
    register_power_commands(table);
    // Sends the command through the bridge with JSON arguments. The reply must arrive before
    // handle_bridge_call returns, because it is checked at once and the callback refers to a local
    // variable.
    auto const keep_awake = [&](bool enabled) {
        std::optional<platform::BridgeReply> reply;
        handle_bridge_call(table, app,
            platform::BridgeCall {
                .command = "set_keep_awake",
                .arguments = enabled ? R"({"enabled":true})" : R"({"enabled":false})",
                .window = "main",
                .reply = [&reply](platform::BridgeReply answer) { reply = std::move(answer); },
            });
        ASSERT_TRUE(reply && reply->ok);
    };

    desktop.inhibit_refused = true;
    keep_awake(true);
    desktop.inhibit_refused = false;
    keep_awake(true);
    keep_awake(true);
    // The first request is refused after one inhibit. The second asks again and releases the
    // refused one it replaces. The third finds a granted request and adds no call, which leaves
    // three entries.
    EXPECT_EQ(power_calls(desktop), (std::vector<std::string> { "inhibit", "inhibit", "release" }))
        << "the refused request is replaced; the one the system granted is kept";
    keep_awake(false);
    EXPECT_EQ(power_calls(desktop).back(), "release");
}

} // namespace
} // namespace fenk::shell
