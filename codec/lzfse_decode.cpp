#include "codec/fse_decode.h"

#include "codec/little_endian.h"
#include "codec/lz_copy_decode.h"
#include "codec/lzfse.h"
#include "codec/lzfse_constants.h"
#include "codec/lzvn_decode.h"

#include <array>
#include <cstring>
#include <limits>
#include <new>

namespace vesko::codec {

namespace {

    using namespace lzfse;
    using le::load16;
    using le::load32;

    // Where each table starts among the header's frequency values.
    constexpr int kLFreqOffset = 0;
    constexpr int kMFreqOffset = kLFreqOffset + kLSymbols;
    constexpr int kDFreqOffset = kMFreqOffset + kMSymbols;
    constexpr int kLiteralFreqOffset = kDFreqOffset + kDSymbols;

    // The logical header of a 'bvx1' or 'bvx2' block, whichever way it was stored.
    struct LzfseHeader {
        std::uint32_t literals = 0;
        std::uint32_t matches = 0;
        std::uint32_t literalPayloadBytes = 0;
        std::uint32_t lmdPayloadBytes = 0;
        int literalBits = 0;
        int lmdBits = 0;
        std::array<std::uint32_t, 4> literalState {};
        std::uint32_t lState = 0;
        std::uint32_t mState = 0;
        std::uint32_t dState = 0;
        std::array<std::uint16_t, kFrequencyCount> freq {};
    };

    struct Block {
        std::uint32_t magic = 0;
        std::size_t headerBytes = 0;
        std::size_t totalBytes = 0; // header and payloads
        std::uint32_t rawBytes = 0; // the output it declares
        LzfseHeader lzfse; // 'bvx1' and 'bvx2' only
    };

    // The frequency codes of 2, 3 and 5 bits, by their low 5 bits: length << 5 | value, or 0 where
    // the low bits start a longer code (0111 for 8 bits, 1111 for 14 bits).
    constexpr std::array<std::uint8_t, 32> kShortCodes = [] {
        std::array<std::uint8_t, 32> codes {};
        for (unsigned low = 0; low < 32; ++low) {
            if ((low & 1) == 0)
                codes[low] = static_cast<std::uint8_t>(2 << 5 | ((low >> 1) & 1));
            else if ((low & 2) == 0)
                codes[low] = static_cast<std::uint8_t>(3 << 5 | (2 + ((low >> 2) & 1)));
            else if ((low & 4) == 0)
                codes[low] = static_cast<std::uint8_t>(5 << 5 | (4 + ((low >> 3) & 3)));
        }
        return codes;
    }();

    // Reads the 360 prefix-coded frequencies of a 'bvx2' header. They must fill the table bytes
    // exactly, up to the padding bits of the last byte.
    bool readCompressedFrequencies(const std::uint8_t* table, std::size_t tableBytes, LzfseHeader& h)
    {
        if (tableBytes == 0) {
            h.freq.fill(0); // the short form: no tables at all
            return true;
        }
        std::uint64_t bits = 0; // unread bits, next one lowest
        int available = 0;
        std::size_t next = 0;
        for (std::uint16_t& value : h.freq) {
            while (available <= 56) {
                // Past the table, zeros: a code that needs them shows up in the size check below.
                const std::uint64_t byte = next < tableBytes ? table[next] : 0;
                bits |= byte << available;
                ++next;
                available += 8;
            }
            int length;
            const std::uint8_t shortCode = kShortCodes[bits & 31];
            if (shortCode != 0) {
                length = shortCode >> 5;
                value = shortCode & 31;
            } else if ((bits & 8) == 0) {
                length = 8;
                value = static_cast<std::uint16_t>(8 + ((bits >> 4) & 15));
            } else {
                length = 14;
                value = static_cast<std::uint16_t>(24 + ((bits >> 4) & 1023));
            }
            bits >>= length;
            available -= length;
        }
        const std::size_t usedBits = 8 * next - static_cast<std::size_t>(available);
        return (usedBits + 7) / 8 == tableBytes;
    }

    std::uint32_t tableSum(const LzfseHeader& h, int offset, int count)
    {
        std::uint32_t sum = 0;
        for (int i = 0; i < count; ++i)
            sum += h.freq[offset + i];
        return sum;
    }

    // A table must give every state to some symbol; a table of an alphabet the block does not use
    // may instead be left empty.
    bool validTable(const LzfseHeader& h, int offset, int count, std::uint32_t states, bool used)
    {
        const std::uint32_t sum = tableSum(h, offset, count);
        return sum == states || (sum == 0 && !used);
    }

