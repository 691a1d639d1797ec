// PdfLexer: PDF tokens (numbers, strings, names, commands, booleans, null,
// errors, end of data) from one stream or from an array of streams read one
// after the other.
//
// Ownership: a lexer made over a Stream owns it; one made over an array of
// streams borrows the array (the caller keeps it alive) and owns only the element
// it is reading. Tokens are new objects owned by the caller. Thread: one thread.
// Failure: syntax problems are reported through reportError with the position and
// give error tokens (or what was collected); nothing throws.
#ifndef LECTIO_CORE_LEXER_H
#define LECTIO_CORE_LEXER_H

#include "core/PdfObject.h"

class PdfArray;
class Stream;

class PdfLexer {
 public:
  // content: a stream object (copied) or an array of stream objects (borrowed).
  PdfLexer(XRefTable* xref, PdfObject* content);
  // Takes stream.
  PdfLexer(XRefTable* xref, Stream* stream);
  ~PdfLexer();
  PdfLexer(const PdfLexer&) = delete;
  PdfLexer& operator=(const PdfLexer&) = delete;

  // The next token. Returns out.
  PdfObject* nextToken(PdfObject* out);

  // Next byte, moving on to the next stream at the end of one; EOF when all are read.
  int readChar();
  // Next byte of the current stream only; EOF at its end.
  int peekChar();
  // Position in the current stream; -1 when none is left.
  int position();
  // Borrowed; null when all are read.
  Stream* currentStream();
  // Through the next LF, CR or CR LF.
  void skipLine();
  // Everything left in all streams.
  void drain();

  static bool isSpace(int c);
  // 0 regular, 1 white space, 2 delimiter.
  static int charClass(int c);
  // The class of each of the 256 bytes, for readers that scan bytes themselves.
  static const unsigned char* byteClasses();

 private:
  bool openStream(int index);
  void closeCurrent();
  int skipToToken();
  PdfObject* readAngleToken(int c, PdfObject* out);
  PdfObject* readNumber(int first, PdfObject* out);
  PdfObject* readLiteralString(PdfObject* out);
  PdfObject* readName(PdfObject* out);
  PdfObject* readHexString(PdfObject* out);
  PdfObject* readCommand(int first, PdfObject* out);

  PdfArray* streams_ = nullptr;
  bool ownsStreams_ = false;
  int streamIndex_ = 0;
  PdfObject currentObject_;
  Stream* current_ = nullptr;  // the stream of currentObject_, or the owned one
  bool ownsCurrent_ = false;
  char tokenBuffer_[128];
};

#endif  // LECTIO_CORE_LEXER_H
