#include "records/sha256.h"

#include <openssl/evp.h>

namespace fenk::records {
namespace {

Error unavailable() { return Error::custom(ErrorKind::Other, "SHA-256 is not available"); }

} // namespace

void Sha256::ContextFree::operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }

Sha256::Sha256()
    : m_context(EVP_MD_CTX_new())
{
    // A context that cannot start is dropped; digest_so_far then reports it.
    if (m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1)
        m_context.reset();
}

void Sha256::update(std::span<std::byte const> bytes)
{
    if (m_context && !bytes.empty() && EVP_DigestUpdate(m_context.get(), bytes.data(), bytes.size()) != 1)
        m_context.reset();
}

Result<Sha256Digest> Sha256::digest_so_far() const
{
    if (!m_context)
        return std::unexpected(unavailable());
    std::unique_ptr<EVP_MD_CTX, ContextFree> copy(EVP_MD_CTX_new());
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), m_context.get()) != 1)
        return std::unexpected(unavailable());
    Sha256Digest digest {};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(copy.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1
        || length != digest.size())
        return std::unexpected(unavailable());
    return digest;
}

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
