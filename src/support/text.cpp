/*
 * Handles text as plain bytes, with no locale involved: UTF-8 checking and repair, trimming, digit
 * grouping, caseless comparison and percent decoding. Checking and repair share one decoder of
 * single sequences, which reports either a whole character or how many bytes to give up on.
 * Trimming returns a view into the caller's text, which must therefore stay alive; the functions
 * that rewrite text build new strings.
 */
#include "support/text.h"

#include <array>

namespace fenk {
namespace {

// Length of the well-formed sequence at `at`, or 0 when it is ill-formed; `consumed`
// then holds the length of its maximal ill-formed subpart (at least 1).
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at, std::size_t& consumed)
{
    // Plain char may be signed, and then bytes from 0x80 up would compare as negative numbers.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char const lead = byte(at);
    consumed = 1;
    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    // Bounds for the second byte alone, narrowed below for certain lead bytes; later bytes may be
    // anything from 0x80 to 0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlongs
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        // Bytes that cannot start a character: stray continuation bytes, 0xC0 and 0xC1 (overlong
        // forms only) and 0xF5 upwards.
        return 0;
    }

    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size())
            return 0;
        unsigned char const next = byte(at + i);
        unsigned char const lo = i == 1 ? low : 0x80;
        unsigned char const hi = i == 1 ? high : 0xBF;
        if (next < lo || next > hi)
            return 0;
        // Counts the bytes accepted so far. For E2 82 41 the third byte fails with `consumed` at
        // 2, so utf8_lossy writes one replacement for E2 82 and then keeps the 41 as "A".
        consumed = i + 1;
    }
    return length;
}

// The UTF-8 forms of the characters Unicode calls white space.
constexpr std::array<std::string_view, 25> white_space {
    "\t",
    "\n",
    "\v",
    "\f",
    "\r",
    " ",
    "\u0085",
    "\u00A0",
    "\u1680",
    "\u2000",
    "\u2001",
    "\u2002",
    "\u2003",
    "\u2004",
    "\u2005",
    "\u2006",
    "\u2007",
    "\u2008",
    "\u2009",
    "\u200A",
    "\u2028",
    "\u2029",
    "\u202F",
    "\u205F",
    "\u3000",
};

} // namespace

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t consumed = 0;
        std::size_t const length = utf8_sequence_length(bytes, at, consumed);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes)
{
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        // A run of ASCII, most names' whole text, is taken as it is.
        std::size_t ascii = at;
        while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80)
            ++ascii;
        if (ascii != at) {
            out.append(bytes.substr(at, ascii - at));
            at = ascii;
            continue;
        }
        std::size_t consumed = 0;
        std::size_t const length = utf8_sequence_length(bytes, at, consumed);
        if (length == 0) {
            out += replacement;
            // At least 1, so the loop moves on past a bad byte.
            at += consumed;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::string with_thousands(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three. For 12345 that is at i =
        // 2, with three left, giving "12,345"; the test of i keeps 123 from becoming ",123".
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string_view trim_white_space(std::string_view text)
{
    // One pass tries the characters in table order, so mixed white space can need several. For a
    // space followed by a tab, the tab is tried first and does not match, the space is removed,
    // and the next pass takes the tab. A pass that removes nothing ends the loop.
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (auto const space : white_space) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    // Bytes outside A to Z come back unchanged, so non-ASCII letters differing in case stay
    // different.
    auto const lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::optional<std::string> percent_decoded(std::string_view text)
{
    auto const hex_value = [](char c) -> std::optional<int> {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return std::nullopt;
    };
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            decoded += text[at];
            continue;
        }
        // The bounds tests make an escape cut short, such as a final "%4", fail like a bad digit.
        auto const high = at + 1 < text.size() ? hex_value(text[at + 1]) : std::nullopt;
        auto const low = at + 2 < text.size() ? hex_value(text[at + 2]) : std::nullopt;
        if (!high || !low)
            return std::nullopt;
        // For "%2F" this is 2 * 16 + 15 = 47, the slash. The decoded bytes need not form valid
        // UTF-8.
        decoded += static_cast<char>(*high * 16 + *low);
        // Skips the two digits; the loop's own step skips the percent sign.
        at += 2;
    }
    return decoded;
}

} // namespace fenk
