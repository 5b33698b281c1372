/*
 * Pins down the JSON text the program writes and the input its readers accept. The writing tests
 * compare exact bytes from json_compact and json_pretty, so a change in number format, escaping,
 * key order or indentation shows up here. The reading tests set the lenient parse_json against
 * parse_json_strict, and hold both, along with parse_json_noting_repeats, to one nesting limit.
 * The last test covers the wording that describe_json_value gives a value.
 */
#include <gtest/gtest.h>

#include "support/json_value.h"

namespace fenk {
namespace {

TEST(JsonWrite, floats_take_their_shortest_form_and_stay_floats)
{
    struct Case {
        double value;
        char const* text;
    };
    // Whole values keep a ".0", so that they read back as floats. Plain digits are used up to 1e15
    // and down to 0.00001; 1e16 and 1e-6 are the first rows on either side to take an exponent.
    Case const cases[] = {
        { 0.0, "0.0" },
        { -0.0, "-0.0" },
        { 1.0, "1.0" },
        { 12.5, "12.5" },
        { 0.1, "0.1" },
        { 100.0, "100.0" },
        { 1e15, "1000000000000000.0" },
        { 1e16, "1e16" },
        { 1.5e17, "1.5e17" },
        { 0.0001, "0.0001" },
        { 0.00001, "0.00001" },
        { 1e-6, "1e-6" },
        { 1.25e-7, "1.25e-7" },
        { -2.5, "-2.5" },
        { 123456.789, "123456.789" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(json_compact(Json(c.value)), c.text) << c.text;
    // JSON has no notation for NaN or infinity, so both are written as null.
    EXPECT_EQ(json_compact(Json(std::numeric_limits<double>::quiet_NaN())), "null");
    EXPECT_EQ(json_compact(Json(std::numeric_limits<double>::infinity())), "null");
}

TEST(JsonWrite, integers_keep_their_sign_and_width)
{
    // The largest unsigned 64-bit value, which a detour through a double or a signed integer would
    // change.
    EXPECT_EQ(json_compact(Json(std::uint64_t { 18446744073709551615ull })), "18446744073709551615");
    // The smallest value is built as a subtraction because 9223372036854775808 does not fit a
    // signed literal.
    EXPECT_EQ(json_compact(Json(std::int64_t { -9223372036854775807ll - 1 })), "-9223372036854775808");
}

TEST(JsonWrite, strings_escape_controls_and_never_fail_on_bad_utf8)
{
    // Quote and backslash are escaped, the slash is not.
    EXPECT_EQ(json_compact(Json("a\"b\\c/d")), R"("a\"b\\c/d")");
    EXPECT_EQ(json_compact(Json("\b\f\n\r\t\x01\x1f\x7f")),
        R"("\b\f\n\r\t\u0001\u001f)"
        "\x7f\"");
    // The byte 0xff cannot occur in UTF-8 and is replaced by U+FFFD, the bytes EF BF BD. The
    // literal is split because the "b" of "byte" would otherwise be read as another hex digit.
    EXPECT_EQ(json_compact(Json(std::string("bad\xff"
                                            "byte"))),
        "\"bad\xEF\xBF\xBD"
        "byte\"");
    Json object = Json::object();
    // Keys get the same replacement as values.
    object[std::string("k\xC0")] = "v";
    EXPECT_EQ(json_compact(object), "{\"k\xEF\xBF\xBD\":\"v\"}");
}

TEST(JsonWrite, key_order_is_insertion_or_sorted_by_bytes)
{
    Json value = Json::object();
    value["zeta"] = 1;
    value["Alpha"] = 2;
    value["alpha"] = Json::object({ { "b", 1 }, { "a", 2 } });
    EXPECT_EQ(json_compact(value), R"({"zeta":1,"Alpha":2,"alpha":{"b":1,"a":2}})");
    // Sorting goes by byte value, so "Alpha" with 0x41 comes before "alpha" with 0x61. It reaches
    // nested objects too.
    EXPECT_EQ(json_compact(value, KeyOrder::Sorted), R"({"Alpha":2,"alpha":{"a":2,"b":1},"zeta":1})");
}

TEST(JsonWrite, pretty_form_indents_two_spaces_and_keeps_empty_containers_short)
{
    Json value = Json::object();
    value["list"] = Json::array();
    value["map"] = Json::object();
    value["items"] = Json::array({ "a", Json::object({ { "x", true } }) });
    EXPECT_EQ(json_pretty(value),
        "{\n"
        "  \"list\": [],\n"
        "  \"map\": {},\n"
        "  \"items\": [\n"
        "    \"a\",\n"
        "    {\n"
        "      \"x\": true\n"
        "    }\n"
        "  ]\n"
        "}");
}

TEST(JsonRead, lenient_reading_keeps_the_last_of_duplicate_keys)
{
    auto const value = parse_json(R"({"a":1,"a":2})");
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["a"], 2);
}

TEST(JsonRead, strict_reading_refuses_what_the_lenient_one_forgives)
{
    struct Case {
        char const* name;
        std::string text;
        bool accepted;
    };
    // A key counts as repeated only within its own object, so "b" under both "a" and "c" is
    // accepted. Whitespace is limited to space, tab, carriage return and line feed.
    Case const cases[] = {
        { "plain object", R"({"a":1})", true },
        { "surrounding whitespace", " \t\r\n{\"a\":1}\n ", true },
        { "byte order mark", "\xEF\xBB\xBF{\"a\":1}", false },
        { "duplicate key", R"({"a":1,"a":1})", false },
        { "nested duplicate key", R"({"a":{"b":1,"b":2}})", false },
        { "same key in two objects", R"({"a":{"b":1},"c":{"b":2}})", true },
        { "text after the value", R"({"a":1}x)", false },
        { "second value", R"({"a":1} {})", false },
        { "form feed is no whitespace", "\f{}", false },
        { "invalid utf-8 in a string", "{\"a\":\"\xff\"}", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_json_strict(c.text).has_value(), c.accepted) << c.name;
    // The error names the repeated key, not just the fact.
    EXPECT_EQ(parse_json_strict(R"({"a":1,"a":1})").error(), "duplicate key `a`");
}

TEST(JsonRead, every_reader_refuses_nesting_past_the_limit_at_once)
{
    // Without inner text the innermost array is empty, so depth is exactly the number of levels: 2
    // gives "[[]]".
    auto const nested = [](std::size_t depth, std::string_view inner = "") {
        return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
    };
    std::string const at_limit = nested(json_nesting_limit);
    EXPECT_TRUE(parse_json(at_limit).has_value());
    EXPECT_TRUE(parse_json_strict(at_limit).has_value());
    EXPECT_TRUE(parse_json_noting_repeats(at_limit).has_value());
    // Brackets inside strings, escaped quotes included, are text and do not count.
    std::string const quoted = "[\"\\\"" + std::string(500, '[') + "\"]";
    // There is one real level here. A scan that took the escaped quote for the end of the string
    // would count 501 and refuse the text.
    EXPECT_TRUE(parse_json(quoted).has_value()) << parse_json(quoted).error();

    // An 80 KB file of nested arrays once took seconds to read and a deep one could
    // overflow the stack of a recursive writer.
    std::string const deep = nested(40000, "{\"a\":1}");
    for (auto const& error :
        { parse_json(deep).error(), parse_json_strict(deep).error(), parse_json_noting_repeats(deep).error() })
        EXPECT_EQ(error, "nesting deeper than 128 levels");
    // One level past the limit is refused, which together with at_limit fixes the exact boundary.
    EXPECT_FALSE(parse_json(nested(json_nesting_limit + 1)).has_value());
}

TEST(JsonRead, number_kinds_tell_integers_from_other_forms)
{
    // The unsigned test comes first, so a plain non-negative integer is named by it even if the
    // integer test would accept it too. The text must parse, as the value is used unchecked.
    auto kind = [](char const* text) {
        auto const value = parse_json(text);
        return value->is_number_unsigned() ? "unsigned" : value->is_number_integer() ? "signed" : "float";
    };
    EXPECT_STREQ(kind("10"), "unsigned");
    // The minus sign alone makes a number signed, even for zero.
    EXPECT_STREQ(kind("-0"), "signed");
    EXPECT_STREQ(kind("-1"), "signed");
    EXPECT_STREQ(kind("10.0"), "float");
    EXPECT_STREQ(kind("1e2"), "float");
    // This is 2^64, one more than the largest unsigned value, so it falls back to a float.
    EXPECT_STREQ(kind("18446744073709551616"), "float");
}

TEST(JsonDescribe, names_values_as_a_decoding_error_does)
{
    EXPECT_EQ(describe_json_value(Json(nullptr)), "null");
    EXPECT_EQ(describe_json_value(Json(true)), "boolean `true`");
    // Signed and unsigned integers share one wording. Scalars show their value, while arrays and
    // objects are named by kind alone.
    EXPECT_EQ(describe_json_value(Json(-1)), "integer `-1`");
    EXPECT_EQ(describe_json_value(Json(5u)), "integer `5`");
    EXPECT_EQ(describe_json_value(Json(1.5)), "floating point `1.5`");
    EXPECT_EQ(describe_json_value(Json("x")), "string \"x\"");
    EXPECT_EQ(describe_json_value(Json::array()), "sequence");
    EXPECT_EQ(describe_json_value(Json::object()), "map");
}

} // namespace
} // namespace fenk
