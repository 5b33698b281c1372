/*
 * Hashes the bytes in one OpenSSL call and spells the digest out as hexadecimal text.
 */
#include "testkit/sha256_hex.h"

#include <openssl/sha.h>

namespace fenk::testkit {

std::string sha256_hex(std::string_view bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), digest);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char const byte : digest) {
        // The high half goes first: 0xa3 gives "a", then "3".
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

} // namespace fenk::testkit
