// Literal and match copies shared by the LZVN and LZFSE block decoders.
//
// The wide forms move 8 or 16 bytes per step and may write up to kCopySlack bytes past the end of
// the copy (and, for literals, read as far past the source); callers use them only when that
// much room is left and fall back to the exact forms near the end of a buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vesko::codec::lz {

inline constexpr std::size_t kCopySlack = 32;

// Keeps the compiler from seeing through a loop of fixed-size copies: it would replace the loop by
// one call to the library memcpy, which is much slower for the short copies that dominate here.
inline void hideFromLoopAnalysis(std::uint8_t*& p)
{
#if defined(__GNUC__)
    __asm__("" : "+r"(p));
#else
    (void)p;
#endif
}

// Copies `count` bytes between non-overlapping buffers, 16 at a time. Most runs are short, so the
// first step is taken before any test.
inline void copyLiteralsWide(std::uint8_t* dst, const std::uint8_t* src, std::size_t count)
{
    std::memcpy(dst, src, 16);
    if (count <= 16)
        return;
    std::uint8_t* const end = dst + count;
    dst += 16;
    src += 16;
    do {
        std::memcpy(dst, src, 16);
        dst += 16;
        src += 16;
        hideFromLoopAnalysis(dst);
    } while (dst < end);
}

// For a distance d < 8: the position within the repeating d-byte pattern of each of the first 16
// output bytes, and the smallest multiple of d that is at least 16 (the output is periodic with
// it too, and a copy from that far back never overlaps its own 16-byte step).
struct ShortPeriod {
    std::array<std::array<std::uint8_t, 16>, 8> index {};
    std::array<std::uint8_t, 8> stride {};
};
inline constexpr ShortPeriod kShortPeriod = [] {
    ShortPeriod p {};
    for (int d = 1; d < 8; ++d) {
        for (int i = 0; i < 16; ++i)
            p.index[d][i] = static_cast<std::uint8_t>(i % d);
        p.stride[d] = static_cast<std::uint8_t>((16 + d - 1) / d * d);
    }
    return p;
}();

// Appends `length` (> 0) bytes copied from `distance` (>= 1) bytes back, with the byte-by-byte
// meaning of an overlapping copy (a short distance repeats the last bytes).
inline void copyMatchWide(std::uint8_t* dst, std::size_t distance, std::size_t length)
{
    std::uint8_t* const end = dst + length;
    const std::uint8_t* src = dst - distance;
    if (distance >= 16) {
        // Each 16-byte step reads only bytes written before it.
        copyLiteralsWide(dst, src, length);
    } else if (distance >= 8) {
        do {
            std::memcpy(dst, src, 8);
            dst += 8;
            src += 8;
            hideFromLoopAnalysis(dst);
        } while (dst < end);
    } else {
        // Every output byte repeats one of the `distance` bytes before the match, so the first
        // 16 are read from there directly; from then on a copy from `stride` back is a plain
        // forward copy of final bytes.
        const std::array<std::uint8_t, 16>& index = kShortPeriod.index[distance];
        for (int i = 0; i < 16; ++i)
            dst[i] = src[index[i]];
        const std::size_t stride = kShortPeriod.stride[distance];
        for (dst += 16; dst < end; dst += 16) {
            std::memcpy(dst, dst - stride, 16);
            hideFromLoopAnalysis(dst);
        }
    }
}

// Exact forms, which touch nothing past the end of the copy. The output of an empty stream may
// be an empty span without storage, which memcpy must not see even for zero bytes.
inline void copyLiteralsExact(std::uint8_t* dst, const std::uint8_t* src, std::size_t count)
{
    if (count != 0)
        std::memcpy(dst, src, count);
}

inline void copyMatchExact(std::uint8_t* dst, std::size_t distance, std::size_t length)
{
    const std::uint8_t* src = dst - distance;
    for (std::size_t i = 0; i < length; ++i)
        dst[i] = src[i];
}

} // namespace vesko::codec::lz
