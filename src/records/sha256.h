#pragma once

// SHA-256 as Verified Delivery uses it: the platform's digest and its text form.

#include <string>

#include "platform/sha256.h"

namespace fenk::records {

using platform::Sha256;
using platform::Sha256Digest;

// 64 lower-case hexadecimal digits.
std::string hex_digest(Sha256Digest const& digest);

} // namespace fenk::records
