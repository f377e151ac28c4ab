// SHA-256 digests, from OpenSSL.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vesko::digest {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> data);
Sha256Digest sha256(std::string_view text);

// The digest as 64 lower-case hexadecimal digits.
std::string toHex(const Sha256Digest& digest);

} // namespace vesko::digest
