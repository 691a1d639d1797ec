// Reading past image data nobody draws. The bytes of an inline image lie in
// the content stream, which must be left just after them.
//
// Thread: the stream's. Failure: a stream that ends early ends the skip.
#ifndef LECTIO_CONTENT_IMAGEDATASKIP_H
#define LECTIO_CONTENT_IMAGEDATASKIP_H

class Stream;

// Resets str, reads and drops bytesPerRow * height bytes (sizes come from the
// file: the product is formed in 64 bits and read in bounded pieces), closes it.
void skipImageData(Stream* str, long long bytesPerRow, int height);

#endif  // LECTIO_CONTENT_IMAGEDATASKIP_H
