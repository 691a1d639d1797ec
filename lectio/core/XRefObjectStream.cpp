// ObjectStream: the decoded bytes of one compressed object stream and where
// its objects start; each object is parsed when fetched.
#include <algorithm>
#include <memory>

#include "core/ErrorReport.h"
#include "core/Lexer.h"
#include "core/MemStream.h"
#include "core/Parser.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "core/XRefTable.h"

namespace {

constexpr int kMaxObjects = 1000000;

// A parser over data[start, end), clamped to the data; no streams, so parsing
// never fetches (and never changes the cache that holds data).
PdfParser* viewParser(XRefTable* xref, const std::vector<char>& data, std::size_t start,
                      std::size_t end) {
  start = std::min(start, data.size());
  end = std::min(std::max(end, start), data.size());
  PdfObject noDict;
  noDict.initNull();
  return new PdfParser(xref,
                       new PdfLexer(xref, new MemStream(data.data(), static_cast<unsigned>(start),
                                                        static_cast<unsigned>(end - start),
                                                        &noDict)),
                       false);
}

// The decoded bytes of stream, at most max of them.
std::vector<char> readDecoded(Stream* stream, std::size_t max) {
  std::vector<char> data;
  char buffer[65536];
  stream->reset();
  int n;
  while (data.size() < max && (n = stream->readBlock(buffer, sizeof buffer)) > 0)
    data.insert(data.end(), buffer, buffer + std::min<std::size_t>(n, max - data.size()));
  stream->close();
  data.shrink_to_fit();
  return data;
}

// The numbers of a header that holds nothing else: digits and white space only, each number
// at most nine digits. The parser reads such text as the same plain integers (no reference,
// no report), so they are read here without it; false for any other header.
bool readPlainHeader(const std::vector<char>& data, unsigned first, std::vector<int>* numbers) {
  const std::size_t end = std::min<std::size_t>(first, data.size());
  numbers->clear();
  int digits = 0;
  int value = 0;
  for (std::size_t i = 0; i <= end; ++i) {
    const char c = i < end ? data[i] : ' ';
    if (c >= '0' && c <= '9') {
      if (++digits > 9) return false;
      value = value * 10 + (c - '0');
      continue;
    }
    if (!PdfLexer::isSpace(static_cast<unsigned char>(c))) return false;
    if (digits > 0) numbers->push_back(value);
    digits = 0;
    value = 0;
  }
  return true;
}

}  // namespace

ObjectStream::ObjectStream(XRefTable* xref, int streamNumber)
    : xref_(xref), streamNumber_(streamNumber) {
  PdfObject streamObject;
  xref->fetch(streamNumber, 0, &streamObject);
  if (streamObject.isStream()) ok_ = parse(&streamObject);
  streamObject.free();
}

ObjectStream::~ObjectStream() = default;

bool ObjectStream::parse(PdfObject* streamObject) {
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

  data_ = readDecoded(stream, kMaxDecodedBytes);
  return readHeader(count, static_cast<unsigned>(first));
}

// A damaged stream (one changed byte: a number of the header altered, the data cut where it
// stopped inflating) still holds most of its objects where the header says: a pair that
// cannot be right loses its own object only, as the peers read such files. False when no
// entry is usable.
bool ObjectStream::readHeader(int count, unsigned first) {
  objectNumbers_.assign(static_cast<std::size_t>(count), -1);
  starts_.assign(static_cast<std::size_t>(count), 0);
  int bad = 0;
  std::vector<int> plain;
  const bool quick = readPlainHeader(data_, first, &plain);
  std::unique_ptr<PdfParser> header(quick ? nullptr : viewParser(xref_, data_, 0, first));
  std::size_t nextPlain = 0;
  auto readNumber = [&](PdfObject* out) {
    if (!quick) return header->parseObject(out, true);
    return nextPlain < plain.size() ? out->initInt(plain[nextPlain++]) : out->initEOF();
  };
  for (int i = 0; i < count; ++i) {
    PdfObject num, offset;
    readNumber(&num);
    readNumber(&offset);
    const bool ended = num.isEOF() || offset.isEOF();
    if (num.isInt() && num.getInt() >= 0 && offset.isInt() && offset.getInt() >= 0 &&
        first + static_cast<unsigned>(offset.getInt()) < data_.size()) {
      objectNumbers_[i] = num.getInt();
      starts_[i] = first + static_cast<unsigned>(offset.getInt());
    } else {
      ++bad;
    }
    num.free();
    offset.free();
    if (ended) {
      bad += count - 1 - i;
      break;
    }
  }
  if (bad > 0)
    reportError(errSyntaxError, -1,
                "Object stream {0:d} has {1:d} unreadable entries; the others are read",
                streamNumber_, bad);
  // An object ends where the header's next usable entry starts, when that lies after it: an
  // altered offset then cannot cut the objects before it short.
  ends_.resize(starts_.size());
  unsigned next = static_cast<unsigned>(data_.size());
  for (std::size_t i = starts_.size(); i-- > 0;) {
    ends_[i] = next > starts_[i] ? next : static_cast<unsigned>(data_.size());
    if (objectNumbers_[i] >= 0) next = starts_[i];
  }
  return bad < count;
}

PdfObject* ObjectStream::getObject(int index, int num, PdfObject* out) const {
  if (index < 0 || index >= static_cast<int>(objectNumbers_.size()) ||
      objectNumbers_[index] != num)
    return out->initNull();
  std::unique_ptr<PdfParser> parser(viewParser(xref_, data_, starts_[index], ends_[index]));
  return parser->parseObject(out);
}

bool ObjectStream::view(int index, int num, const char** bytes, std::size_t* length) const {
  if (index < 0 || index >= static_cast<int>(objectNumbers_.size()) ||
      objectNumbers_[index] != num) {
    return false;
  }
  const std::size_t start = std::min<std::size_t>(starts_[index], data_.size());
  const std::size_t end = std::min(std::max<std::size_t>(ends_[index], start), data_.size());
  *bytes = data_.data() + start;
  *length = end - start;
  return true;
}

std::size_t ObjectStream::memoryUse() const {
  return sizeof *this + data_.capacity() + objectNumbers_.capacity() * sizeof(int) +
         (starts_.capacity() + ends_.capacity()) * sizeof(unsigned);
}
