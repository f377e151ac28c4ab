// LZFSE streams: the compressed form of every file in the pack store.
//
// The decoder accepts every block kind of the format ('bvx-', 'bvxn', 'bvx1', 'bvx2', ended by
// 'bvx$') and is strict: any stream that is truncated, inconsistent with its own headers, or
// carries bytes after its end marker is rejected with an error value: every decode answers with
// a result that carries its LzfseError (none on success). It never reads or writes
// outside the spans it is given and every loop is bounded by the input or the output.
//
// The encoder writes the streams a standard LZFSE encoder writes: stored below 8 bytes, LZVN
// below 4096 bytes, LZFSE v2 blocks from there on, and a stored block whenever that is smaller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vesko::codec {

enum class LzfseError {
    none,
    emptyInput, // no bytes at all
    truncated, // the input ends inside a block or before the end marker
    badMagic, // a block starts with an unknown magic number
    badHeader, // a header field is out of range or its frequency tables are malformed
    badPayload, // an entropy or instruction stream is inconsistent with its header
    badDistance, // a match reaches before the start of the output, or has no distance
    sizeMismatch, // a block produced another number of bytes than its header declares
    trailingData, // bytes follow the end marker
    outputTooLarge, // the declared output exceeds the caller's limit or the given buffer
};

// A short English description of the error, for messages.
std::string_view describe(LzfseError error);

struct DecodeStatus {
    LzfseError error = LzfseError::none;
    std::size_t size = 0; // bytes of output (declared or written), valid when ok()
    bool ok() const { return error == LzfseError::none; }
};

// Walks the block headers (without decoding any payload) and returns the total number of bytes
// the stream declares it decodes to. Checks the structure: magics, header ranges, that every
// block lies inside the input, the end marker and that nothing follows it. A stream that passes
// may still fail in lzfseDecodeInto.
DecodeStatus lzfseDecodedSize(std::span<const std::uint8_t> stream);

// Decodes the whole stream into `out`. Fails with outputTooLarge if the output does not fit.
// On success `size` is the number of bytes written; on failure the content of `out` is
// unspecified (but nothing outside it was touched).
DecodeStatus lzfseDecodeInto(std::span<const std::uint8_t> stream, std::span<std::uint8_t> out);

// What a decode into a new buffer gives: the bytes, or why there are none.
struct Decoded {
    LzfseError error = LzfseError::none;
    std::vector<std::uint8_t> bytes; // the whole output when ok(), empty otherwise
    bool ok() const { return error == LzfseError::none; }
};

// Decodes the whole stream into a new buffer of exactly the decoded size. Streams that declare
// more than `maxOutputBytes` are refused before anything is allocated.
inline constexpr std::size_t kDefaultMaxOutputBytes = std::size_t { 1 } << 30;
Decoded lzfseDecode(
    std::span<const std::uint8_t> stream, std::size_t maxOutputBytes = kDefaultMaxOutputBytes);

// Encodes `data` as one complete stream (blocks and end marker).
std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> data);

} // namespace vesko::codec
