/*
 * Pins down the exact text of the settings record: key order, indentation, escaping and the
 * compact form. The expected strings are compared byte for byte, so a new, renamed or moved key
 * changes them. One record with lists and awkward characters is used both for the exact text and
 * for the trip through the reader and back.
 */
#include <gtest/gtest.h>

#include "shell/settings/app_settings.h"
#include "support/json_value.h"

namespace fenk::shell {
namespace {

TEST(SettingsFileForm, the_default_record)
{
    EXPECT_EQ(settings_json_pretty(default_settings()), R"({
  "conflictStrategy": "prompt",
  "speedCapMbps": 0,
  "autoSanitize": false,
  "runOnStartup": false,
  "notificationSounds": true,
  "keepAwake": false,
  "completionAction": "nothing",
  "preAllocate": false,
  "contextMenuEnabled": false,
  "globalHotkeyEnabled": false,
  "pinnedDestinations": [],
  "routingRules": [],
  "fTheme": "titanium",
  "floatingFEnabled": false
})");
}

// Fields not set here keep the member defaults, which is why the expected text has
// notificationSounds as true.
AppSettings record_with_lists()
{
    AppSettings settings;
    settings.conflict_strategy = "say \"hi\"";
    // The largest value an unsigned 32-bit integer holds, which must be written without a sign or
    // an exponent.
    settings.speed_cap_mbps = 4294967295u;
    settings.auto_sanitize = true;
    settings.completion_action = "tab\there\r\n\b\f\x01\x1f\x7f";
    settings.pinned_destinations = { "C:\\Users\\me", "/home/\xC3\xA9t\xC3\xA9/\xF0\x9F\x93\x81" };
    // Bytes that are not valid UTF-8 are each written as U+FFFD, the bytes EF BF BD, so "/x\xC0y"
    // keeps its x and y around the replacement.
    settings.routing_rules = { { "jpg", "/photos" }, { "bad\xFF", "/x\xC0y" } };
    settings.f_theme = "glass";
    settings.floating_f_enabled = true;
    return settings;
}

TEST(SettingsFileForm, lists_rules_and_texts_that_need_escaping)
{
    EXPECT_EQ(settings_json_pretty(record_with_lists()),
        "{\n"
        "  \"conflictStrategy\": \"say \\\"hi\\\"\",\n"
        "  \"speedCapMbps\": 4294967295,\n"
        "  \"autoSanitize\": true,\n"
        "  \"runOnStartup\": false,\n"
        "  \"notificationSounds\": true,\n"
        "  \"keepAwake\": false,\n"
        "  \"completionAction\": \"tab\\there\\r\\n\\b\\f\\u0001\\u001f\x7f\",\n"
        "  \"preAllocate\": false,\n"
        "  \"contextMenuEnabled\": false,\n"
        "  \"globalHotkeyEnabled\": false,\n"
        "  \"pinnedDestinations\": [\n"
        "    \"C:\\\\Users\\\\me\",\n"
        "    \"/home/\xC3\xA9t\xC3\xA9/\xF0\x9F\x93\x81\"\n"
        "  ],\n"
        "  \"routingRules\": [\n"
        "    {\n"
        "      \"extension\": \"jpg\",\n"
        "      \"destination\": \"/photos\"\n"
        "    },\n"
        "    {\n"
        "      \"extension\": \"bad\xEF\xBF\xBD\",\n"
        "      \"destination\": \"/x\xEF\xBF\xBDy\"\n"
        "    }\n"
        "  ],\n"
        "  \"fTheme\": \"glass\",\n"
        "  \"floatingFEnabled\": true\n"
        "}");
}

// Both forms must list the keys in one order; only the white space differs.
TEST(SettingsFileForm, the_answer_form_is_compact_in_the_same_order)
{
    EXPECT_EQ(json_compact(settings_to_json(default_settings())),
        R"({"conflictStrategy":"prompt","speedCapMbps":0,"autoSanitize":false,"runOnStartup":false,)"
        R"("notificationSounds":true,"keepAwake":false,"completionAction":"nothing","preAllocate":false,)"
        R"("contextMenuEnabled":false,"globalHotkeyEnabled":false,"pinnedDestinations":[],"routingRules":[],)"
        R"("fTheme":"titanium","floatingFEnabled":false})");
}

TEST(SettingsFileForm, what_is_written_reads_back_the_same)
{
    auto settings = record_with_lists();
    // The old rule's stray bytes would come back as U+FFFD, and the records could not compare
    // equal.
    settings.routing_rules[1] = { "png", "/q" }; // the reader takes only valid UTF-8
    auto const read = parse_settings_text(settings_json_pretty(settings));
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(*read == settings) << json_compact(settings_to_json(*read));
}

} // namespace
} // namespace fenk::shell
