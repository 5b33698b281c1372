/*
 * Writes each byte of a digest as two hexadecimal digits, high half first, so 0x0f becomes "0f"
 * and keeps its zero.
 */
#include "records/sha256.h"

namespace fenk::records {

std::string hex_digest(Sha256Digest const& digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (auto const byte : digest) {
        auto const value = std::to_integer<unsigned>(byte);
        text += digits[value >> 4];
        text += digits[value & 0xF];
    }
    return text;
}

} // namespace fenk::records
