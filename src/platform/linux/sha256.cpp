#include "platform/sha256.h"

#include <openssl/evp.h>

namespace fenk::platform {
namespace {

Error unavailable() { return Error::custom(ErrorKind::Other, "SHA-256 is not available"); }

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

} // namespace

struct Sha256::State {
    Context context;
};

Sha256::Sha256()
    : m_state(std::make_unique<State>(State { Context(EVP_MD_CTX_new()) }))
{
    // A context that cannot start is dropped; digest_so_far then reports it.
    if (m_state->context && EVP_DigestInit_ex(m_state->context.get(), EVP_sha256(), nullptr) != 1)
        m_state->context.reset();
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<std::byte const> bytes)
{
    if (m_state && m_state->context && !bytes.empty()
        && EVP_DigestUpdate(m_state->context.get(), bytes.data(), bytes.size()) != 1)
        m_state->context.reset();
}

Result<Sha256Digest> Sha256::digest_so_far() const
{
    if (!m_state || !m_state->context)
        return std::unexpected(unavailable());
    Context copy(EVP_MD_CTX_new());
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), m_state->context.get()) != 1)
        return std::unexpected(unavailable());
    Sha256Digest digest {};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(copy.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1
        || length != digest.size())
        return std::unexpected(unavailable());
    return digest;
}

} // namespace fenk::platform
