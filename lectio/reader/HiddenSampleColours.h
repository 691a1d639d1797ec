// Colours for the pixels of a picture that its colour key hides, so that a renderer blending
// colours between samples (an interpolated image) brings none of a hidden sample's own
// colour into the visible samples around it.
//
// Owner: none (a function over the caller's pixels). Thread: any. Failure: none.
#ifndef LECTIO_READER_HIDDENSAMPLECOLOURS_H
#define LECTIO_READER_HIDDENSAMPLECOLOURS_H

#include <cstdint>

namespace Lectio {

// `pixels`: width x height straight blue-green-red-alpha pixels, rows one after another.
// Each pixel of alpha 0 beside a pixel of alpha above 0 (of its eight neighbours) takes the
// mean colour of those neighbours; its alpha stays 0, the others stay as they are.
void GiveHiddenPixelsTheirNeighboursColours(uint8_t* pixels, int width, int height);

}  // namespace Lectio

#endif  // LECTIO_READER_HIDDENSAMPLECOLOURS_H
