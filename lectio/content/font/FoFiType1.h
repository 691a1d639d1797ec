// The clear-text header of a Type 1 font program (text form, or segmented binary
// form joined at construction): the font's name and its built-in encoding.
// Owner: the caller deletes the parser; the bytes stay the caller's unless a
// segmented program was joined into a buffer of the parser's own.
// Thread: one at a time (the header is scanned lazily on first use).
#ifndef LECTIO_CONTENT_FONT_FOFITYPE1_H
#define LECTIO_CONTENT_FONT_FOFITYPE1_H

#include <string>
#include <vector>

#include "content/font/FoFiBase.h"

class FoFiType1 : public FoFiBase {
 public:
  FoFiType1(const unsigned char* data, int length);
  ~FoFiType1() override;

  // The "/FontName" value, or null.
  const char* getFontName();
  // 256 glyph names (null for an empty code), or null when the header has none.
  const char* const* getBuiltinEncoding();

 private:
  void joinSegments();
  void scanHeader();
  // Reads the entry lines after "/Encoding 256 array"; answers where the scan resumes.
  int readEncodingArray(int lineStart);
  void readEntryLine(const std::string& line);
  int nextLine(int pos) const;
  std::string lineAt(int pos) const;  // at most 255 bytes, up to the line's end
  bool startsWith(int pos, const char* text) const;

  bool scanned_ = false;
  bool hasName_ = false;
  std::string name_;
  std::vector<std::string> encodingNames_;  // 256 when the program has its own encoding
  std::vector<const char*> encodingView_;   // pointers into encodingNames_, null when empty
  const char* const* encoding_ = nullptr;
};

#endif  // LECTIO_CONTENT_FONT_FOFITYPE1_H
