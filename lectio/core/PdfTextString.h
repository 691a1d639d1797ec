// A PDF text string (PDFDocEncoding, or Unicode with a byte-order mark) decoded to
// Unicode code points.
//
// Ownership: a plain heap object of its creator; toUtf8 gives a new GString to
// the caller. Failure: malformed UTF-8/UTF-16 decodes byte by byte or unit by
// unit; out-of-range positions and refused growth leave the string unchanged.
#ifndef LECTIO_CORE_PDFTEXTSTRING_H
#define LECTIO_CORE_PDFTEXTSTRING_H

class GString;

class PdfTextString {
 public:
  PdfTextString();
  // Decodes a PDF text string (FE FF, FF FE and EF BB BF marks are honoured).
  explicit PdfTextString(const GString* s);
  explicit PdfTextString(const PdfTextString* other);
  ~PdfTextString();
  PdfTextString(const PdfTextString&) = delete;
  PdfTextString& operator=(const PdfTextString&) = delete;

  // position must lie in 0..length; others change nothing.
  PdfTextString* insert(int position, unsigned codePoint);
  PdfTextString* insert(int position, const unsigned* codePoints, int count);
  PdfTextString* insert(int position, const GString* s);

  // Code points above 0x10FFFF are left out.
  GString* toUtf8() const;

  int length() const { return length_; }
  const unsigned* codePoints() const { return codePoints_; }

 private:
  bool reserve(int extra);

  unsigned* codePoints_ = nullptr;
  int length_ = 0;
  int capacity_ = 0;
};

#endif  // LECTIO_CORE_PDFTEXTSTRING_H
