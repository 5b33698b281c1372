#pragma once

// SHA-256 (FIPS 180-4). Each platform picks its implementation; on Linux it is
// OpenSSL's libcrypto, which uses the processor's SHA instructions where it has them.

#include <array>
#include <cstddef>
#include <memory>
#include <span>

#include "support/result.h"

namespace fenk::platform {

using Sha256Digest = std::array<std::byte, 32>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::span<std::byte const> bytes);
    // The digest of what was given so far; the running state stays as it is, so
    // more bytes may follow. Fails only when no digest can be computed.
    Result<Sha256Digest> digest_so_far() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace fenk::platform