    // The largest output an LZFSE block with this header can produce while passing every check of
    // decodeLiterals and decodeTriples. Literals need no bits when their table has a single
    // symbol, and neither do matches of up to 15 bytes; a longer match needs at least 3 extra bits
    // and yields at most 2359 bytes for its 11, which is below 215 bytes per extra bit. All bits of
    // the L/M/D payload but its 64 padding bits belong to triples.
    std::uint64_t maxLzfseOutput(const LzfseHeader& h)
    {
        const std::uint64_t tripleBits = 8 * std::uint64_t { h.lmdPayloadBytes } + h.lmdBits - 64;
        const std::uint64_t byCount = std::uint64_t { h.matches } * kMaxM;
        const std::uint64_t byBits = std::uint64_t { h.matches } * 15 + tripleBits * 215;
        return h.literals + (byCount < byBits ? byCount : byBits);
    }

    LzfseError checkLzfseHeader(const LzfseHeader& h, std::uint32_t rawBytes)
    {
        if (h.literals > kMaxLiterals || h.matches > kMaxMatches)
            return LzfseError::badHeader;
        for (std::uint32_t state : h.literalState) {
            if (state >= kLiteralStates)
                return LzfseError::badHeader;
        }
        if (h.lState >= kLStates || h.mState >= kMStates || h.dState >= kDStates)
            return LzfseError::badHeader;
        // The literal stream may be empty; the L/M/D stream always keeps its 64 padding bits.
        if (8 * std::int64_t { h.literalPayloadBytes } + h.literalBits < 0
            || 8 * std::int64_t { h.lmdPayloadBytes } + h.lmdBits < 64)
            return LzfseError::badHeader;
        const bool hasLiterals = h.literals != 0;
        const bool hasMatches = h.matches != 0;
        if (!validTable(h, kLFreqOffset, kLSymbols, kLStates, hasMatches)
            || !validTable(h, kMFreqOffset, kMSymbols, kMStates, hasMatches)
            || !validTable(h, kDFreqOffset, kDSymbols, kDStates, hasMatches)
            || !validTable(h, kLiteralFreqOffset, kLiteralSymbols, kLiteralStates, hasLiterals))
            return LzfseError::badHeader;
        if (rawBytes > maxLzfseOutput(h))
            return LzfseError::badHeader;
        return LzfseError::none;
    }

    LzfseError parseV1Header(const std::uint8_t* p, Block& b)
    {
        LzfseHeader& h = b.lzfse;
        const std::uint32_t payloadBytes = load32(p + 8);
        h.literals = load32(p + 12);
        h.matches = load32(p + 16);
        h.literalPayloadBytes = load32(p + 20);
        h.lmdPayloadBytes = load32(p + 24);
        const auto literalBits = static_cast<std::int32_t>(load32(p + 28));
        for (int i = 0; i < 4; ++i)
            h.literalState[i] = load16(p + 32 + 2 * i);
        const auto lmdBits = static_cast<std::int32_t>(load32(p + 40));
        h.lState = load16(p + 44);
        h.mState = load16(p + 46);
        h.dState = load16(p + 48);
        for (int i = 0; i < kFrequencyCount; ++i)
            h.freq[i] = load16(p + 50 + 2 * i);
        if (literalBits < -8 || literalBits > 0 || lmdBits < -8 || lmdBits > 0)
            return LzfseError::badHeader;
        h.literalBits = literalBits;
        h.lmdBits = lmdBits;
        if (payloadBytes != std::uint64_t { h.literalPayloadBytes } + h.lmdPayloadBytes)
            return LzfseError::badHeader;
        b.headerBytes = kV1HeaderSize;
        return LzfseError::none;
    }

    LzfseError parseV2Header(const std::uint8_t* p, std::size_t available, Block& b)
    {
        LzfseHeader& h = b.lzfse;
        const std::uint64_t p0 = le::load64(p + 8);
        const std::uint64_t p1 = le::load64(p + 16);
        const std::uint64_t p2 = le::load64(p + 24);
        h.literals = static_cast<std::uint32_t>(p0 & 0xfffff);
        h.literalPayloadBytes = static_cast<std::uint32_t>((p0 >> 20) & 0xfffff);
        h.matches = static_cast<std::uint32_t>((p0 >> 40) & 0xfffff);
        h.literalBits = static_cast<int>((p0 >> 60) & 7) - 7;
        for (int i = 0; i < 4; ++i)
            h.literalState[i] = static_cast<std::uint32_t>((p1 >> (10 * i)) & 0x3ff);
        h.lmdPayloadBytes = static_cast<std::uint32_t>((p1 >> 40) & 0xfffff);
        h.lmdBits = static_cast<int>((p1 >> 60) & 7) - 7;
        const auto headerBytes = static_cast<std::uint32_t>(p2);
        h.lState = static_cast<std::uint32_t>((p2 >> 32) & 0x3ff);
        h.mState = static_cast<std::uint32_t>((p2 >> 42) & 0x3ff);
        h.dState = static_cast<std::uint32_t>((p2 >> 52) & 0x3ff);
        if (headerBytes < kV2FixedHeaderSize)
            return LzfseError::badHeader;
        if (headerBytes > available)
            return LzfseError::truncated;
        if (!readCompressedFrequencies(p + kV2FixedHeaderSize, headerBytes - kV2FixedHeaderSize, h))
            return LzfseError::badHeader;
        b.headerBytes = headerBytes;
        return LzfseError::none;
    }

