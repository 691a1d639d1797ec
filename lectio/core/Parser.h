// PdfParser: complete PDF objects (arrays, dictionaries, references, streams)
// from the tokens of a PdfLexer, decrypting strings and streams with an object
// key when given one.
//
// Ownership: the parser owns its lexer; objects it gives are the caller's.
// Thread: one thread. Failure: syntax problems are reported and give error
// objects or what was collected; containers nest at most kMaxDepth deep, and a
// container deeper than that is skipped whole as one error object with one report,
// so no input can exhaust the stack or cost more than a pass over its tokens.
#ifndef LECTIO_CORE_PARSER_H
#define LECTIO_CORE_PARSER_H

#include "core/Decrypt.h"
#include "core/PdfObject.h"

class BaseStream;
class PdfLexer;
class Stream;

class PdfParser {
 public:
  static constexpr int kMaxDepth = 500;

  // Takes lexer; xref may be null. allowStreams: a dictionary followed by
  // "stream" becomes a stream object.
  PdfParser(XRefTable* xref, PdfLexer* lexer, bool allowStreams);
  ~PdfParser();
  PdfParser(const PdfParser&) = delete;
  PdfParser& operator=(const PdfParser&) = delete;

  // The next object. simpleOnly: brackets come back as commands. fileKey null:
  // no decryption; otherwise the key with its cipher and size, and the numbers of
  // the object being read. recursion: the current nesting depth. Returns out.
  PdfObject* parseObject(PdfObject* out, bool simpleOnly = false,
                         const unsigned char* fileKey = nullptr, CipherKind cipher = cipherRC4,
                         int keyLength = 0, int objectNumber = 0, int generation = 0,
                         int recursion = 0);

  PdfLexer* lexer() { return lexer_; }

 private:
  struct Decryption {
    const unsigned char* fileKey;
    CipherKind cipher;
    int keyLength;
    int objectNumber;
    int generation;
  };

  void advance();
  PdfObject* parseArray(PdfObject* out, const Decryption& d, int recursion);
  PdfObject* parseDict(PdfObject* out, const Decryption& d, int recursion);
  PdfObject* skipTooDeep(PdfObject* out);
  Stream* buildStream(PdfObject* dict, const Decryption& d, int recursion);
  int measuredLength(BaseStream* base, PdfDict* dict, int start, int end);
  bool statedLength(PdfDict* dict, int recursion, int* length);
  Stream* cutStreamData(BaseStream* base, PdfObject* dict, int start, int length);
  bool findEndstream(BaseStream* base, int pos, int* end);
  Stream* decodingStream(Stream* stream, const Decryption& d, int recursion);
  // True for a stream the file keeps unencrypted in an encrypted file: metadata
  // when the file says so, and streams behind the Identity crypt filter.
  bool storedInClear(PdfDict* dict, int recursion) const;
  PdfObject* parseWith(PdfObject* out, bool simpleOnly, const Decryption& d, int recursion);

  XRefTable* xref_;
  PdfLexer* lexer_;
  bool allowStreams_;
  PdfObject lookahead1_;
  PdfObject lookahead2_;
  int inlineImageState_ = 0;
  bool abandoned_ = false;  // a container too deep never closed: the object ends there
};

#endif  // LECTIO_CORE_PARSER_H
