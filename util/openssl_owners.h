// Owners of OpenSSL's objects, for std::unique_ptr: each frees its object with OpenSSL's own
// call. Shared by the updater's signature check and the release tool that signs.
#pragma once

#include <openssl/evp.h>

#include <memory>

namespace vesko {

struct EvpKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct EvpKeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct EvpDigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

using EvpKey = std::unique_ptr<EVP_PKEY, EvpKeyFree>;
using EvpKeyContext = std::unique_ptr<EVP_PKEY_CTX, EvpKeyContextFree>;
using EvpDigest = std::unique_ptr<EVP_MD_CTX, EvpDigestFree>;

} // namespace vesko
