#pragma once

#include <string>
#include <string_view>

namespace fenk::testkit {

// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits, from OpenSSL directly:
// the tests' own reckoning of a digest, apart from the one the program computes.
std::string sha256_hex(std::string_view bytes);

} // namespace fenk::testkit
