#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fenk {

// Whether `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing past
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD, one replacement per
// maximal ill-formed subpart (the Unicode recommendation that browsers follow).
std::string utf8_lossy(std::string_view bytes);

// `text` without the characters Unicode calls white space at either end.
std::string_view trim_white_space(std::string_view text);

// A count with a comma as thousands separator: 1234567 -> "1,234,567".
std::string with_thousands(std::uint64_t value);

// Whether `a` and `b` are equal when ASCII letters are compared without case (as URL
// schemes and host names are); every other byte must match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// `text` with every %XX escape turned into its byte; nothing when an escape is cut
// short or not hexadecimal. A decoded NUL is kept: callers that make a path of the
// result refuse it.
std::optional<std::string> percent_decoded(std::string_view text);

} // namespace fenk
