// UTF-8 encoding of one code point. Surrogates are encoded like any other value.
#ifndef LECTIO_CORE_UNICODECONVERSION_H
#define LECTIO_CORE_UNICODECONVERSION_H

// Writes c as UTF-8 into buffer; gives the byte count, or 0 when c is above
// 0x10FFFF or the buffer is too small.
int encodeUtf8(unsigned c, char* buffer, int bufferSize);

#endif  // LECTIO_CORE_UNICODECONVERSION_H
