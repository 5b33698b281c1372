#pragma once

// SHA-256 (FIPS 180-4) through OpenSSL's libcrypto, which uses the processor's SHA
// instructions where it has them.

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "support/result.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace fenk::records {

using Sha256Digest = std::array<std::byte, 32>;

class Sha256 {
public:
    Sha256();
    Sha256(Sha256&&) noexcept = default;
    Sha256& operator=(Sha256&&) noexcept = default;

    void update(std::span<std::byte const> bytes);
    // The digest of what was given so far; the running state stays as it is, so
    // more bytes may follow. Fails only when libcrypto cannot compute a digest.
    Result<Sha256Digest> digest_so_far() const;

private:
    struct ContextFree {
        void operator()(EVP_MD_CTX* context) const;
    };
    std::unique_ptr<EVP_MD_CTX, ContextFree> m_context;
};

// 64 lower-case hexadecimal digits.
std::string hex_digest(Sha256Digest const& digest);

} // namespace fenk::records
