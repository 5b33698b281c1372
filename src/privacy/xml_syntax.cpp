/*
 * Recognises and expands XML references, normalises attribute values and finds the end of a
 * document type declaration. reference_length is the gate for the rest: the fault finder and the
 * expansion both call it at each '&', and the expansion decodes a reference only once it was
 * accepted, so the digit decoder checks no syntax itself. Nothing is kept between calls.
 */
#include "privacy/xml_syntax.h"

#include <cstdint>
#include <optional>
#include <string>

#include "privacy/xml_reader.h"

namespace fenk::privacy {
namespace {

bool is_decimal(char c) { return c >= '0' && c <= '9'; }

bool is_hexadecimal(char c) { return is_decimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The code point of a character reference's digits ("#38" or "#x26"), or nothing
// when it names no character XML allows.
std::optional<std::uint32_t> character_reference_value(std::string_view digits)
{
    // Expects what stands between '&' and ';' in a reference that reference_length accepted, so at
    // least one digit follows and each fits the base. For "#x26" the value goes 2, then 2 * 16 + 6
    // = 38, which is '&'.
    bool const hex = digits.starts_with("#x");
    digits.remove_prefix(hex ? 2 : 1);
    std::uint32_t value = 0;
    for (char const c : digits) {
        std::uint32_t digit = 0;
        if (is_decimal(c))
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        value = value * (hex ? 16 : 10) + digit;
        // Testing after each digit keeps the arithmetic from wrapping however long the reference
        // is: a value that passed is at most 0x10FFFF, and 0x10FFFF * 16 + 15 still fits in 32
        // bits.
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    // Shuts out NUL and the control characters below 0x20 other than tab, LF and CR, the
    // surrogates 0xD800 to 0xDFFF, and 0xFFFE and 0xFFFF.
    bool const allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF)
        || (value >= 0xE000 && value <= 0xFFFD) || value >= 0x10000;
    if (!allowed)
        return std::nullopt;
    return value;
}

// Does not check the range; character_reference_value has done so. U+00E9 takes two bytes: 0xC0 |
// 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void append_utf8(std::string& out, std::uint32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

} // namespace

// The length counts both '&' and ';': in "&amp;x" the name scan stops at index 4 and the result is
// 5. Only the form is judged, so an unknown entity name passes here and fails in
// expand_attribute_value.
std::size_t reference_length(std::string_view text)
{
    if (text.size() < 3 || text[0] != '&')
        return 0;
    std::size_t p = 1;
    if (text[p] == '#') {
        ++p;
        bool const hex = p < text.size() && text[p] == 'x';
        if (hex)
            ++p;
        std::size_t const digits = p;
        while (p < text.size() && (hex ? is_hexadecimal(text[p]) : is_decimal(text[p])))
            ++p;
        if (p == digits)
            return 0;
    } else {
        p = scan_name(text, p);
        if (p == 1)
            return 0;
    }
    if (p >= text.size() || text[p] != ';')
        return 0;
    return p + 1;
}

std::size_t find_attribute_value_fault(std::string_view raw_value)
{
    for (std::size_t p = 0; p < raw_value.size(); ++p) {
        char const c = raw_value[p];
        if (c == '<')
            return p;
        if (c == '&') {
            std::size_t const length = reference_length(raw_value.substr(p));
            if (length == 0)
                return p;
            // The loop adds the last step itself. In "a&lt;b<" the reference at 1 has length 4, so
            // p becomes 4, then 5, and the '<' at 6 is the answer.
            p += length - 1;
        }
    }
    return std::string_view::npos;
}

bool needs_expansion(std::string_view raw_value)
{
    return raw_value.find_first_of("&\t\n\r") != std::string_view::npos;
}

std::size_t find_doctype_end(std::string_view doc, std::size_t from)
{
    bool in_subset = false;
    std::size_t p = from;
    while (p < doc.size()) {
        char const c = doc[p];
        if (c == '"' || c == '\'') {
            std::size_t const close = doc.find(c, p + 1);
            if (close == std::string_view::npos)
                return std::string_view::npos;
            p = close + 1;
            continue;
        }
        if (!in_subset) {
            if (c == '>')
                return p;
            if (c == '[')
                in_subset = true;
            ++p;
            continue;
        }
        auto const rest = doc.substr(p);
        if (rest.starts_with("<!--")) {
            // Searching from behind the opening keeps "<!-->" from closing on its own dashes.
            // Skipping the comment whole also keeps an apostrophe in it from opening a literal: in
            // "r [<!--'-->]>" scanned from 0, the search finds 8, p moves to the ']' at 11 and the
            // result is 12.
            std::size_t const close = doc.find("-->", p + 4);
            if (close == std::string_view::npos)
                return std::string_view::npos;
            p = close + 3;
            continue;
        }
        if (rest.starts_with("<?")) {
            std::size_t const close = doc.find("?>", p + 2);
            if (close == std::string_view::npos)
                return std::string_view::npos;
            p = close + 2;
            continue;
        }
        if (c == ']')
            in_subset = false;
        ++p;
    }
    return std::string_view::npos;
}

Result<std::string> expand_attribute_value(std::string_view raw_value)
{
    std::string out;
    out.reserve(raw_value.size());
    for (std::size_t p = 0; p < raw_value.size(); ++p) {
        char const c = raw_value[p];
        if (c == '\r') {
            // Line ends are normalised before white space is: CR LF is one space.
            if (p + 1 < raw_value.size() && raw_value[p + 1] == '\n')
                ++p;
            out += ' ';
        } else if (c == '\n' || c == '\t') {
            out += ' ';
        } else if (c == '&') {
            std::size_t const length = reference_length(raw_value.substr(p));
            if (length == 0)
                return std::unexpected(Error::custom(ErrorKind::InvalidData, "a reference is malformed"));
            auto const name = raw_value.substr(p + 1, length - 2);
            if (name.starts_with('#')) {
                auto const value = character_reference_value(name);
                if (!value)
                    return std::unexpected(
                        Error::custom(ErrorKind::InvalidData, "a character reference names no character"));
                // The character goes in as it is: "&#9;" yields a tab, while a tab written
                // literally yields a space.
                append_utf8(out, *value);
            } else if (name == "lt") {
                out += '<';
            } else if (name == "gt") {
                out += '>';
            } else if (name == "amp") {
                // The output is not scanned again, so "&amp;lt;" becomes the four characters
                // "&lt;" and not '<'.
                out += '&';
            } else if (name == "apos") {
                out += '\'';
            } else if (name == "quot") {
                out += '"';
            } else {
                return std::unexpected(Error::custom(ErrorKind::InvalidData, "a reference names an undeclared entity"));
            }
            p += length - 1;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace fenk::privacy
