#include "platform/sha256.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

namespace fenk::platform {
namespace {

Error unavailable() { return Error::custom(ErrorKind::Other, "SHA-256 is not available"); }

#define FENK_TEXT(value) #value
#define FENK_LIBCRYPTO_NAME(version) "libcrypto.so." FENK_TEXT(version)

// libcrypto is opened at the first digest rather than linked: linked, its loading and
// relocation cost every start some 1.4 MiB and processor time before the first
// window, for digests that only a Verified Delivery or a scan asks for.
struct Crypto {
    decltype(&EVP_MD_CTX_new) context_new { nullptr };
    decltype(&EVP_MD_CTX_free) context_free { nullptr };
    decltype(&EVP_MD_CTX_copy_ex) context_copy { nullptr };
    decltype(&EVP_sha256) sha256 { nullptr };
    decltype(&EVP_DigestInit_ex) init { nullptr };
    decltype(&EVP_DigestUpdate) update { nullptr };
    decltype(&EVP_DigestFinal_ex) final { nullptr };

    bool ready() const { return context_new && context_free && context_copy && sha256 && init && update && final; }
};

template <typename Function> void find(void* library, char const* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
}

Crypto load_crypto()
{
    // Never closed: contexts may live until the process ends.
    void* library = ::dlopen(FENK_LIBCRYPTO_NAME(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
    Crypto crypto;
    if (!library)
        return crypto;
    find(library, "EVP_MD_CTX_new", crypto.context_new);
    find(library, "EVP_MD_CTX_free", crypto.context_free);
    find(library, "EVP_MD_CTX_copy_ex", crypto.context_copy);
    find(library, "EVP_sha256", crypto.sha256);
    find(library, "EVP_DigestInit_ex", crypto.init);
    find(library, "EVP_DigestUpdate", crypto.update);
    find(library, "EVP_DigestFinal_ex", crypto.final);
    return crypto;
}

// Null when libcrypto could not be opened; every digest then reports it unavailable.
Crypto const* crypto()
{
    static Crypto const loaded = load_crypto();
    return loaded.ready() ? &loaded : nullptr;
}

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const
    {
        if (auto const* library = crypto())
            library->context_free(context);
    }
};

using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

Context new_context()
{
    auto const* library = crypto();
    return Context(library ? library->context_new() : nullptr);
}

} // namespace

struct Sha256::State {
    Context context;
};

Sha256::Sha256()
    : m_state(std::make_unique<State>(State { new_context() }))
{
    // A context that cannot start is dropped; digest_so_far then reports it.
    auto const* library = crypto();
    if (m_state->context && library && library->init(m_state->context.get(), library->sha256(), nullptr) != 1)
        m_state->context.reset();
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<std::byte const> bytes)
{
    if (!m_state || !m_state->context || bytes.empty())
        return;
    auto const* library = crypto();
    if (!library || library->update(m_state->context.get(), bytes.data(), bytes.size()) != 1)
        m_state->context.reset();
}

Result<Sha256Digest> Sha256::digest_so_far() const
{
    if (!m_state || !m_state->context)
        return std::unexpected(unavailable());
    auto const* library = crypto();
    Context copy = new_context();
    if (!library || !copy || library->context_copy(copy.get(), m_state->context.get()) != 1)
        return std::unexpected(unavailable());
    Sha256Digest digest {};
    unsigned int length = 0;
    if (library->final(copy.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1
        || length != digest.size())
        return std::unexpected(unavailable());
    return digest;
}

} // namespace fenk::platform
