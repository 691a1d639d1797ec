// Not part of the interface: the text sub-modes of PDF417 text compaction.
#ifndef LECTIO_CONTENT_BARCODE_PDF417TEXTCOMPACTION_P_H
#define LECTIO_CONTENT_BARCODE_PDF417TEXTCOMPACTION_P_H

enum PDF417SubMode { kPDF417Alpha = 0, kPDF417Lower = 1, kPDF417Mixed = 2, kPDF417Punct = 3 };

// The byte's value in the sub-mode, or 30 when the sub-mode has no such byte.
int pdf417SubModeValue(int subMode, unsigned char byte);

// Whether any sub-mode has the byte.
bool pdf417IsText(unsigned char byte);

#endif  // LECTIO_CONTENT_BARCODE_PDF417TEXTCOMPACTION_P_H
