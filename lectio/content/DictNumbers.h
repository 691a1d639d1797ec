// Number arrays of dictionary entries (BBox, Matrix, WhitePoint, Coords ...).
#ifndef LECTIO_CONTENT_DICTNUMBERS_H
#define LECTIO_CONTENT_DICTNUMBERS_H

class PdfDict;

// When the key is an array of exactly count elements, each element that is a
// number is stored in its place (others leave their place as it was) and the
// answer is true; otherwise values stay untouched and the answer is false.
bool readNumberArray(PdfDict* dict, const char* key, int count, double* values);

#endif  // LECTIO_CONTENT_DICTNUMBERS_H
