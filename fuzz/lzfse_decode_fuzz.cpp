// Any bytes given to the decoder must give a result or an error, never a fault. Whatever it
// accepts must survive a round trip through the encoder.

#include "codec/lzfse.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vesko::codec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> stream(data, size);

    DecodeStatus declared = lzfseDecodedSize(stream);

    // A small fixed buffer exercises the output bound on every stream.
    std::uint8_t small[256];
    DecodeStatus intoSmall = lzfseDecodeInto(stream, small);
    if (intoSmall.ok() && intoSmall.size > sizeof small)
        std::abort();

    Decoded decoded = lzfseDecode(stream, std::size_t { 64 } << 20);
    if (decoded.ok()) {
        if (!declared.ok() || declared.size != decoded.bytes.size())
            std::abort();
        if (intoSmall.ok() != (decoded.bytes.size() <= sizeof small))
            std::abort();
        Decoded again = lzfseDecode(lzfseEncode(decoded.bytes));
        if (!again.ok() || again.bytes != decoded.bytes)
            std::abort();
    } else if (!decoded.bytes.empty()) {
        std::abort();
    }
    return 0;
}
