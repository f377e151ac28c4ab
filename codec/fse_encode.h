// The entropy-coding half of the LZFSE encoder: frequency normalisation, FSE encoding tables and
// the forward bit writer the decoder reads backward.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vesko::codec::fse {

// Scales occurrence counts to frequencies that sum to exactly `states` (a power of two), with the
// same rounding and the same repair of over-assigned tables as the reference encoder, so that our
// headers match its headers.
inline void normalizeFrequencies(
    std::span<const std::uint32_t> counts, int states, std::span<std::uint16_t> freq)
{
    std::uint32_t total = 0;
    for (std::uint32_t c : counts)
        total += c;
    // Fixed-point c * states / total, rounded half up: step <= 2^31 / total keeps c * step below
    // 2^31 for every c <= total.
    const std::uint32_t step = total == 0 ? 0 : (std::uint32_t { 1 } << 31) / total;
    const int shift = std::countl_zero(static_cast<std::uint32_t>(states)) - 1;
    int remaining = states;
    int maxFreq = 0;
    std::size_t maxSymbol = 0;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        int f = static_cast<int>((((counts[s] * step) >> shift) + 1) >> 1);
        if (f == 0 && counts[s] != 0)
            f = 1;
        freq[s] = static_cast<std::uint16_t>(f);
        remaining -= f;
        if (f > maxFreq) {
            maxFreq = f;
            maxSymbol = s;
        }
    }
    if (-remaining < (maxFreq >> 2)) {
        freq[maxSymbol] = static_cast<std::uint16_t>(freq[maxSymbol] + remaining);
        return;
    }
    // Many rare symbols were each rounded up to 1: take the excess back from every symbol in
    // proportion, coarse passes first, so that no single symbol loses most of its states.
    int excess = -remaining;
    for (int pass = 3; excess != 0; --pass) {
        for (std::size_t s = 0; s < counts.size() && excess != 0; ++s) {
            if (freq[s] <= 1)
                continue;
            int take = (freq[s] - 1) >> pass;
            if (take > excess)
                take = excess;
            freq[s] = static_cast<std::uint16_t>(freq[s] - take);
            excess -= take;
        }
    }
}

// One symbol's encoding rule. States are handed out to symbols contiguously in symbol order, the
// layout the decoder builds its table from.
struct EncoderEntry {
    std::int16_t s0 = 0; // states at or above s0 emit k bits, the others k - 1
    std::int16_t k = 0;
    std::int16_t delta0 = 0;
    std::int16_t delta1 = 0;
};

inline void buildEncoderTable(std::span<const std::uint16_t> freq, int states, std::span<EncoderEntry> table)
{
    const int stateZeros = std::countl_zero(static_cast<std::uint32_t>(states));
    int offset = 0;
    for (std::size_t s = 0; s < freq.size(); ++s) {
        const int f = freq[s];
        if (f == 0) {
            table[s] = {};
            continue;
        }
        const int k = std::countl_zero(static_cast<std::uint32_t>(f)) - stateZeros;
        EncoderEntry& e = table[s];
        e.s0 = static_cast<std::int16_t>((f << k) - states);
        e.k = static_cast<std::int16_t>(k);
        e.delta0 = static_cast<std::int16_t>(offset - f + (states >> k));
        // A symbol owning every state (k = 0) always takes the k-bit branch.
        e.delta1 = static_cast<std::int16_t>(k > 0 ? offset - f + (states >> (k - 1)) : 0);
        offset += f;
    }
}

// Appends values least significant bit first. The caller guarantees room: every flush may store
// 8 bytes at the cursor even though it advances by fewer.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out)
        : m_out(out)
        , m_begin(out)
    {
    }

    // At most 56 bits may be pending between flushes.
    void push(std::uint64_t value, int bits)
    {
        m_accum |= value << m_bits;
        m_bits += bits;
    }

    void flush()
    {
        std::memcpy(m_out, &m_accum, sizeof m_accum);
        const int bytes = m_bits >> 3;
        m_out += bytes;
        m_accum = bytes == 8 ? 0 : m_accum >> (bytes * 8);
        m_bits -= bytes * 8;
    }

    // Pads to a whole byte. Returns the padding indicator the header stores: minus the number of
    // zero bits added to the last byte.
    int finish()
    {
        flush();
        if (m_bits == 0)
            return 0;
        *m_out++ = static_cast<std::uint8_t>(m_accum);
        return m_bits - 8;
    }

    std::size_t size() const { return static_cast<std::size_t>(m_out - m_begin); }

private:
    std::uint8_t* m_out;
    std::uint8_t* m_begin;
    std::uint64_t m_accum = 0;
    int m_bits = 0;
};

// Encodes `symbol` from `state`, writing the low bits of the state that the decoder will read to
// come back to it.
inline void encode(int& state, const EncoderEntry& e, BitWriter& out)
{
    const bool high = state >= e.s0;
    const int bits = high ? e.k : e.k - 1;
    const int delta = high ? e.delta0 : e.delta1;
    out.push(static_cast<std::uint64_t>(state) & ((std::uint64_t { 1 } << bits) - 1), bits);
    state = delta + (state >> bits);
}

} // namespace vesko::codec::fse
