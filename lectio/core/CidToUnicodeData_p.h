// Not part of the interface: the CID-to-Unicode tables generated at build time
// from Adobe's CID-to-UCS2 CMaps (scripts/lectio/gen-cid-to-unicode.py).
#ifndef LECTIO_CORE_CIDTOUNICODEDATA_P_H
#define LECTIO_CORE_CIDTOUNICODEDATA_P_H

extern const unsigned cidToUnicodeAdobeGB1[30284];
extern const unsigned cidToUnicodeAdobeKorea1[18352];
extern const unsigned cidToUnicodeAdobeJapan1[23060];

#endif  // LECTIO_CORE_CIDTOUNICODEDATA_P_H
