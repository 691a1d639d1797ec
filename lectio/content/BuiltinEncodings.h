// The glyph-name encodings that PDF names, the built-in encodings of the
// Symbol and ZapfDingbats fonts, and the predefined Expert encoding of compact
// (CFF) fonts: 256 glyph names each, null for an unused code.
// Static data; any thread may read them.
#ifndef LECTIO_CONTENT_BUILTINENCODINGS_H
#define LECTIO_CONTENT_BUILTINENCODINGS_H

// StandardEncoding (149 codes).
extern const char* const standardEncodingNames[256];
// MacRomanEncoding with "space" at 202 and "apple" at 240 (223 codes).
extern const char* const macRomanEncodingNames[256];
// WinAnsiEncoding: codes 0 to 31 have no name; 127, 129, 141, 143, 144 and 157
// name the bullet, 160 the space and 173 the hyphen.
extern const char* const winAnsiEncodingNames[256];
// The Symbol font's built-in encoding.
extern const char* const symbolEncodingNames[256];
// The ZapfDingbats font's built-in encoding.
extern const char* const zapfDingbatsEncodingNames[256];
// MacExpertEncoding: small capitals, old-style figures, fractions (165 codes).
extern const char* const macExpertEncodingNames[256];
// The Expert encoding predefined for compact fonts, whose encoding offset 1
// selects it; the same glyphs as MacExpert at other codes (165 codes).
extern const char* const cffExpertEncodingNames[256];

#endif  // LECTIO_CONTENT_BUILTINENCODINGS_H
