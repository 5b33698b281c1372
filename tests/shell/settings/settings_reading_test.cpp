/*
 * Runs one table of JSON texts through two readers of the settings record: the one that takes the
 * file's text and the one that takes an already parsed value. Each case names either the record
 * that must come out or the exact description of the refusal. The first five keys are required,
 * and most cases build on a text that has just those, adding the key under test. Cases whose
 * outcome depends on the text itself are left out for the second reader. Failed comparisons print
 * the records as compact JSON through PrintTo, which sits outside the unnamed namespace so that
 * gtest's lookup finds it.
 */
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "shell/settings/app_settings.h"
#include "support/json_value.h"

namespace fenk::shell {

// Failures show the record, not its bytes.
void PrintTo(AppSettings const& settings, std::ostream* out) { *out << json_compact(settings_to_json(settings)); }

namespace {

// The five required keys, with values other than the defaults where a type allows.
constexpr char const* five
    = R"("conflictStrategy":"ask","speedCapMbps":25,"autoSanitize":true,"runOnStartup":true,"notificationSounds":false)";

// `rest` goes in before the closing brace and must bring its own leading comma, as in
// `,"keepAwake":true`; an empty one gives the five keys alone. That bare object is 111 characters
// long, so a `{` right after it is reported at column 112 and an x after one blank at column 113.
// Changing `five` shifts both columns in the expected messages.
std::string with_five(std::string const& rest) { return "{" + std::string(five) + rest + "}"; }

// The record the five keys above give, the other nine at their missing-key values.
AppSettings five_read()
{
    // Starts from the member defaults, which are therefore also what the tests expect for keys
    // that are left out.
    AppSettings settings;
    settings.conflict_strategy = "ask";
    settings.speed_cap_mbps = 25;
    settings.auto_sanitize = true;
    settings.run_on_startup = true;
    settings.notification_sounds = false;
    return settings;
}

// Lets a case state only what differs from the five-key record. The change works on a fresh copy,
// so cases do not affect one another.
AppSettings five_read_and(std::function<void(AppSettings&)> const& change)
{
    auto settings = five_read();
    change(settings);
    return settings;
}

struct Case {
    char const* name;
    // A std::string rather than a pointer, because many texts are put together at run time by
    // with_five.
    std::string text;
    // Its presence decides which branch a test takes: with a record the reading must succeed, and
    // `error` is not looked at.
    std::optional<AppSettings> record; // read as this record, or
    // Compared as a whole, so the wording counts. Numbers appear as the reader understood them,
    // not as typed: 1e2 is reported as `100.0`.
    std::string error; // refused with this description
    // Set for the byte order mark and for repeated keys that the file reader refuses. A repeat
    // inside a skipped value or an fTheme object is not marked, since both readers accept it with
    // the same record.
    bool file_only { false }; // the command layer's parser reads it differently
};

// Built before main runs, from helpers that need only the constexpr `five`. The number cases mark
// the edges of an unsigned 32-bit value: 4294967295 is accepted and 4294967296, one more, is
// refused. A fraction or an exponent makes a number floating point even when its value is whole,
// so 10.0 is a wrong type, while -0 and -1 are integers with a wrong value. When several required
// keys are missing, the first in key order is named, not the first by position in the text.
std::vector<Case> const cases = {
    // Shape of the text.
    { "the first five keys only", with_five(""), five_read() },
    { "whitespace around the value", " \t\r\n" + with_five("") + "\n\t \r", five_read() },
    { "byte order mark", "\xEF\xBB\xBF" + with_five(""), std::nullopt,
        "a byte order mark is not allowed at the start of the text", true },
    { "text after the value", with_five("") + " x", std::nullopt,
        "parse error at line 1, column 113: syntax error while parsing value - invalid literal; last read: "
        "'\"notificationSounds\":false} x'; expected end of input" },
    { "a second value", with_five("") + "{}", std::nullopt,
        "parse error at line 1, column 112: syntax error while parsing value - unexpected '{'; expected end of input" },
    { "empty text", "", std::nullopt,
        "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', "
        "'{', or a literal" },
    { "a form feed is no whitespace", "\f" + with_five(""), std::nullopt,
        "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '<U+000C>'" },
    { "a text", R"("settings")", std::nullopt, R"(invalid type: string "settings", expected struct AppSettings)" },
    { "a number", "5", std::nullopt, "invalid type: integer `5`, expected struct AppSettings" },
    { "a boolean", "true", std::nullopt, "invalid type: boolean `true`, expected struct AppSettings" },
    { "null", "null", std::nullopt, "invalid type: null, expected struct AppSettings" },

    // Keys.
    { "every key", R"({"conflictStrategy":"overwrite_if_newer","speedCapMbps":4294967295,"autoSanitize":false,
        "runOnStartup":false,"notificationSounds":true,"keepAwake":true,"completionAction":"shutdown",
        "preAllocate":true,"contextMenuEnabled":true,"globalHotkeyEnabled":true,"pinnedDestinations":["/a","/b"],
        "routingRules":[{"extension":"jpg","destination":"/photos"}],"fTheme":"spatial","floatingFEnabled":true})",
        AppSettings { "overwrite_if_newer", 4294967295u, false, false, true, true, "shutdown", true, true, true,
            { "/a", "/b" }, { { "jpg", "/photos" } }, "spatial", true } },
    { "texts are stored unchecked",
        R"({"conflictStrategy":"","speedCapMbps":0,"autoSanitize":false,"runOnStartup":false,"notificationSounds":true,"completionAction":"dance"})",
        [] {
            // Neither an empty strategy nor an unknown action is refused: reading checks the type
            // of a text, not its meaning. The other four values in this text equal the member
            // defaults and need no line here.
            AppSettings s;
            s.conflict_strategy = "";
            s.completion_action = "dance";
            return s;
        }() },
    { "an unknown key with a list of numbers is skipped", with_five(R"(,"extra":[1,2,3],"keepAwake":true)"),
        five_read_and([](AppSettings& s) { s.keep_awake = true; }) },
    { "keys match with case", with_five(R"(,"KeepAwake":true)"), five_read() },
    { "a missing required key",
        R"({"conflictStrategy":"ask","autoSanitize":true,"runOnStartup":true,"notificationSounds":false})",
        std::nullopt, "missing field `speedCapMbps`" },
    { "the first missing key in key order is named", R"({"notificationSounds":true,"speedCapMbps":1})", std::nullopt,
        "missing field `conflictStrategy`" },
    { "a required key in the wrong case is missing",
        R"({"conflictStrategy":"ask","SpeedCapMbps":1,"autoSanitize":true,"runOnStartup":true,"notificationSounds":false})",
        std::nullopt, "missing field `speedCapMbps`" },
    { "a key given twice", with_five(R"(,"keepAwake":true,"keepAwake":false)"), std::nullopt,
        "duplicate field `keepAwake`", true },
    { "an unknown key given twice", with_five(R"(,"x":1,"x":2)"), std::nullopt, "duplicate field `x`", true },
    { "a repeat inside a skipped value", with_five(R"(,"extra":{"a":1,"a":2})"), five_read() },
    { "a repeat inside an fTheme object", with_five(R"(,"fTheme":{"a":1,"a":2},"floatingFEnabled":true)"),
        five_read_and([](AppSettings& s) { s.floating_f_enabled = true; }) },

