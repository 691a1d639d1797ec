// The filter chain: the decoders a stream dictionary names in "Filter" ("F")
// with their "DecodeParms" ("DP"), stacked over a stream.
//
// Ownership: each decoder takes the stream below it, so the returned top owns
// the whole chain, the given stream included. Thread: the stream's thread.
// Failure: an unknown or malformed filter, or a chain of more than 32 filters, is
// reported ("Syntax Error") and gives an empty stream (EOFStream) in its place;
// nothing throws. The crypt filter passes bytes on unchanged (the parser decrypts).
#ifndef LECTIO_CORE_FILTERCHAIN_H
#define LECTIO_CORE_FILTERCHAIN_H

class PdfObject;
class Stream;

// The top of the decoder chain over stream for the dictionary object (a stream
// dictionary, or an inline image's). recursion is handed to every lookup.
Stream* addFilters(Stream* stream, PdfObject* dict, int recursion);

// One decoder named name over wrapped, with params (any object). errorPos is where
// reports point.
Stream* makeDecoder(const char* name, Stream* wrapped, PdfObject* params, int recursion,
                    int errorPos);

#endif  // LECTIO_CORE_FILTERCHAIN_H
