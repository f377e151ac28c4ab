// Little-endian loads and stores at any alignment, as every field of the stream format is
// stored.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vesko::codec::le {

inline std::uint16_t load16(const std::uint8_t* p)
{
    // The bytes are widened to int before the shift, so the high one isn't lost: 0x34, 0x12 gives
    // 0x1234 on any host.
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t load32(const std::uint8_t* p)
{
    std::uint32_t v;
    // Copying avoids an unaligned or wrongly typed pointer access.
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}

inline std::uint64_t load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

inline void store32(std::uint8_t* p, std::uint32_t v)
{
    // Shifting picks bytes by value, so no byte-order test is needed: 0x11223344 is stored as 44
    // 33 22 11.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void store64(std::uint8_t* p, std::uint64_t v)
{
    // The low half goes first, at the lower address.
    store32(p, static_cast<std::uint32_t>(v));
    store32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

} // namespace vesko::codec::le
