// ObjectStream: the objects of one compressed object stream, parsed once.
#include "core/EmbedStream.h"
#include "core/ErrorReport.h"
#include "core/Lexer.h"
#include "core/Memory.h"
#include "core/Parser.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "core/XRefTable.h"

namespace {

constexpr int kMaxObjects = 1000000;

PdfParser* viewParser(XRefTable* xref, Stream* source, bool limited, unsigned length) {
  PdfObject noDict;
  noDict.initNull();
  return new PdfParser(xref, new PdfLexer(xref, new EmbedStream(source, &noDict, limited, length)),
                       false);
}

}  // namespace

ObjectStream::ObjectStream(XRefTable* xref, int streamNumber) : streamNumber_(streamNumber) {
  PdfObject streamObject;
  xref->fetch(streamNumber, 0, &streamObject);
  if (streamObject.isStream()) ok_ = parse(xref, &streamObject);
  streamObject.free();
}

ObjectStream::~ObjectStream() {
  for (int i = 0; i < objectCount_; ++i) objects_[i].free();
  delete[] objects_;
  memFree(objectNumbers_);
}

bool ObjectStream::parse(XRefTable* xref, PdfObject* streamObject) {
  Stream* stream = streamObject->getStream();
  PdfDict* dict = stream->getDict();
  PdfObject countObject, firstObject;
  dict->lookup("N", &countObject);
  dict->lookup("First", &firstObject);
  const bool shaped = countObject.isInt() && countObject.getInt() > 0 && firstObject.isInt() &&
                      firstObject.getInt() >= 0;
  const int count = shaped ? countObject.getInt() : 0;
  const int first = shaped ? firstObject.getInt() : 0;
  countObject.free();
  firstObject.free();
  if (!shaped) return false;
  if (count > kMaxObjects) {
    reportError(errSyntaxError, -1, "Too many objects in an object stream");
    return false;
  }

  objectNumbers_ = static_cast<int*>(memAllocN(count, sizeof(int)));
  int* offsets = static_cast<int*>(memAllocN(count, sizeof(int)));
  if (!objectNumbers_ || !offsets) {
    memFree(offsets);
    return false;
  }
  stream->reset();
  bool good = true;
  PdfParser* header = viewParser(xref, stream, true, static_cast<unsigned>(first));
  for (int i = 0; good && i < count; ++i) {
    PdfObject num, offset;
    header->parseObject(&num, true);
    header->parseObject(&offset, true);
    good = num.isInt() && num.getInt() >= 0 && offset.isInt() && offset.getInt() >= 0 &&
           (i == 0 || offset.getInt() >= offsets[i - 1]);
    if (good) {
      objectNumbers_[i] = num.getInt();
      offsets[i] = offset.getInt();
    }
    num.free();
    offset.free();
  }
  header->lexer()->drain();
  delete header;
  if (!good) {
    memFree(offsets);
    stream->close();
    return false;
  }

  stream->discardChars(static_cast<unsigned>(offsets[0]));
  objects_ = new PdfObject[count];
  objectCount_ = count;
  for (int i = 0; i < count; ++i) {
    const bool last = i == count - 1;
    const unsigned length = last ? 0 : static_cast<unsigned>(offsets[i + 1] - offsets[i]);
    PdfParser* parser = viewParser(xref, stream, !last, length);
    parser->parseObject(&objects_[i]);
    parser->lexer()->drain();
    delete parser;
  }
  memFree(offsets);
  stream->close();
  return true;
}

PdfObject* ObjectStream::getObject(int index, int num, PdfObject* out) const {
  if (index < 0 || index >= objectCount_ || objectNumbers_[index] != num) return out->initNull();
  return objects_[index].copy(out);
}
