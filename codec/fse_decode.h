// FSE (tabled ANS) decoding for LZFSE blocks: decoding tables built from normalized
// frequencies, and the bit reader that consumes a payload from its end towards its start.
#pragma once

#include "codec/little_endian.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace vesko::codec::fse {

// Reads a payload bit stream backwards: the first value read is the last one the encoder wrote.
//
// The accumulator holds the 8 bytes starting at `next_`; its low `available_` bits are the unread
// bits just below the cursor, anything above them was already consumed. A refill moves the window
// down by whole bytes so that 56 to 63 bits are available, which covers the widest group read
// between refills (four literals, or one L/M/D triple).
//
// The window may hang over both ends of the payload: up to 8 bytes before it and 1 byte after
// it, and `next_` may point up to 15 bytes before it. Callers guarantee that those bytes belong to
// the input (a block header of at least 32 bytes precedes every payload, and every block is
// followed at least by the next block's magic). Bits from outside the payload never count as
// data: a valid stream ends with exactly the expected number of unread bits, so a stream that ran
// into the bytes before its start fails the caller's final check, and a refill that would move
// the window further than 8 bytes before the start fails at once.
class BackwardBitReader {
public:
    // `begin`/`end` delimit the payload; `paddingBits` is the header's bits field (-8..0): the
    // number of unused high bits of the last byte, negated. Fails on a stream with fewer bits
    // than padding, or on non-zero padding bits.
    bool init(const std::uint8_t* begin, const std::uint8_t* end, int paddingBits)
    {
        if (8 * (end - begin) + paddingBits < 0)
            return false;
        if (paddingBits < 0 && (end[-1] >> (8 + paddingBits)) != 0)
            return false;
        begin_ = begin;
        floor_ = begin - 8;
        if (paddingBits == 0) {
            // All 64 bits of the last 8 bytes would be unread, one more than the refill
            // arithmetic allows; start one byte higher and let the spare byte after the end fill
            // the top of the window.
            next_ = end - 7;
            available_ = 56;
        } else {
            next_ = end - 8;
            available_ = static_cast<unsigned>(64 + paddingBits);
        }
        accum_ = le::load64(next_);
        return true;
    }

    // Makes at least 56 bits available.
    bool refill()
    {
        next_ -= (63 - available_) >> 3;
        available_ |= 56;
        if (next_ < floor_)
            return false;
        accum_ = le::load64(next_);
        return true;
    }

    // Reads `count` bits (0..56); the caller keeps within what the last refill made available.
    std::uint64_t read(unsigned count)
    {
        available_ -= count;
        return (accum_ >> available_) & ((std::uint64_t { 1 } << count) - 1);
    }

    // Unread bits of the payload (negative once the reader has run past its start).
    std::ptrdiff_t remaining() const
    {
        return 8 * (next_ - begin_) + static_cast<std::ptrdiff_t>(available_);
    }

private:
    std::uint64_t accum_ = 0;
    const std::uint8_t* next_ = nullptr;
    const std::uint8_t* floor_ = nullptr;
    const std::uint8_t* begin_ = nullptr;
    unsigned available_ = 0;
};

// A literal table entry: bits 0-7 the number of state bits to read, 8-15 the byte value, 16-31
// the base of the next state.
using LiteralEntry = std::uint32_t;

// An L, M or D table entry: bits 0-7 the state bits plus extra bits (read as one value, state
// bits on top), 8-15 the extra bits, 16-31 the base of the next state, 32-63 the value base of
// the symbol. One lookup yields everything a symbol needs.
using ValueEntry = std::uint64_t;

// Fills the `1 << stateBits` entries of `table` from `freq[0..symbols)`, which must sum to
// exactly 1 << stateBits. States are handed out to the symbols contiguously, in symbol order.
template <class Entry, class MakeEntry>
void buildTable(int stateBits, const std::uint16_t* freq, int symbols, Entry* table, MakeEntry makeEntry)
{
    const int states = 1 << stateBits;
    Entry* out = table;
    for (int symbol = 0; symbol < symbols; ++symbol) {
        const int f = freq[symbol];
        if (f == 0)
            continue;
        // k is the bit count that brings f * 2^k into [states, 2 * states): the first j0 states
        // of the symbol read k bits, the others k - 1.
        const int k = stateBits - (std::bit_width(static_cast<unsigned>(f)) - 1);
        const int j0 = ((2 * states) >> k) - f;
        for (int j = 0; j < j0; ++j)
            *out++ = makeEntry(symbol, k, ((f + j) << k) - states);
        for (int j = j0; j < f; ++j)
            *out++ = makeEntry(symbol, k - 1, (j - j0) << (k - 1));
    }
}

inline void buildLiteralTable(int stateBits, const std::uint16_t* freq, LiteralEntry* table)
{
    buildTable(stateBits, freq, 256, table, [](int symbol, int bits, int base) {
        return static_cast<LiteralEntry>(bits) | static_cast<LiteralEntry>(symbol) << 8
            | static_cast<LiteralEntry>(base) << 16;
    });
}

inline void buildValueTable(int stateBits, const std::uint16_t* freq, int symbols,
    const std::uint8_t* extraBits, const std::int32_t* valueBase, ValueEntry* table)
{
    buildTable(stateBits, freq, symbols, table, [&](int symbol, int bits, int base) {
        const unsigned extra = extraBits[symbol];
        return static_cast<ValueEntry>(bits + extra) | static_cast<ValueEntry>(extra) << 8
            | static_cast<ValueEntry>(base) << 16 | static_cast<ValueEntry>(valueBase[symbol]) << 32;
    });
}

inline std::uint8_t decodeLiteral(BackwardBitReader& in, const LiteralEntry* table, std::uint32_t& state)
{
    const LiteralEntry e = table[state];
    state = (e >> 16) + static_cast<std::uint32_t>(in.read(e & 0xff));
    return static_cast<std::uint8_t>(e >> 8);
}

inline std::uint32_t decodeValue(BackwardBitReader& in, const ValueEntry* table, std::uint32_t& state)
{
    const ValueEntry e = table[state];
    const unsigned extra = (e >> 8) & 0xff;
    const auto bits = static_cast<std::uint32_t>(in.read(e & 0xff));
    state = static_cast<std::uint32_t>((e >> 16) & 0xffff) + (bits >> extra);
    return static_cast<std::uint32_t>(e >> 32) + (bits & ((1u << extra) - 1));
}

} // namespace vesko::codec::fse
