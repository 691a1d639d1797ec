// A Compact Font Format (CFF) program: its name, its built-in encoding and, for
// CID-keyed programs, the CID-to-glyph map. Charstrings are counted, not read.
// Owner: the caller deletes the parser; the bytes stay the caller's.
// Thread: one at a time. Failure: data that does not parse gives no parser.
#ifndef LECTIO_CONTENT_FONT_FOFITYPE1C_H
#define LECTIO_CONTENT_FONT_FOFITYPE1C_H

#include <string>
#include <vector>

#include "content/font/FoFiBase.h"

class FoFiType1C : public FoFiBase {
 public:
  // Null when the data does not parse. The bytes must outlive the parser.
  static FoFiType1C* make(const unsigned char* data, int length);
  ~FoFiType1C() override;

  // The first name of the Name INDEX.
  const char* getFontName() const { return name_.c_str(); }
  // 256 glyph names (null for an empty code), or null for CID-keyed and synthetic
  // programs.
  const char* const* getBuiltinEncoding() const { return encoding_; }
  // CID-keyed programs: a memAlloc'd array indexed by CID giving the glyph, and
  // its length; others: null and 0.
  int* getCIDToGIDMap(int* count) const;

  bool isCIDKeyed() const { return firstOp_ == rosOp; }
  int getGlyphCount() const { return glyphCount_; }

 private:
  static const int rosOp = 0x0c1e;
  static const int syntheticBaseOp = 0x0c14;

  struct Index {
    int pos = 0;
    int count = 0;
    int offsetSize = 0;
    int dataStart = 0;
    int dataEnd = 0;
  };
  struct Entry {
    int pos = 0;
    int length = 0;
  };
  struct Operand {
    bool isOperator = false;
    int op = 0;
    double number = 0;
  };

  FoFiType1C(const unsigned char* data, int length);
  bool parse();
  void readIndex(int pos, Index* index);
  void readIndexEntry(const Index& index, int i, Entry* entry);
  // Reads one operand or operator at *pos; false at the end of the range or on
  // a failed read.
  bool readDictItem(int* pos, int end, Operand* item);
  // Walks a DICT, calling onOperator with the operator and its operands.
  template <typename OnOperator>
  void walkDict(int pos, int length, OnOperator onOperator);
  void readTopDict();
  void walkPrivateDict(int offset, int size);
  void readFDArray();
  void readFDSelect();
  void readCharset();
  void buildEncoding();
  std::string stringForSID(int sid);
  void setEncodingName(int code, const std::string& name);

  bool ok_ = true;
  std::string name_;
  Index nameIndex_, topDictIndex_, stringIndex_, globalSubrIndex_, charStringsIndex_;

  int firstOp_ = -1;
  int charsetOffset_ = 0;
  int encodingOffset_ = 0;
  int charStringsOffset_ = 0;
  int privateSize_ = 0;
  int privateOffset_ = 0;
  int fdArrayOffset_ = 0;
  int fdSelectOffset_ = 0;
  int rosRegistry_ = 0, rosOrdering_ = 0, rosSupplement_ = 0;

  int glyphCount_ = 0;
  int fdCount_ = 1;
  std::vector<unsigned char> fdSelect_;
  std::vector<unsigned short> charset_;

  std::vector<std::string> encodingNames_;
  std::vector<const char*> encodingView_;
  const char* const* encoding_ = nullptr;
};

#endif  // LECTIO_CONTENT_FONT_FOFITYPE1C_H