    // Reads and checks the header of the block at `pos` and that the whole block lies in `in`.
    LzfseError parseBlock(std::span<const std::uint8_t> in, std::size_t pos, Block& b)
    {
        const std::uint8_t* p = in.data() + pos;
        const std::size_t available = in.size() - pos;
        if (available < 4)
            return LzfseError::truncated;
        b.magic = load32(p);
        std::uint64_t payloadBytes = 0;
        switch (b.magic) {
        case kEndOfStreamMagic:
            b.headerBytes = 4;
            b.rawBytes = 0;
            break;
        case kUncompressedMagic:
            if (available < kUncompressedHeaderSize)
                return LzfseError::truncated;
            b.headerBytes = kUncompressedHeaderSize;
            b.rawBytes = load32(p + 4);
            payloadBytes = b.rawBytes;
            break;
        case kLzvnMagic: {
            if (available < kLzvnHeaderSize)
                return LzfseError::truncated;
            b.headerBytes = kLzvnHeaderSize;
            b.rawBytes = load32(p + 4);
            payloadBytes = load32(p + 8);
            // Nothing but its end-of-block instruction fits in fewer than 8 bytes, and no instruction
            // yields more than 271 bytes per 2 payload bytes (a long match at the last distance).
            if (b.rawBytes == 0 || payloadBytes < 8 || b.rawBytes > (payloadBytes - 8) * 271 / 2)
                return LzfseError::badHeader;
            break;
        }
        case kV1Magic:
        case kV2Magic: {
            const std::size_t fixedBytes = b.magic == kV1Magic ? kV1HeaderSize : kV2FixedHeaderSize;
            if (available < fixedBytes)
                return LzfseError::truncated;
            b.rawBytes = load32(p + 4);
            const LzfseError e = b.magic == kV1Magic ? parseV1Header(p, b) : parseV2Header(p, available, b);
            if (e != LzfseError::none)
                return e;
            payloadBytes = std::uint64_t { b.lzfse.literalPayloadBytes } + b.lzfse.lmdPayloadBytes;
            if (payloadBytes > available - b.headerBytes)
                return LzfseError::truncated;
            if (const LzfseError check = checkLzfseHeader(b.lzfse, b.rawBytes); check != LzfseError::none)
                return check;
            break;
        }
        default:
            return LzfseError::badMagic;
        }
        if (payloadBytes > available - b.headerBytes)
            return LzfseError::truncated;
        b.totalBytes = b.headerBytes + static_cast<std::size_t>(payloadBytes);
        return LzfseError::none;
    }

    // Working memory of an LZFSE block, reused from block to block. Nothing in it needs clearing:
    // every table is rebuilt completely for the block that uses it.
    struct LzfseScratch {
        // The wide copies read up to 16 bytes past the last literal, and literals are decoded in
        // groups of four.
        std::array<std::uint8_t, kMaxLiterals + 64> literals;
        std::array<fse::LiteralEntry, kLiteralStates> literalTable;
        std::array<fse::ValueEntry, kLStates> lTable;
        std::array<fse::ValueEntry, kMStates> mTable;
        std::array<fse::ValueEntry, kDStates> dTable;
    };

