// ObjectDumpXml: every dictionary and stream object of a cross-reference table as XML
// text for inspection. One "Obj" element (num, gen "0", compressed "true" for objects in
// an object stream) per object that fetches with generation 0 as a dictionary or a
// stream, in ascending number; inside it one element per entry named after the key
// whose text is the value in PDF syntax, and for a stream a "Stream" element with the
// data of unfiltered and Flate streams when asked ("BinaryData" for other filters).
//
// A reference to a dictionary object N is written "N 0 R" (so a page's Parent ends the
// walk); a direct dictionary, which only its one parent reaches, has its entries
// written inline. Strings and names are written so that they read back as the same
// value (DumpText.h). Keys that are not XML names (or not UTF-8) are left out, and
// characters XML cannot carry (NUL and other control bytes of stream data) are
// dropped. Nesting deeper than kMaxDumpDepth, and values beyond kMaxDumpValues in one dump, are written "error".
// A referenced object that is not a dictionary is written in full at its first
// reference and as "N G R" at every later one; a stream's text stops after
// kMaxStreamTextBytes bytes. The text stops growing at kMaxDumpCharacters: no element
// is opened past it (those open are closed) and the dump then ends with an empty
// "Truncated" element. So a file cannot make the dump run away.
//
// Thread: the document's. Failure: unreadable objects are written as they fetch.
#ifndef LECTIO_READER_OBJECTDUMPER_H
#define LECTIO_READER_OBJECTDUMPER_H

#include <cstddef>
#include <set>
#include <string>

class PdfDict;
class PdfObject;
class XRefTable;

class ObjectDumper {
 public:
  static constexpr int kMaxDumpDepth = 64;
  static constexpr long kMaxDumpValues = 1L << 22;
  static constexpr size_t kMaxDumpCharacters = size_t(1) << 24;
  static constexpr long kMaxStreamTextBytes = 1L << 20;

  // Runs both passes over xref.
  ObjectDumper(XRefTable* xref, bool streamText);
  ObjectDumper(const ObjectDumper&) = delete;
  ObjectDumper& operator=(const ObjectDumper&) = delete;

  const std::wstring& text() const { return out_; }

 private:
  void CollectObjects();
  void WriteObjects();
  bool inUse(int num) const;
  void writeEntries(PdfDict* dict, int depth);
  void writeEntry(const PdfObject& raw, int depth);
  void writeValue(const PdfObject& value, int depth);
  void writeArray(const PdfObject& array, int depth);
  void writeStreamText(PdfObject& stream);
  void appendStreamText(const char* bytes, int length);
  bool full() const { return out_.size() >= kMaxDumpCharacters; }

  XRefTable* xref_;
  bool streamText_;
  std::set<int> known_;  // objects that fetch as a dictionary or a stream
  std::set<int> written_;  // other objects written in full at a reference
  std::wstring out_;
  long valuesLeft_ = kMaxDumpValues;
};

#endif  // LECTIO_READER_OBJECTDUMPER_H
