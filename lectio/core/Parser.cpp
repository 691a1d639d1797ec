#include "core/Parser.h"

#include <climits>
#include <cstring>
#include <memory>

#include "core/ErrorReport.h"
#include "core/FilterChain.h"
#include "core/GString.h"
#include "core/Lexer.h"
#include "core/Memory.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "core/XRefTable.h"

namespace {

// A stream whose first filter is the Identity crypt filter is stored in clear.
bool hasIdentityCryptFilter(PdfDict* dict, int recursion) {
  PdfObject filter, params, first, firstParams;
  dict->lookup("Filter", &filter, recursion);
  dict->lookup("DecodeParms", &params, recursion);
  if (filter.isArray() && filter.getArray()->count() > 0) {
    filter.getArray()->get(0, &first, recursion);
    if (params.isArray() && params.getArray()->count() > 0)
      params.getArray()->get(0, &firstParams, recursion);
    else
      firstParams.initNull();
  } else {
    filter.copy(&first);
    params.copy(&firstParams);
  }
  bool identity = first.isName("Crypt");
  if (identity && firstParams.isDict()) {
    PdfObject name;
    firstParams.getDict()->lookup("Name", &name, recursion);
    identity = name.isNull() || name.isName("Identity");
    name.free();
  }
  filter.free();
  params.free();
  first.free();
  firstParams.free();
  return identity;
}

// Where the stream's data end when the repair found its "endstream" at end: the
// line end before the keyword is no data.
int lengthBeforeEndstream(BaseStream* base, int start, int end) {
  int length = end - start;
  auto byteAt = [&](int pos) {
    base->setPos(static_cast<unsigned>(pos));
    return base->getChar();
  };
  if (length > 0 && byteAt(end - 1) == '\n') {
    --length;
    if (length > 0 && byteAt(end - 2) == '\r') --length;
  } else if (length > 0 && byteAt(end - 1) == '\r') {
    --length;
  }
  return length;
}

// "endstream" after at most 100 bytes of white space at pos.
bool endstreamAt(BaseStream* base, int pos) {
  base->setPos(static_cast<unsigned>(pos));
  int c = EOF;
  for (int k = 0; k < 100; ++k) {
    c = base->getChar();
    if (c == EOF || !PdfLexer::isSpace(c)) break;
  }
  if (c != 'e') return false;
  char word[9] = {};
  for (int k = 0; k < 8; ++k) {
    const int b = base->getChar();
    word[k] = static_cast<char>(b == EOF ? 0 : b);
  }
  return !strcmp(word, "ndstream");
}

}  // namespace

PdfParser::PdfParser(XRefTable* xref, PdfLexer* lexer, bool allowStreams)
    : xref_(xref), lexer_(lexer), allowStreams_(allowStreams) {
  lexer_->nextToken(&lookahead1_);
  lexer_->nextToken(&lookahead2_);
}

PdfParser::~PdfParser() {
  lookahead1_.free();
  lookahead2_.free();
  delete lexer_;
}

void PdfParser::advance() {
  if (inlineImageState_ == 1) {
    inlineImageState_ = 2;
  } else if (inlineImageState_ == 2) {
    inlineImageState_ = 0;
  } else if (lookahead2_.isCmd("ID")) {
    lexer_->readChar();  // the white space after ID
    inlineImageState_ = 1;
  }
  lookahead1_.free();
  lookahead1_ = lookahead2_;
  // The token moved: lookahead2_ must not own it too while the lexer reads the next one,
  // which may fail on an allocation.
  lookahead2_.initNull();
  if (inlineImageState_ == 0) lexer_->nextToken(&lookahead2_);
}

PdfObject* PdfParser::parseObject(PdfObject* out, bool simpleOnly, const unsigned char* fileKey,
                                  CipherKind cipher, int keyLength, int objectNumber,
                                  int generation, int recursion) {
  const Decryption d{fileKey, cipher, keyLength, objectNumber, generation};
  abandoned_ = false;
  return parseWith(out, simpleOnly, d, recursion);
}

