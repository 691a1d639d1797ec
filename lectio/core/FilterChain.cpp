/*
 * Turns the filter entries of a stream dictionary into a stack of decoder streams. addFilters
 * reads the names and parameters and calls makeDecoder once per name, passing the stream built so
 * far as the one to wrap. The first name therefore sits next to the raw bytes and the last one is
 * what the caller reads from. DecodeParams supplies each decoder's settings and falls back to a
 * default for an entry that is absent or of the wrong type.
 */
#include "core/FilterChain.h"

#include <cstring>

#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/PdfObject.h"
#include "core/Stream.h"
#include "core/filter-ascii85.h"
#include "core/filter-asciihex.h"
#include "core/filter-ccitt.h"
#include "core/filter-dct.h"
#include "core/filter-flate.h"
#include "core/filter-jbig2.h"
#include "core/filter-lzw.h"
#include "core/filter-runlength.h"
#include "core/JPXStream2.h"

namespace {

// The parameter reader: entries count only when params is a dictionary and the
// value has the expected type.
class DecodeParams {
 public:
  // A null params or one that is not a dictionary leaves dict_ null, and every query then answers
  // with its fallback. The dictionary is only borrowed, so params must outlive this object.
  DecodeParams(PdfObject* params, int recursion)
      : dict_(params && params->isDict() ? params->getDict() : nullptr), recursion_(recursion) {}

  int integer(const char* key, int fallback) const {
    if (!dict_) return fallback;
    PdfObject value;
    dict_->lookup(key, &value, recursion_);
    // The result is taken out before free() releases the looked-up value.
    const int result = value.isInt() ? value.getInt() : fallback;
    value.free();
    return result;
  }
  bool boolean(const char* key, bool fallback) const {
    if (!dict_) return fallback;
    PdfObject value;
    dict_->lookup(key, &value, recursion_);
    const bool result = value.isBool() ? value.getBool() : fallback;
    value.free();
    return result;
  }

 private:
  PdfDict* dict_;
  int recursion_;
};

// Longer chains come only from damaged or hostile files; each decoder costs memory
// and a stack frame per byte read.
constexpr int kMaxFilters = 32;

// A null abbreviation means the filter has no short form here. The comparison is exact, including
// case.
bool named(const char* name, const char* full, const char* abbreviation) {
  return !strcmp(name, full) || (abbreviation && !strcmp(name, abbreviation));
}

}  // namespace

Stream* makeDecoder(const char* name, Stream* wrapped, PdfObject* params, int recursion,
                    int errorPos) {
  // Built once for whichever filter matches; the entries are looked up only in the branches that
  // use them.
  const DecodeParams p(params, recursion);
  // The parser decides about decryption; the crypt filter itself changes no byte.
  if (named(name, "Crypt", nullptr)) return wrapped;
  if (named(name, "ASCIIHexDecode", "AHx")) return new ASCIIHexStream(wrapped);
  if (named(name, "ASCII85Decode", "A85")) return new ASCII85Stream(wrapped);
  if (named(name, "LZWDecode", "LZW"))
    return new LZWStream(wrapped, p.integer("Predictor", 1), p.integer("Columns", 1),
                         p.integer("Colors", 1), p.integer("BitsPerComponent", 8),
                         p.integer("EarlyChange", 1));
  if (named(name, "RunLengthDecode", "RL")) return new RunLengthStream(wrapped);
  if (named(name, "CCITTFaxDecode", "CCF"))
    return new CCITTFaxStream(wrapped, p.integer("K", 0), p.boolean("EndOfLine", false),
                              p.boolean("EncodedByteAlign", false), p.integer("Columns", 1728),
                              p.integer("Rows", 0), p.boolean("EndOfBlock", true),
                              p.boolean("BlackIs1", false));
  // -1 reaches the decoder when no integer ColorTransform is given, which keeps that case apart
  // from an explicit 0 or 1.
  if (named(name, "DCTDecode", "DCT"))
    return new DCTStream(wrapped, p.integer("ColorTransform", -1));
  if (named(name, "FlateDecode", "Fl"))
    return new FlateStream(wrapped, p.integer("Predictor", 1), p.integer("Columns", 1),
                           p.integer("Colors", 1), p.integer("BitsPerComponent", 8));
  if (named(name, "JBIG2Decode", nullptr)) {
    // Stays a default-constructed object when params is not a dictionary, so the decoder gets a
    // valid pointer in both cases.
    PdfObject globals;
    if (params && params->isDict())
      params->getDict()->lookup("JBIG2Globals", &globals, recursion);
    Stream* decoder = new JBIG2Stream(wrapped, &globals);
    globals.free();
    return decoder;
  }
  if (named(name, "JPXDecode", nullptr)) return new JPXStream2(wrapped);
  reportError(errSyntaxError, errorPos, "Unknown filter '{0:s}'", name);
  // The EOFStream still wraps the stream below it, so ownership of the chain is the same as with a
  // real decoder.
  return new EOFStream(wrapped);
}

Stream* addFilters(Stream* stream, PdfObject* dict, int recursion) {
  if (!dict || !dict->isDict()) return stream;
  PdfDict* d = dict->getDict();
  PdfObject filter, params;
  d->lookup("Filter", &filter, recursion);
  // The short key is tried only when the long one gives null, so "Filter" wins when both are
  // present. "DecodeParms" and "DP" follow the same rule.
  if (filter.isNull()) {
    filter.free();
    d->lookup("F", &filter, recursion);
  }
  d->lookup("DecodeParms", &params, recursion);
  if (params.isNull()) {
    params.free();
    d->lookup("DP", &params, recursion);
  }
  // Taken from the undecoded stream before anything wraps it, so all reports for this chain point
  // at the same place.
  const int errorPos = stream->getPos();
  Stream* top = stream;
  if (filter.isName()) {
    top = makeDecoder(filter.getName(), stream, &params, recursion, errorPos);
  } else if (filter.isArray() && filter.getArray()->count() > kMaxFilters) {
    reportError(errSyntaxError, errorPos, "Bad 'Filter' attribute in stream");
    top = new EOFStream(stream);
  } else if (filter.isArray()) {
    PdfArray* names = filter.getArray();
    // For [ASCII85Decode FlateDecode], i = 0 wraps the raw stream and i = 1 wraps that result, so
    // data is ASCII85-decoded first and inflated second. An empty array returns the stream
    // unchanged.
    for (int i = 0; i < names->count(); ++i) {
      PdfObject name, elementParams;
      names->get(i, &name, recursion);
      // Parameters pair with filters by index. With an array of filters, a params value that is
      // not itself an array is not applied to any of them, and they run on defaults.
      if (params.isArray())
        params.getArray()->get(i, &elementParams, recursion);
      else
        elementParams.initNull();
      if (name.isName()) {
        top = makeDecoder(name.getName(), top, &elementParams, recursion, errorPos);
      } else {
        reportError(errSyntaxError, errorPos, "Bad filter name");
        // The loop goes on after a bad name, so later decoders are stacked over this empty stream.
        top = new EOFStream(top);
      }
      name.free();
      elementParams.free();
    }
  } else if (!filter.isNull()) {
    reportError(errSyntaxError, errorPos, "Bad 'Filter' attribute in stream");
  }
  filter.free();
  params.free();
  return top;
}
