#include <gtest/gtest.h>

#include "platform/linux/desktop/bridge_protocol.h"

namespace fenk::desktop {
namespace {

TEST(BridgeProtocol, each_operation_reads_its_own_fields)
{
    auto const invoke = parse_bridge_message(R"({"op":"invoke","command":"get_settings","args":{"a":[1,"x"]}})");
    ASSERT_TRUE(invoke) << invoke.error().message();
    auto const& call = std::get<InvokeRequest>(*invoke);
    EXPECT_EQ(call.command, "get_settings");
    EXPECT_EQ(call.arguments, R"({"a":[1,"x"]})");

    auto const emit = parse_bridge_message(R"({"op":"emit","event":"launcher-snapshot","payload":{"k":1}})");
    ASSERT_TRUE(emit);
    EXPECT_EQ(std::get<EmitRequest>(*emit).payload, R"({"k":1})");

    EXPECT_EQ(
        std::get<WindowAction>(*parse_bridge_message(R"({"op":"toggleMaximize"})")), WindowAction::ToggleMaximize);
    auto const size = std::get<SetSizeRequest>(*parse_bridge_message(R"({"op":"setSize","width":480,"height":52.5})"));
    EXPECT_EQ(size.width, 480);
    EXPECT_EQ(size.height, 52.5);
    EXPECT_EQ(std::get<NativeTheme>(*parse_bridge_message(R"({"op":"setTheme","theme":null})")), NativeTheme::System);
    EXPECT_EQ(std::get<NativeTheme>(*parse_bridge_message(R"({"op":"setTheme","theme":"dark"})")), NativeTheme::Dark);
    auto const dialog = std::get<OpenDialogRequest>(
        *parse_bridge_message(R"({"op":"openDialog","options":{"title":"Pick","directory":true,"multiple":null}})"));
    EXPECT_EQ(dialog.title, "Pick");
    EXPECT_TRUE(dialog.directory);
    EXPECT_FALSE(dialog.multiple);
    EXPECT_EQ(std::get<StatRequest>(*parse_bridge_message(R"({"op":"stat","path":"/home/u"})")).path, "/home/u");
    EXPECT_EQ(operation_name(*parse_bridge_message(R"({"op":"startDragging"})")), "startDragging");
}

TEST(BridgeProtocol, anything_else_is_refused_with_what_was_wrong)
{
    struct Case {
        char const* message;
        char const* refusal;
    };
    Case const cases[] = {
        { "", "the message is not JSON" },
        { "[1]", "the message must be an object" },
        { R"({"command":"x"})", "the field `op` must be text" },
        { R"({"op":"reboot"})", "the operation `reboot` is unknown" },
        { R"({"op":"invoke","command":1,"args":{}})", "the field `command` must be text" },
        { R"({"op":"invoke","command":"x","args":[]})", "the field `args` must be an object" },
        { R"({"op":"invoke","command":"x","args":{},"window":"main"})",
            "the field `window` is not part of this operation" },
        { R"({"op":"close","label":"main"})", "the field `label` is not part of this operation" },
        { R"({"op":"emit","event":""})", "an event needs a name" },
        { R"({"op":"setSize","width":0,"height":10})", "the field `width` must be a length from 1 to 100000" },
        { R"({"op":"setSize","width":10,"height":1e9})", "the field `height` must be a length from 1 to 100000" },
        { R"({"op":"setSize","width":"10","height":10})", "the field `width` must be a number" },
        { R"({"op":"setTheme","theme":"blue"})", "the theme must be null, \"light\" or \"dark\"" },
        { R"({"op":"openDialog","options":{"filters":[]}})", "the dialog option `filters` is not understood" },
        { R"({"op":"stat","path":null})", "the field `path` must be text" },
    };
    for (auto const& c : cases) {
        auto const parsed = parse_bridge_message(c.message);
        ASSERT_FALSE(parsed) << c.message;
        EXPECT_TRUE(parsed.error().message().starts_with(c.refusal))
            << c.message << " gave " << parsed.error().message();
    }
}

TEST(BridgeProtocol, a_message_over_the_limit_is_refused_before_it_is_read)
{
    std::string const huge = R"({"op":"emit","event":"e","payload":")" + std::string(bridge_message_cap, 'x') + "\"}";
    auto const parsed = parse_bridge_message(huge);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().message().find("over the limit"), std::string::npos);
}

TEST(BridgeProtocol, reply_envelopes)
{
    EXPECT_EQ(reply_value("{\"mode\":\"full\"}"), R"({"ok":true,"value":{"mode":"full"}})");
    EXPECT_EQ(reply_refusal(R"({"kind":"unavailable","message":"m"})"),
        R"({"ok":false,"error":{"kind":"unavailable","message":"m"}})");
    EXPECT_EQ(reply_refusal_text("say \"no\""), R"({"ok":false,"error":"say \"no\""})");
}

} // namespace
} // namespace fenk::desktop
