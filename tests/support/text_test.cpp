/*
 * Checks the text helpers against fixed inputs: repairing ill-formed UTF-8, grouping digits,
 * decoding percent escapes and comparing without regard to ASCII case. The tests share no state.
 * In the table tests a failed row prints its name and the loop goes on, so one run shows all
 * failing rows.
 */
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/text.h"

namespace fenk {
namespace {

TEST(Utf8, ill_formed_sequences_become_one_replacement_each)
{
    struct Case {
        char const* name;
        std::string input;
        std::string expected;
    };
    // A cut-off sequence that was well formed so far gives one replacement, as E2 82 does. A byte
    // that cannot follow its lead ends the sequence at once: after ED only 80 to 9F may come, so
    // ED A0 80 gives three.
    Case const cases[] = {
        { "ascii", "abc", "abc" },
        { "two-byte", "\xC3\xA9", "\xC3\xA9" },
        { "lone continuation", "a\x80z", "a\xEF\xBF\xBDz" },
        { "overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "truncated three-byte", "\xE2\x82", "\xEF\xBF\xBD" },
        { "truncated then ascii", "\xE2\x82z", "\xEF\xBF\xBDz" },
        { "past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "four-byte emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(utf8_lossy(c.input), c.expected) << c.name;
        // Valid input is exactly what the conversion leaves unchanged, so the two functions must
        // agree.
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.name;
    }
}

TEST(Thousands, comma_every_three_digits)
{
    EXPECT_EQ(with_thousands(0), "0");
    EXPECT_EQ(with_thousands(999), "999");
    EXPECT_EQ(with_thousands(1000), "1,000");
    EXPECT_EQ(with_thousands(12345), "12,345");
    EXPECT_EQ(with_thousands(1234567), "1,234,567");
    EXPECT_EQ(with_thousands(18446744073709551615ull), "18,446,744,073,709,551,615");
}

TEST(PercentDecoding, escapes_become_bytes_and_broken_escapes_decode_to_nothing)
{
    struct Case {
        char const* name;
        std::string_view input;
        std::optional<std::string> expected;
    };
    // The NUL row states its length of 3, because a string built from the bare literal would end
    // after "a".
    Case const cases[] = {
        { "plain", "/home/a b", "/home/a b" },
        { "either case of hex", "%2f%2F%41", "//A" },
        { "a non-UTF-8 byte", "%FF", "\xFF" },
        { "a NUL is kept for the caller to refuse", "a%00b", std::string("a\0b", 3) },
        { "cut short at the end", "abc%4", std::nullopt },
        { "a lone percent", "%", std::nullopt },
        { "not hexadecimal", "%zz", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(percent_decoded(c.input), c.expected) << c.name;
}

TEST(AsciiCase, only_ascii_letters_fold)
{
    EXPECT_TRUE(equal_ignoring_ascii_case("FILE", "file"));
    EXPECT_TRUE(equal_ignoring_ascii_case("LocalHost", "localhost"));
    EXPECT_FALSE(equal_ignoring_ascii_case("file", "files"));
    // The second bytes, 89 and A9, differ only in bit 0x20, just as ASCII cases do, so folding by
    // that bit alone would match them.
    EXPECT_FALSE(equal_ignoring_ascii_case("\xC3\x89", "\xC3\xA9")) << "É and é are not folded";
}

} // namespace
} // namespace fenk
