// Not part of the interface: the one place where stream bodies meet the base library's
// zlib compressor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Scribo {

class CStream;

// Compresses the whole of `source` (rewound first) into a zlib stream, handing each filled
// output chunk to `emit`. Reads 4096 bytes at a time, so the body is never held whole.
// Answers false when the compressor failed; the output is then cut short.
bool DeflateStream(CStream* source, const std::function<void(const uint8_t*, size_t)>& emit);

}  // namespace Scribo
