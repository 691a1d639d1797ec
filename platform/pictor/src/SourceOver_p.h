// Premultiplied source over destination along a row of `count` words (0xAARRGGBB): a
// transparent source pixel leaves the destination, an opaque one replaces it, any other adds
// d x (255 - a) / 255 (rounded) to each byte. OverRow does four pixels at a time where the
// processor has SSE2, with the same result as OverRowPlain's one at a time.
//
// Thread: any. Failure: none.
#pragma once

#include <cstdint>

namespace NSPictor {

void OverRowPlain(const uint32_t* src, uint32_t* dst, int count);
void OverRow(const uint32_t* src, uint32_t* dst, int count);

}  // namespace NSPictor
