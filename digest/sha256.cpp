#include "digest/sha256.h"

#include <openssl/evp.h>

#include <cassert>

namespace vesko::digest {

Sha256Digest sha256(std::span<const std::uint8_t> data)
{
    Sha256Digest digest {};
    unsigned int length = 0;
    // EVP_Digest only fails on allocation failure inside OpenSSL, which we treat like any
    // other out-of-memory condition.
    [[maybe_unused]] int ok
        = EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    assert(ok == 1 && length == digest.size());
    return digest;
}

Sha256Digest sha256(std::string_view text)
{
    return sha256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string toHex(const Sha256Digest& digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (std::uint8_t byte : digest) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0f]);
    }
    return hex;
}

} // namespace vesko::digest
