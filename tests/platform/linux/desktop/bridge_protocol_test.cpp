/*
 * Feeds JSON text to the bridge parser and checks the typed request or the refusal that comes
 * back. A message is measured first, then read as JSON, then matched to an operation whose fields
 * are checked one by one. Large copy and history messages are built here to show that a copy
 * accepted at the start can also be recorded at the end. The replies are checked as exact text,
 * since they are spliced together from JSON that is already written.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/desktop/bridge_protocol.h"
#include "support/json_value.h"

namespace fenk::desktop {
namespace {

TEST(BridgeProtocol, each_operation_reads_its_own_fields)
{
    // The arguments stay JSON text after parsing, nested values included, so the command's handler
    // can read them in its own way.
    auto const invoke = parse_bridge_message(R"({"op":"invoke","command":"get_settings","args":{"a":[1,"x"]}})");
    ASSERT_TRUE(invoke) << invoke.error().message();
    auto const& call = std::get<InvokeRequest>(*invoke);
    EXPECT_EQ(call.command, "get_settings");
    EXPECT_EQ(call.arguments, R"({"a":[1,"x"]})");

    auto const emit = parse_bridge_message(R"({"op":"emit","event":"launcher-snapshot","payload":{"k":1}})");
    ASSERT_TRUE(emit);
    EXPECT_EQ(std::get<EmitRequest>(*emit).payload, R"({"k":1})");

    // Operations without fields are plain WindowAction values, so the variant holds an enumerator
    // rather than a struct.
    EXPECT_EQ(
        std::get<WindowAction>(*parse_bridge_message(R"({"op":"toggleMaximize"})")), WindowAction::ToggleMaximize);
    // Lengths may have a fraction; 52.5 must not be rounded.
    auto const size = std::get<SetSizeRequest>(*parse_bridge_message(R"({"op":"setSize","width":480,"height":52.5})"));
    EXPECT_EQ(size.width, 480);
    EXPECT_EQ(size.height, 52.5);
    // A null theme is a valid choice and means System, unlike a null path for `stat`, which is
    // refused in the next test.
    EXPECT_EQ(std::get<NativeTheme>(*parse_bridge_message(R"({"op":"setTheme","theme":null})")), NativeTheme::System);
    EXPECT_EQ(std::get<NativeTheme>(*parse_bridge_message(R"({"op":"setTheme","theme":"dark"})")), NativeTheme::Dark);
    // An option given as null counts as not set, so `multiple` reads as false.
    auto const dialog = std::get<OpenDialogRequest>(
        *parse_bridge_message(R"({"op":"openDialog","options":{"title":"Pick","directory":true,"multiple":null}})"));
    EXPECT_EQ(dialog.title, "Pick");
    EXPECT_TRUE(dialog.directory);
    EXPECT_FALSE(dialog.multiple);
    EXPECT_EQ(std::get<StatRequest>(*parse_bridge_message(R"({"op":"stat","path":"/home/u"})")).path, "/home/u");
    EXPECT_EQ(operation_name(*parse_bridge_message(R"({"op":"startDragging"})")), "startDragging");
}

// Each message has one thing wrong, so its refusal shows which check caught it. Extra fields are
// refused as well as missing or mistyped ones: `close` takes none, so a `label` is an error. A
// width of 0 and a height of 1e9 fall on either side of the allowed range from 1 to 100000.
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
        // Only the start is compared, so a refusal may go on with further detail.
        EXPECT_TRUE(parsed.error().message().starts_with(c.refusal))
            << c.message << " gave " << parsed.error().message();
    }
}

TEST(BridgeProtocol, a_message_over_the_limit_is_refused_before_it_is_read)
{
    // The payload alone is as long as the limit, so the text around it pushes the message over. It
    // is valid JSON, which leaves its size as the only reason to refuse it.
    std::string const huge = R"({"op":"emit","event":"e","payload":")" + std::string(bridge_message_cap, 'x') + "\"}";
    auto const parsed = parse_bridge_message(huge);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().message().find("over the limit"), std::string::npos);
}

// What the main page sends for one copy of many dropped files: the copy itself, then
// its history entry, which names every source twice (in the entry and in its receipt)
// beside the receipt's rows of at most 1,200 files.
std::string copy_call(std::vector<std::string> const& sources)
{
    Json const args = { { "sources", sources }, { "destination", "/media/backup" }, { "symlinkMode", false },
        { "privacyGuard", false }, { "retryBatchId", nullptr } };
    return json_compact(Json { { "op", "invoke" }, { "command", "copy_files" }, { "args", args } });
}

// Builds the larger of the two messages: `sources` goes in once for the receipt and once for the
// entry around it, so its size grows by two paths for each file.
std::string history_call(std::vector<std::string> const& sources)
{
    Json items = Json::array();
    // The rows stop at 1,200 or at the end of a shorter list. Beyond that, more files lengthen
    // only the two source lists.
    for (std::size_t i = 0; i < 1200 && i < sources.size(); ++i)
        items.push_back({ { "fileId", std::to_string(i) }, { "name", sources[i].substr(sources[i].rfind('/') + 1) },
            { "relativePath", sources[i].substr(sources[i].rfind('/') + 1) }, { "status", "copied" },
            { "error", nullptr }, { "gpsOutcome", nullptr }, { "security", nullptr } });
    Json const receipt = { { "version", 1 }, { "id", 1 }, { "destination", "/media/backup" }, { "sources", sources },
        { "items", items }, { "failed", Json::array() } };
    Json const entry = { { "id", 1 }, { "sources", sources }, { "destination", "/media/backup" },
        { "totalFiles", sources.size() }, { "receipt", receipt } };
    Json const args = { { "entry", entry }, { "nativeTransferId", "7" } };
    return json_compact(Json { { "op", "invoke" }, { "command", "append_transfer_history" }, { "args", args } });
}

// 32,000 files dropped from one folder, each name as long as the file system allows:
// the copy's list takes 9 MiB, its history entry twice that.
TEST(BridgeProtocol, a_copy_of_many_long_names_that_starts_is_recorded)
{
    std::vector<std::string> sources;
    for (int i = 0; i < 32'000; ++i) {
        // The digits make each name different, and the padding shrinks as they grow. For 7 it is
        // 250 letters, 1 digit and `.jpg`, and for 31999 it is 246 letters, 5 digits and `.jpg`:
        // 255 bytes both times.
        auto const number = std::to_string(i);
        sources.push_back("/home/someone/Pictures/" + std::string(255 - number.size() - 4, 'n') + number + ".jpg");
    }
    // Both messages come from the same list, because accepting the copy is only useful if its
    // history entry fits too.
    for (auto const& message : { copy_call(sources), history_call(sources) }) {
        auto const parsed = parse_bridge_message(message);
        ASSERT_TRUE(parsed) << message.size() << " bytes: " << parsed.error().message();
        // The last source must still be in the arguments, which shows that the list was not cut
        // short.
        EXPECT_NE(std::get<InvokeRequest>(*parsed).arguments.find(sources.back()), std::string::npos);
    }

    // A copy whose history could not be recorded does not start, and says why.
    auto const refused = parse_bridge_message(
        R"({"op":"invoke","command":"copy_files","args":{"sources":[")" + std::string(copy_message_cap, 'p') + "\"]}}");
    // One path as long as the copy limit, plus the JSON around it, goes just past 32 MiB. The
    // reported size is rounded up to 33, so the text never claims that 32 MiB is more than 32 MiB.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
        "Too many files for one copy: their list takes 33 MiB, and one copy can take at most 32 MiB. Copy them in "
        "smaller groups.");
}

TEST(BridgeProtocol, reply_envelopes)
{
    // The value is already JSON and goes in as it stands, so the page gets an object and not a
    // quoted string.
    EXPECT_EQ(reply_value("{\"mode\":\"full\"}"), R"({"ok":true,"value":{"mode":"full"}})");
    EXPECT_EQ(reply_refusal(R"({"kind":"unavailable","message":"m"})"),
        R"({"ok":false,"error":{"kind":"unavailable","message":"m"}})");
    // Plain text, unlike the two cases above, has to be quoted and escaped to become a JSON
    // string.
    EXPECT_EQ(reply_refusal_text("say \"no\""), R"({"ok":false,"error":"say \"no\""})");
}

} // namespace
} // namespace fenk::desktop
