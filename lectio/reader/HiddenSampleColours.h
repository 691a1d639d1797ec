// The colours of the pixels a colour key hides, taken from the shown pixels around them: a
// picture smoothed between its samples (/Interpolate) then blends shown colours only, and
// the key's hidden colour does not tint the edges of what it leaves.
//
// Owner: none (a function over the caller's pixels). Thread: any. Failure: none; a hidden
// pixel with no shown pixel around it keeps its colour.
#ifndef LECTIO_READER_HIDDENSAMPLECOLOURS_H
#define LECTIO_READER_HIDDENSAMPLECOLOURS_H

#include <cstdint>

namespace Lectio {

// bgra: width x height straight blue-green-red-alpha pixels, rows top first. Each pixel of
// alpha 0 takes the mean colour of the pixels of other alpha among its eight neighbours.
void SpreadShownColours(uint8_t* bgra, int width, int height);

}  // namespace Lectio

#endif  // LECTIO_READER_HIDDENSAMPLECOLOURS_H
