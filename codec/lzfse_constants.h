// Constants of the LZFSE stream format shared by the decoder and the encoder.
#pragma once

#include <array>
#include <cstdint>

namespace vesko::codec::lzfse {

// Block magics, as little-endian 32-bit words.
inline constexpr std::uint32_t kEndOfStreamMagic = 0x24787662; // "bvx$"
inline constexpr std::uint32_t kUncompressedMagic = 0x2D787662; // "bvx-"
inline constexpr std::uint32_t kLzvnMagic = 0x6E787662; // "bvxn"
inline constexpr std::uint32_t kV1Magic = 0x31787662; // "bvx1"
inline constexpr std::uint32_t kV2Magic = 0x32787662; // "bvx2"

inline constexpr std::uint32_t kUncompressedHeaderSize = 8;
inline constexpr std::uint32_t kLzvnHeaderSize = 12;
inline constexpr std::uint32_t kV1HeaderSize = 772;
inline constexpr std::uint32_t kV2FixedHeaderSize = 32;

// Per-block limits.
inline constexpr std::uint32_t kMaxLiterals = 40000;
inline constexpr std::uint32_t kMaxMatches = 10000;

// Alphabets and their state counts.
inline constexpr int kLiteralSymbols = 256;
inline constexpr int kLiteralStates = 1024;
inline constexpr int kLiteralStateBits = 10;
inline constexpr int kLSymbols = 20;
inline constexpr int kLStates = 64;
inline constexpr int kLStateBits = 6;
inline constexpr int kMSymbols = 20;
inline constexpr int kMStates = 64;
inline constexpr int kMStateBits = 6;
inline constexpr int kDSymbols = 64;
inline constexpr int kDStates = 256;
inline constexpr int kDStateBits = 8;

inline constexpr std::uint32_t kMaxL = 315;
inline constexpr std::uint32_t kMaxM = 2359;
inline constexpr std::uint32_t kMaxD = 262139;

// The number of frequency values in a header: L, M, D and literal tables, in that order.
inline constexpr int kFrequencyCount = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;

inline constexpr std::array<std::uint8_t, kLSymbols> kLExtraBits
    = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 5, 8 };
inline constexpr std::array<std::int32_t, kLSymbols> kLBase
    = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 28, 60 };
inline constexpr std::array<std::uint8_t, kMSymbols> kMExtraBits
    = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 8, 11 };
inline constexpr std::array<std::int32_t, kMSymbols> kMBase
    = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 56, 312 };

// D symbols carry floor(symbol / 4) extra bits; each base follows the previous range.
inline constexpr std::array<std::uint8_t, kDSymbols> kDExtraBits = [] {
    std::array<std::uint8_t, kDSymbols> bits {};
    for (int s = 0; s < kDSymbols; ++s)
        bits[s] = static_cast<std::uint8_t>(s / 4);
    return bits;
}();
inline constexpr std::array<std::int32_t, kDSymbols> kDBase = [] {
    std::array<std::int32_t, kDSymbols> base {};
    for (int s = 1; s < kDSymbols; ++s)
        base[s] = base[s - 1] + (1 << kDExtraBits[s - 1]);
    return base;
}();
static_assert(kDBase[63] + (1 << kDExtraBits[63]) - 1 == static_cast<std::int32_t>(kMaxD));

// LZVN limits.
inline constexpr std::uint32_t kLzvnMaxDistance = 65535;

} // namespace vesko::codec::lzfse
