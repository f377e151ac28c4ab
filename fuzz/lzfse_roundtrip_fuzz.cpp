// Whatever bytes go into the encoder must come out of the decoder unchanged.

#include "codec/lzfse.h"

#include <cstdlib>
#include <vector>

using namespace vesko::codec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> input(data, size);
    std::vector<std::uint8_t> stream = lzfseEncode(input);
    if (stream.size() > size + 12)
        std::abort(); // never larger than storing the bytes
    Decoded decoded = lzfseDecode(stream);
    if (!decoded.ok() || decoded.bytes.size() != size
        || !std::equal(decoded.bytes.begin(), decoded.bytes.end(), data))
        std::abort();
    return 0;
}