PdfObject* PdfParser::parseWith(PdfObject* out, bool simpleOnly, const Decryption& d,
                                int recursion) {
  if (inlineImageState_ == 2) {
    lookahead1_.free();
    lookahead2_.free();
    lexer_->nextToken(&lookahead1_);
    lexer_->nextToken(&lookahead2_);
    inlineImageState_ = 0;
  }
  if (!simpleOnly && (lookahead1_.isCmd("[") || lookahead1_.isCmd("<<"))) {
    if (recursion >= kMaxDepth) return skipTooDeep(out);
    if (lookahead1_.isCmd("[")) return parseArray(out, d, recursion);
    return parseDict(out, d, recursion);
  }
  if (lookahead1_.isInt()) {
    const int number = lookahead1_.getInt();
    advance();
    if (lookahead1_.isInt() && lookahead2_.isCmd("R")) {
      out->initRef(number, lookahead1_.getInt());
      advance();
      advance();
      return out;
    }
    return out->initInt(number);
  }
  if (lookahead1_.isString() && d.fileKey) {
    out->initString(decryptString(lookahead1_.getString(), d.fileKey, d.cipher, d.keyLength,
                                  d.objectNumber, d.generation));
    advance();
    return out;
  }
  lookahead1_.copy(out);
  advance();
  return out;
}

// Read as loose brackets, a deeper container would cost a report per token of it for
// nothing usable: it is passed over to its closing bracket (or to "endobj", which stays
// for the caller) as one error.
PdfObject* PdfParser::skipTooDeep(PdfObject* out) {
  reportError(errSyntaxError, lexer_->position(),
              "Object nested too deeply; the rest of it is skipped");
  long open = 0;
  do {
    if (lookahead1_.isCmd("[") || lookahead1_.isCmd("<<")) {
      ++open;
    } else if (lookahead1_.isCmd("]") || lookahead1_.isCmd(">>")) {
      --open;
    } else if (lookahead1_.isCmd("endobj")) {
      break;
    }
    advance();
  } while (open > 0 && !lookahead1_.isEOF());
  // Never closed: the containers around it end here too, without a report each.
  abandoned_ = open > 0;
  return out->initError();
}

PdfObject* PdfParser::parseArray(PdfObject* out, const Decryption& d, int recursion) {
  advance();
  out->initArray(xref_);
  while (!abandoned_ && !lookahead1_.isCmd("]") && !lookahead1_.isEOF()) {
    PdfObject element;
    parseWith(&element, false, d, recursion + 1);
    out->getArray()->add(&element);
  }
  if (abandoned_) return out;
  if (lookahead1_.isEOF())
    reportError(errSyntaxError, lexer_->position(), "End of file inside array");
  advance();
  return out;
}

PdfObject* PdfParser::parseDict(PdfObject* out, const Decryption& d, int recursion) {
  advance();
  out->initDict(xref_);
  while (!abandoned_ && !lookahead1_.isCmd(">>") && !lookahead1_.isEOF()) {
    if (!lookahead1_.isName()) {
      reportError(errSyntaxError, lexer_->position(), "Dictionary key must be a name object");
      advance();
      continue;
    }
    char* key = copyCString(lookahead1_.getName());
    advance();
    if (lookahead1_.isEOF() || lookahead1_.isError()) {
      memFree(key);
      break;
    }
    PdfObject value;
    parseWith(&value, false, d, recursion + 1);
    if (key)
      out->getDict()->add(key, &value);
    else
      value.free();
  }
  if (abandoned_) return out;
  if (lookahead1_.isEOF())
    reportError(errSyntaxError, lexer_->position(), "End of file inside dictionary");
  if (allowStreams_ && lookahead2_.isCmd("stream")) {
    // The parser is finished once it has built a stream: no look-ahead past it.
    Stream* stream = buildStream(out, d, recursion);
    if (stream) return out->initStream(stream);
    return out->initError();
  }
  advance();
  return out;
}

Stream* PdfParser::buildStream(PdfObject* dict, const Decryption& d, int recursion) {
  // Some writers put the data on the line of the keyword, after blanks.
  int c;
  while ((c = lexer_->peekChar()) == ' ' || c == '\t') lexer_->readChar();
  const bool textOnLine = c != '\r' && c != '\n' && c != EOF;
  const int textStart = lexer_->currentStream() ? lexer_->currentStream()->getPos() : 0;
  lexer_->skipLine();
  Stream* source = lexer_->currentStream();
  if (!source) {
    dict->free();
    return nullptr;
  }
  int start = source->getPos();
  // The lexer may free its stream while it looks for "endstream"; sub-streams
  // come from a copy of the base stream that outlives that.
  std::unique_ptr<BaseStream> base(static_cast<BaseStream*>(source->getBaseStream()->copy()));
  if (!base) {
    dict->free();
    return nullptr;
  }
  int length = 0;
  int end = 0;
  if (xref_ && xref_->getStreamEnd(start, &end)) {
    length = measuredLength(base.get(), dict->getDict(), start, end);
  } else {
    if (!statedLength(dict->getDict(), recursion, &length)) {
      // Without a usable length, the data run to the next "endstream", as other readers take them.
      if (!xref_ || !xref_->findEndstreamKeyword(start, &end)) {
        dict->free();
        return nullptr;
      }
      length = lengthBeforeEndstream(base.get(), start, end);
    } else if (textOnLine && length <= INT_MAX - start &&
               !endstreamAt(base.get(), start + length) &&
               endstreamAt(base.get(), textStart + length)) {
      start = textStart;
    }
  }
  if (length > INT_MAX - start) length = INT_MAX - start;
  Stream* stream = cutStreamData(base.get(), dict, start, length);
  return stream ? decodingStream(stream, d, recursion) : nullptr;
}