    // Types.
    { "speedCapMbps 10.0",
        R"({"conflictStrategy":"ask","speedCapMbps":10.0,"autoSanitize":true,"runOnStartup":true,"notificationSounds":false})",
        std::nullopt, "invalid type: floating point `10.0`, expected u32" },
    { "speedCapMbps 1e2",
        R"({"conflictStrategy":"ask","speedCapMbps":1e2,"autoSanitize":true,"runOnStartup":true,"notificationSounds":false})",
        std::nullopt, "invalid type: floating point `100.0`, expected u32" },
    { "speedCapMbps -0",
        R"({"conflictStrategy":"ask","speedCapMbps":-0,"autoSanitize":true,"runOnStartup":true,"notificationSounds":false})",
        std::nullopt, "invalid value: integer `-0`, expected u32" },
    { "speedCapMbps -1",
        R"({"conflictStrategy":"ask","speedCapMbps":-1,"autoSanitize":true,"runOnStartup":true,"notificationSounds":false})",
        std::nullopt, "invalid value: integer `-1`, expected u32" },
    { "speedCapMbps 10.5",
        R"({"conflictStrategy":"ask","speedCapMbps":10.5,"autoSanitize":true,"runOnStartup":true,"notificationSounds":false})",
        std::nullopt, "invalid type: floating point `10.5`, expected u32" },
    { "speedCapMbps 4294967296",
        R"({"conflictStrategy":"ask","speedCapMbps":4294967296,"autoSanitize":true,"runOnStartup":true,"notificationSounds":false})",
        std::nullopt, "invalid value: integer `4294967296`, expected u32" },
    { "speedCapMbps as text",
        R"({"conflictStrategy":"ask","speedCapMbps":"10","autoSanitize":true,"runOnStartup":true,"notificationSounds":false})",
        std::nullopt, R"(invalid type: string "10", expected u32)" },
    { "speedCapMbps 0",
        R"({"conflictStrategy":"","speedCapMbps":0,"autoSanitize":false,"runOnStartup":false,"notificationSounds":true})",
        [] {
            AppSettings s;
            // Only the strategy differs from the member defaults, so the case shows that a cap of
            // 0 is read as a plain value.
            s.conflict_strategy = "";
            return s;
        }() },
    { "keepAwake null", with_five(R"(,"keepAwake":null)"), std::nullopt, "invalid type: null, expected a boolean" },
    { "a boolean as 1", with_five(R"(,"preAllocate":1)"), std::nullopt,
        "invalid type: integer `1`, expected a boolean" },
    { "a boolean as text", with_five(R"(,"floatingFEnabled":"true")"), std::nullopt,
        R"(invalid type: string "true", expected a boolean)" },
    { "a text as a number", with_five(R"(,"completionAction":3)"), std::nullopt,
        "invalid type: integer `3`, expected a string" },
    { "a text as null", with_five(R"(,"completionAction":null)"), std::nullopt,
        "invalid type: null, expected a string" },
    { "pins not a list", with_five(R"(,"pinnedDestinations":"/a")"), std::nullopt,
        R"(invalid type: string "/a", expected a sequence)" },
    { "pins with a number", with_five(R"(,"pinnedDestinations":["/a",1])"), std::nullopt,
        "invalid type: integer `1`, expected a string" },
    { "pins null", with_five(R"(,"pinnedDestinations":null)"), std::nullopt,
        "invalid type: null, expected a sequence" },

