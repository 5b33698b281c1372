#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fenk::copy {

// The longest file name, in bytes, that the file systems a copy writes to take.
inline constexpr std::size_t max_name_bytes = 255;

// The first `max_bytes` bytes of `name`, cut back to the start of a UTF-8 character
// when the cut would split one; a name that is not UTF-8 is cut at the byte.
std::string shorten_name_bytes(std::string_view name, std::size_t max_bytes);

// The stage file's name ".{name}.{pid}-{counter}.fenk-part" for a target name, the
// name's bytes as they are, shortened so that the whole name fits 255 bytes.
std::string stage_file_name(std::string_view target_name, std::uint32_t process_id, std::uint64_t counter);

} // namespace fenk::copy