// The length up to the "endstream" the repair found at end. Data may themselves end in
// a line-end byte: a direct Length that ends right before the keyword's line end is the
// better measure.
int PdfParser::measuredLength(BaseStream* base, PdfDict* dict, int start, int end) {
  int length = lengthBeforeEndstream(base, start, end);
  PdfObject lengthObject;
  dict->lookupRaw("Length", &lengthObject);
  if (lengthObject.isInt() && lengthObject.getInt() > length &&
      lengthObject.getInt() <= end - start && endstreamAt(base, start + lengthObject.getInt()))
    length = lengthObject.getInt();
  lengthObject.free();
  return length;
}

bool PdfParser::statedLength(PdfDict* dict, int recursion, int* length) {
  PdfObject lengthObject;
  dict->lookup("Length", &lengthObject, recursion);
  const bool good = lengthObject.isInt() && lengthObject.getInt() >= 0;
  if (good) *length = lengthObject.getInt();
  lengthObject.free();
  if (!good) reportError(errSyntaxError, lexer_->position(), "Bad 'Length' attribute in stream");
  return good;
}

// The data as a sub-stream owning dict. When "endstream" does not follow them, the Length
// is wrong (too long, it took in the objects after the stream; too short, it cut the data):
// the data run to the first "endstream" keyword after their start, as other readers recover
// them; only without one are 5000 bytes more taken.
Stream* PdfParser::cutStreamData(BaseStream* base, PdfObject* dict, int start, int length) {
  if (!endstreamAt(base, start + length)) {
    reportError(errSyntaxError, base->getPos(), "Missing 'endstream'");
    int end = 0;
    if (findEndstream(base, start, &end))
      length = lengthBeforeEndstream(base, start, end);
    else
      length = length > INT_MAX - start - 5000 ? INT_MAX - start : length + 5000;
  }
  return base->makeSubStream(static_cast<unsigned>(start), true, static_cast<unsigned>(length),
                             dict);
}

// The first "endstream" keyword at or after pos: from the table's scan of the file, which
// is made once, or, for a parser without a table, by reading on from pos.
bool PdfParser::findEndstream(BaseStream* base, int pos, int* end) {
  if (xref_) return xref_->findEndstreamKeyword(pos, end);
  static const char kKeyword[] = "endstream";
  constexpr int kSize = sizeof kKeyword - 1;
  char last[kSize] = {};  // the bytes read last, the newest at the end
  base->setPos(static_cast<unsigned>(pos));
  for (int at = pos, c; (c = base->getChar()) != EOF; ++at) {
    std::memmove(last, last + 1, kSize - 1);
    last[kSize - 1] = static_cast<char>(c);
    if (at - pos + 1 >= kSize && !std::memcmp(last, kKeyword, kSize)) {
      *end = at + 1 - kSize;
      return true;
    }
  }
  return false;
}

// The data's decryption and the filters of its dictionary over them.
Stream* PdfParser::decodingStream(Stream* stream, const Decryption& d, int recursion) {
  if (d.fileKey && !storedInClear(stream->getDict(), recursion))
    stream =
        new DecryptStream(stream, d.fileKey, d.cipher, d.keyLength, d.objectNumber, d.generation);
  PdfObject streamDict;
  streamDict.initDict(stream->getDict());
  Stream* top = addFilters(stream, &streamDict, recursion);
  streamDict.free();
  return top;
}

bool PdfParser::storedInClear(PdfDict* dict, int recursion) const {
  if (xref_ && !xref_->encryptsMetadata() && dict->is("Metadata")) return true;
  return hasIdentityCryptFilter(dict, recursion);
}