    // Routing rules.
    { "rules as objects and as pairs",
        with_five(R"(,"routingRules":[{"destination":"/p","note":[1],"extension":"jpg"},["png","/q"]])"),
        five_read_and([](AppSettings& s) {
            // An object finds its fields by key, in any order, and its unknown `note` is skipped.
            // A pair goes by position, extension first, so `["png","/q"]` gives extension "png"
            // and destination "/q".
            s.routing_rules = { { "jpg", "/p" }, { "png", "/q" } };
        }) },
    { "a rule without destination", with_five(R"(,"routingRules":[{"extension":"jpg"}])"), std::nullopt,
        "missing field `destination`" },
    { "a rule without extension", with_five(R"(,"routingRules":[{"destination":"/p"}])"), std::nullopt,
        "missing field `extension`" },
    { "a rule with a key given twice",
        with_five(R"(,"routingRules":[{"extension":"a","extension":"b","destination":"/p"}])"), std::nullopt,
        "duplicate field `extension`", true },
    { "a rule of one element", with_five(R"(,"routingRules":[["png"]])"), std::nullopt,
        "invalid length 1, expected struct RoutingRule with 2 elements" },
    { "a rule of three elements", with_five(R"(,"routingRules":[["png","/q","x"]])"), std::nullopt,
        "invalid length 3, expected fewer elements in array" },
    { "a rule as text", with_five(R"(,"routingRules":["png"])"), std::nullopt,
        R"(invalid type: string "png", expected struct RoutingRule)" },
    { "a rule with a null destination", with_five(R"(,"routingRules":[{"extension":"jpg","destination":null}])"),
        std::nullopt, "invalid type: null, expected a string" },
    { "a pair with a number", with_five(R"(,"routingRules":[["png",2]])"), std::nullopt,
        "invalid type: integer `2`, expected a string" },

    // fTheme is read leniently and the reading goes on after it.
    { "fTheme glass", with_five(R"(,"fTheme":"glass","floatingFEnabled":true)"), five_read_and([](AppSettings& s) {
         // Only "glass" and "spatial" change the theme in these cases. "Glass", a number, a
         // boolean, null, an array or an object leave it as if the key were missing, without
         // refusing the record. The floatingFEnabled key that follows proves that the reader
         // consumed the odd value completely and went on with the next key.
         s.f_theme = "glass";
         s.floating_f_enabled = true;
     }) },
    { "fTheme spatial", with_five(R"(,"fTheme":"spatial")"),
        five_read_and([](AppSettings& s) { s.f_theme = "spatial"; }) },
    { "fTheme Glass", with_five(R"(,"fTheme":"Glass","floatingFEnabled":true)"),
        five_read_and([](AppSettings& s) { s.floating_f_enabled = true; }) },
    { "fTheme 5", with_five(R"(,"fTheme":5,"floatingFEnabled":true)"),
        five_read_and([](AppSettings& s) { s.floating_f_enabled = true; }) },
    { "fTheme true", with_five(R"(,"fTheme":true,"floatingFEnabled":true)"),
        five_read_and([](AppSettings& s) { s.floating_f_enabled = true; }) },
    { "fTheme null", with_five(R"(,"fTheme":null,"floatingFEnabled":true)"),
        five_read_and([](AppSettings& s) { s.floating_f_enabled = true; }) },
    { "fTheme array", with_five(R"(,"fTheme":["glass"],"floatingFEnabled":true)"),
        five_read_and([](AppSettings& s) { s.floating_f_enabled = true; }) },
    { "fTheme object", with_five(R"(,"fTheme":{"glass":1},"floatingFEnabled":true)"),
        five_read_and([](AppSettings& s) { s.floating_f_enabled = true; }) },

