/*
 * Expands one block of instructions into literals copied from the payload and matches copied from
 * earlier output. A table built at compile time maps each opcode byte to its form, and the switch
 * in the decode loop reduces that form to a literal count, a match length, a distance and an
 * instruction size. Copying forms then share one tail that checks input, output room and distance
 * before it writes. The last distance carries over between instructions, so forms without a
 * distance of their own depend on an earlier one.
 */
#include "codec/lzvn_decode.h"

#include "codec/lz_copy_decode.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace vesko::codec::lzvn {

namespace {

    enum class Kind : std::uint8_t {
        smallDistance, // LLMMMDDD + 1 byte: distance up to 1535
        mediumDistance, // 101LLMMM + 2 bytes: distance up to 16383, match up to 34
        largeDistance, // LLMMM111 + 2 bytes: distance up to 65535
        previousDistance, // LLMMM110: the last distance again, after 1-3 literals
        smallMatch, // 1111MMMM: match of 1-15 at the last distance
        largeMatch, // 11110000 + 1 byte: match of 16-271 at the last distance
        smallLiteral, // 1110LLLL: 1-15 literals
        largeLiteral, // 11100000 + 1 byte: 16-271 literals
        nop,
        endOfBlock,
        undefined,
    };

    // The order of tests matters: whole opcode ranges are claimed before the low three bits are
    // looked at. 0xA7, for instance, ends in 111 but must become mediumDistance, not
    // largeDistance.
    constexpr std::array<Kind, 256> kKinds = [] {
        std::array<Kind, 256> kinds {};
        for (int op = 0; op < 256; ++op) {
            Kind kind;
            if (op == 0xE0)
                kind = Kind::largeLiteral;
            else if (op > 0xE0 && op < 0xF0)
                kind = Kind::smallLiteral;
            else if (op == 0xF0)
                kind = Kind::largeMatch;
            else if (op > 0xF0)
                kind = Kind::smallMatch;
            else if (op >= 0xA0 && op < 0xC0)
                kind = Kind::mediumDistance;
            else if ((op >= 0x70 && op < 0x80) || (op >= 0xD0 && op < 0xE0))
                kind = Kind::undefined;
            else if ((op & 7) == 7)
                kind = Kind::largeDistance;
            else if ((op & 7) < 6)
                kind = Kind::smallDistance;
            else if (op == 0x06)
                kind = Kind::endOfBlock;
            else if (op == 0x0E || op == 0x16)
                kind = Kind::nop;
            else if (op < 0x40)
                kind = Kind::undefined; // 0x1E-0x3E: a previous-distance form without literals
            else
                kind = Kind::previousDistance;
            kinds[op] = kind;
        }
        return kinds;
    }();

    constexpr std::size_t kEndOfBlockSize = 8;

    inline std::size_t load16(const std::uint8_t* p)
    {
        return p[0] | static_cast<std::size_t>(p[1]) << 8;
    }

} // namespace

LzfseError decodeBlock(const std::uint8_t* in, const std::uint8_t* inEnd, const std::uint8_t* outBegin,
    std::uint8_t* out, std::uint8_t* outEnd)
{
    // Zero means no distance has been set in this block yet; every stored distance was checked
    // against the output when it was set, and the output only grows.
    std::size_t previousDistance = 0;
    for (;;) {
        const std::size_t left = static_cast<std::size_t>(inEnd - in);
        if (left == 0)
            return LzfseError::badPayload; // no end-of-block instruction
        const unsigned op = in[0];
        std::size_t literals = 0;
        std::size_t match = 0;
        std::size_t distance = previousDistance;
        std::size_t size; // opcode and operand bytes
        switch (kKinds[op]) {
        case Kind::smallDistance:
            if (left < 2)
                return LzfseError::badPayload;
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            // DDD supplies the high bits and only reaches 5, as 6 and 7 select other forms. Bytes
            // 0x4D 0x10 give 1 literal, a match of 4 and distance 5 * 256 + 16 = 1296.
            distance = (op & 7) << 8 | in[1];
            previousDistance = distance;
            size = 2;
            break;
        case Kind::mediumDistance: {
            if (left < 3)
                return LzfseError::badPayload;
            const std::size_t word = load16(in + 1);
            literals = (op >> 3) & 3;
            // The match length is split: three high bits in the opcode, two low bits under the
            // distance. Bytes 0xAB 0x02 0x40 give word 0x4002, so 1 literal, a match of (12 | 2) +
            // 3 = 17 and distance 4096.
            match = ((op & 7) << 2 | (word & 3)) + 3;
            distance = word >> 2;
            previousDistance = distance;
            size = 3;
            break;
        }
        case Kind::largeDistance:
            if (left < 3)
                return LzfseError::badPayload;
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            distance = load16(in + 1);
            previousDistance = distance;
            size = 3;
            break;
        case Kind::previousDistance:
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            size = 1;
            break;
        case Kind::smallMatch:
            match = op & 15;
            size = 1;
            break;
        case Kind::largeMatch:
            if (left < 2)
                return LzfseError::badPayload;
            match = in[1] + 16u;
            size = 2;
            break;
        case Kind::smallLiteral:
            literals = op & 15;
            size = 1;
            break;
        case Kind::largeLiteral:
            if (left < 2)
                return LzfseError::badPayload;
            literals = in[1] + 16u;
            size = 2;
            break;
        case Kind::nop:
            // Skips the copying tail; the loop then tests again for input that has run out.
            ++in;
            continue;
        case Kind::endOfBlock:
            // Its seven operand bytes carry nothing; it must close the payload exactly.
            if (left != kEndOfBlockSize)
                return LzfseError::badPayload;
            return out == outEnd ? LzfseError::none : LzfseError::sizeMismatch;
        case Kind::undefined:
        default:
            return LzfseError::badPayload;
        }

        // Cannot wrap, because each case has already made sure that left covers size.
        if (left - size < literals)
            return LzfseError::badPayload;
        const std::uint8_t* literalSource = in + size;
        in = literalSource + literals;
        const std::size_t room = static_cast<std::size_t>(outEnd - out);
        if (literals + match > room)
            return LzfseError::sizeMismatch;
        // The literals count as history because they are written before the match: at the very
        // start of the output, 3 literals allow a distance of up to 3. Forms that set a distance
        // have a match of at least 3, so none escapes this test.
        if (match != 0 && (distance == 0 || distance > static_cast<std::size_t>(out - outBegin) + literals))
            return LzfseError::badDistance;

        if (room >= literals + match + lz::kCopySlack) {
            // The wide copy needs 16 input bytes beyond the literals. Literals directly before the
            // closing 8-byte instruction therefore take the exact copy.
            if (static_cast<std::size_t>(inEnd - literalSource) >= literals + 16)
                lz::copyLiteralsWide(out, literalSource, literals);
            else
                lz::copyLiteralsExact(out, literalSource, literals);
            // Must advance before the match copy, since the distance counts back from the end of
            // the literals.
            out += literals;
            if (match != 0)
                lz::copyMatchWide(out, distance, match);
            out += match;
        } else {
            lz::copyLiteralsExact(out, literalSource, literals);
            out += literals;
            // Also reached with match 0, when distance may be 0 too, so this call relies on a zero
            // length copying nothing.
            lz::copyMatchExact(out, distance, match);
            out += match;
        }
    }
}

} // namespace vesko::codec::lzvn