    LzfseError decodeLiterals(const LzfseHeader& h, const std::uint8_t* payload, LzfseScratch& s)
    {
        fse::BackwardBitReader in;
        if (!in.init(payload, payload + h.literalPayloadBytes, h.literalBits))
            return LzfseError::badPayload;
        std::uint32_t s0 = h.literalState[0];
        std::uint32_t s1 = h.literalState[1];
        std::uint32_t s2 = h.literalState[2];
        std::uint32_t s3 = h.literalState[3];
        if (h.literals != 0) {
            fse::buildLiteralTable(kLiteralStateBits, &h.freq[kLiteralFreqOffset], s.literalTable.data());
            const fse::LiteralEntry* table = s.literalTable.data();
            std::uint8_t* out = s.literals.data();
            std::uint8_t* const end = out + h.literals;
            // A group of four literals takes at most 40 bits.
            for (; out < end; out += 4) {
                if (!in.refill())
                    return LzfseError::badPayload;
                out[0] = fse::decodeLiteral(in, table, s0);
                out[1] = fse::decodeLiteral(in, table, s1);
                out[2] = fse::decodeLiteral(in, table, s2);
                out[3] = fse::decodeLiteral(in, table, s3);
            }
        }
        // The encoder starts every state at 0 and consumes its stream exactly.
        if ((s0 | s1 | s2 | s3) != 0 || in.remaining() != 0)
            return LzfseError::badPayload;
        return LzfseError::none;
    }

    // Decodes the L/M/D triples of a block and executes them, writing [out, blockEnd) exactly.
    LzfseError decodeTriples(const LzfseHeader& h, const std::uint8_t* payload, LzfseScratch& s,
        const std::uint8_t* outBegin, std::uint8_t* out, std::uint8_t* const blockEnd)
    {
        fse::BackwardBitReader in;
        if (!in.init(payload, payload + h.lmdPayloadBytes, h.lmdBits))
            return LzfseError::badPayload;
        std::uint32_t lState = h.lState;
        std::uint32_t mState = h.mState;
        std::uint32_t dState = h.dState;
        if (h.matches != 0) {
            fse::buildValueTable(kLStateBits, &h.freq[kLFreqOffset], kLSymbols, kLExtraBits.data(),
                kLBase.data(), s.lTable.data());
            fse::buildValueTable(kMStateBits, &h.freq[kMFreqOffset], kMSymbols, kMExtraBits.data(),
                kMBase.data(), s.mTable.data());
            fse::buildValueTable(kDStateBits, &h.freq[kDFreqOffset], kDSymbols, kDExtraBits.data(),
                kDBase.data(), s.dTable.data());
        }
        const fse::ValueEntry* lTable = s.lTable.data();
        const fse::ValueEntry* mTable = s.mTable.data();
        const fse::ValueEntry* dTable = s.dTable.data();
        const std::uint8_t* literal = s.literals.data();
        const std::uint8_t* const literalEnd = literal + h.literals;
        std::size_t distance = 0; // none yet: a repeat code before any distance is an error
        for (std::uint32_t left = h.matches; left != 0; --left) {
            // A triple takes at most 54 bits.
            if (!in.refill())
                return LzfseError::badPayload;
            const std::size_t l = fse::decodeValue(in, lTable, lState);
            const std::size_t m = fse::decodeValue(in, mTable, mState);
            const std::size_t d = fse::decodeValue(in, dTable, dState);
            if (d != 0)
                distance = d;
            if (l > static_cast<std::size_t>(literalEnd - literal))
                return LzfseError::badPayload;
            // Checked even for a literal-only triple, whose distance is carried to later repeats.
            if (distance == 0 || distance > static_cast<std::size_t>(out - outBegin) + l)
                return LzfseError::badDistance;
            const auto room = static_cast<std::size_t>(blockEnd - out);
            if (l + m > room)
                return LzfseError::sizeMismatch;
            if (room >= l + m + lz::kCopySlack) {
                lz::copyLiteralsWide(out, literal, l);
                out += l;
                if (m != 0)
                    lz::copyMatchWide(out, distance, m);
                out += m;
            } else {
                lz::copyLiteralsExact(out, literal, l);
                out += l;
                lz::copyMatchExact(out, distance, m);
                out += m;
            }
            literal += l;
        }
        if ((lState | mState | dState) != 0 || in.remaining() != 64)
            return LzfseError::badPayload;
        if (out != blockEnd)
            return LzfseError::sizeMismatch;
        return LzfseError::none;
    }

} // namespace

std::string_view describe(LzfseError error)
{
    switch (error) {
    case LzfseError::none:
        return "no error";
    case LzfseError::emptyInput:
        return "the stream is empty";
    case LzfseError::truncated:
        return "stream ends too early";
    case LzfseError::badMagic:
        return "unknown block magic";
    case LzfseError::badHeader:
        return "invalid block header";
    case LzfseError::badPayload:
        return "corrupt block payload";
    case LzfseError::badDistance:
        return "match distance outside the output";
    case LzfseError::sizeMismatch:
        return "block size differs from its header";
    case LzfseError::trailingData:
        return "data after the end of the stream";
    case LzfseError::outputTooLarge:
        return "output too large";
    }
    return "unknown error";
}

DecodeStatus lzfseDecodedSize(std::span<const std::uint8_t> stream)
{
    if (stream.empty())
        return { LzfseError::emptyInput, 0 };
    Block block;
    std::uint64_t total = 0;
    std::size_t pos = 0;
    for (;;) {
        if (const LzfseError e = parseBlock(stream, pos, block); e != LzfseError::none)
            return { e, 0 };
        pos += block.totalBytes;
        if (block.magic == kEndOfStreamMagic)
            break;
        total += block.rawBytes; // at most 2^32 per block of at least 4 bytes: cannot wrap
    }
    if (pos != stream.size())
        return { LzfseError::trailingData, 0 };
    if (total > std::numeric_limits<std::size_t>::max())
        return { LzfseError::outputTooLarge, 0 };
    return { LzfseError::none, static_cast<std::size_t>(total) };
}

namespace {

