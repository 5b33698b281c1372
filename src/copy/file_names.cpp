#include "copy/file_names.h"

#include <fmt/format.h>

#include "support/text.h"

namespace fenk::copy {

std::string shorten_name_bytes(std::string_view name, std::size_t max_bytes)
{
    if (name.size() <= max_bytes)
        return std::string(name);
    std::size_t cut = max_bytes;
    if (is_valid_utf8(name)) {
        // Back off over continuation bytes (10xxxxxx) to the start of a character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
    }
    return std::string(name.substr(0, cut));
}

std::string stage_file_name(std::string_view target_name, std::uint32_t process_id, std::uint64_t counter)
{
    std::string const tail = fmt::format(".{}-{}.fenk-part", process_id, counter);
    std::size_t const fixed = 1 + tail.size(); // the leading dot and the tail
    std::size_t const room = max_name_bytes > fixed ? max_name_bytes - fixed : 0;
    // Appended piece by piece: g++ 12 at -O3 misreads `"." + a + b` as an overlapping
    // copy (-Wrestrict, GCC bug 105329).
    std::string name;
    name.reserve(max_name_bytes);
    name.push_back('.');
    name.append(shorten_name_bytes(target_name, room));
    name.append(tail);
    return name;
}

} // namespace fenk::copy