    // The positional form.
    { "an array of four", R"(["ask",25,true,true])", std::nullopt,
        "invalid length 4, expected struct AppSettings with 14 elements" },
    { "an empty array", "[]", std::nullopt, "invalid length 0, expected struct AppSettings with 14 elements" },
    { "an array of five", R"(["ask",25,true,true,false])", five_read() },
    { "an array of fourteen",
        R"(["ask",25,true,true,false,true,"sleep",true,true,true,["/a"],[["png","/q"]],null,true])",
        five_read_and([](AppSettings& s) {
            // Elements 6 to 14 follow the field order. Element 13 is the theme and is null here,
            // so no line sets f_theme; element 14 after it must still arrive. An array may stop
            // after the five required values, but four are too few and a fifteenth is refused.
            s.keep_awake = true;
            s.completion_action = "sleep";
            s.pre_allocate = true;
            s.context_menu_enabled = true;
            s.global_hotkey_enabled = true;
            s.pinned_destinations = { "/a" };
            s.routing_rules = { { "png", "/q" } };
            s.floating_f_enabled = true;
        }) },
    { "an array of fifteen", R"(["ask",25,true,true,false,true,"sleep",true,true,true,[],[],"glass",true,1])",
        std::nullopt, "invalid length 15, expected fewer elements in array" },
    { "an array with a wrong type", R"(["ask",25.5,true,true,false])", std::nullopt,
        "invalid type: floating point `25.5`, expected u32" },
    { "an array with null where a boolean stands", R"(["ask",25,true,true,false,null])", std::nullopt,
        "invalid type: null, expected a boolean" },
};

// Takes the raw text, so it covers syntax errors, the byte order mark and repeated keys as well as
// the rules for the record.
TEST(SettingsReading, the_file_reading_rules)
{
    for (auto const& c : cases) {
        auto const read = parse_settings_text(c.text);
        if (c.record) {
            // The streamed error() is evaluated only when the assertion fails, because gtest's
            // macro puts it in the failing branch. An ASSERT also leaves the test, so the cases
            // after a failed one are not run.
            ASSERT_TRUE(read) << c.name << ": " << read.error();
            // Reached only with a value present, since the ASSERT before it has returned
            // otherwise; `*read` depends on that.
            EXPECT_EQ(*read, *c.record) << c.name;
        } else {
            ASSERT_FALSE(read) << c.name;
            EXPECT_EQ(read.error(), c.error) << c.name;
        }
    }
}

// The save command's argument arrives parsed by the command layer; apart from a
// repeated key (gone by then) and the text itself, the same rules apply.
TEST(SettingsReading, the_argument_reading_rules_match_the_file)
{
    for (auto const& c : cases) {
        auto const parsed = parse_json(c.text);
        // A text the parser refuses has no value to hand over, so syntax cases such as the empty
        // text end here. The result is only used once this check has passed.
        if (c.file_only || !parsed)
            continue;
        // Works on the parsed value, so the column numbers of the file reader's messages cannot
        // occur here; the descriptions of wrong types, values, lengths and missing fields must
        // match word for word.
        auto const read = settings_from_json(*parsed);
        if (c.record) {
            ASSERT_TRUE(read) << c.name << ": " << read.error();
            EXPECT_EQ(*read, *c.record) << c.name;
        } else {
            ASSERT_FALSE(read) << c.name;
            EXPECT_EQ(read.error(), c.error) << c.name;
        }
    }
}

// The counterpart to the `file_only` cases: the file reader refuses a second keepAwake as a
// duplicate field, while here the parser has already reduced the two to one.
TEST(SettingsReading, an_argument_with_a_repeated_key_reads_its_last_value)
{
    auto const parsed = parse_json(with_five(R"(,"keepAwake":true,"keepAwake":false,"fTheme":"glass")"));
    ASSERT_TRUE(parsed);
    auto const read = settings_from_json(*parsed);
    ASSERT_TRUE(read) << read.error();
    // True came first and false last, so false shows that the later value won.
    EXPECT_FALSE(read->keep_awake);
    // The theme stands after the repeated key and must be read as usual.
    EXPECT_EQ(read->f_theme, "glass");
}

} // namespace
} // namespace fenk::shell