    // Decodes the whole stream into the output that `room(written, blockBytes)` provides: it
    // answers whether `blockBytes` more bytes fit after the `written` ones, making room for them
    // if it can, and never moves what `outBegin` points to.
    template <typename Room>
    DecodeStatus decodeStream(std::span<const std::uint8_t> stream, std::uint8_t* const outBegin, Room&& room)
    {
        if (stream.empty())
            return { LzfseError::emptyInput, 0 };
        Block block;
        LzfseScratch scratch;
        std::uint8_t* op = outBegin;
        std::size_t pos = 0;
        for (;;) {
            if (const LzfseError e = parseBlock(stream, pos, block); e != LzfseError::none)
                return { e, 0 };
            const std::uint8_t* payload = stream.data() + pos + block.headerBytes;
            pos += block.totalBytes;
            if (block.magic == kEndOfStreamMagic) {
                if (pos != stream.size())
                    return { LzfseError::trailingData, 0 };
                return { LzfseError::none, static_cast<std::size_t>(op - outBegin) };
            }
            if (!room(static_cast<std::size_t>(op - outBegin), std::size_t { block.rawBytes }))
                return { LzfseError::outputTooLarge, 0 };
            std::uint8_t* const blockEnd = op + block.rawBytes;
            LzfseError e = LzfseError::none;
            switch (block.magic) {
            case kUncompressedMagic:
                lz::copyLiteralsExact(op, payload, block.rawBytes);
                break;
            case kLzvnMagic:
                e = lzvn::decodeBlock(payload, stream.data() + pos, outBegin, op, blockEnd);
                break;
            default: {
                // The bit readers look one byte past the end of each payload; the next block's
                // magic provides that byte, and a stream without it would fail there anyway.
                if (stream.size() - pos < 4)
                    return { LzfseError::truncated, 0 };
                const LzfseHeader& h = block.lzfse;
                e = decodeLiterals(h, payload, scratch);
                if (e == LzfseError::none)
                    e = decodeTriples(h, payload + h.literalPayloadBytes, scratch, outBegin, op, blockEnd);
                break;
            }
            }
            if (e != LzfseError::none)
                return { e, 0 };
            op = blockEnd;
        }
    }

} // namespace

DecodeStatus lzfseDecodeInto(std::span<const std::uint8_t> stream, std::span<std::uint8_t> out)
{
    return decodeStream(stream, out.data(), [size = out.size()](std::size_t written, std::size_t blockBytes) {
        return blockBytes <= size - written;
    });
}

Decoded lzfseDecode(std::span<const std::uint8_t> stream, std::size_t maxOutputBytes)
{
    const DecodeStatus declared = lzfseDecodedSize(stream);
    if (!declared.ok())
        return { declared.error, {} };
    if (declared.size > maxOutputBytes)
        return { LzfseError::outputTooLarge, {} };
    // The whole declared size is reserved, which touches no memory yet, and each block's part is
    // made (and zeroed) only as the block is reached: a stream that fails early costs no more than
    // what it decoded. Within the reservation the buffer never moves.
    Decoded result;
    std::vector<std::uint8_t>& out = result.bytes;
    try {
        out.reserve(declared.size);
    } catch (const std::bad_alloc&) {
        return { LzfseError::outputTooLarge, {} };
    }
    const DecodeStatus decoded
        = decodeStream(stream, out.data(), [&out](std::size_t written, std::size_t blockBytes) {
              if (blockBytes > out.capacity() - written)
                  return false;
              out.resize(written + blockBytes);
              return true;
          });
    if (!decoded.ok())
        return { decoded.error, {} };
    return result;
}

} // namespace vesko::codec
