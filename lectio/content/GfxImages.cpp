// Images: image XObjects and inline images read, checked and classified
// (stencil mask, plain, colour-keyed, stencil-masked, soft-masked) into one
// device call each. Sample data is never decoded here.
#include <algorithm>
#include <cstring>
#include <memory>

#include "content/GfxInterpreter.h"

#include "core/JPXStream2.h"
#include "content/GfxState.h"
#include "content/ImageDataSkip.h"
#include "content/ScopedObject.h"
#include "content/colour/GfxColorSpace.h"
#include "content/colour/ImageColorMap.h"
#include "core/EmbedStream.h"
#include "core/ErrorReport.h"
#include "core/FilterChain.h"
#include "core/JPXStream2.h"
#include "core/Lexer.h"
#include "core/Memory.h"
#include "core/Parser.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"

namespace {

// dict's value under the full key, or under the abbreviation when that is null.
PdfObject* lookupImageKey(PdfDict* dict, const char* full, const char* abbreviation,
                          PdfObject* out) {
  dict->lookup(full, out);
  // The full key wins when both are present. A null abbreviation means that there is no second key
  // to try.
  if (out->isNull() && abbreviation) {
    // The null result is released before out is filled a second time.
    out->free();
    dict->lookup(abbreviation, out);
  }
  return out;
}

// Zero, negative and non-integer values are all refused, so a true result means at least 1. On
// false, value is left as it was.
bool positiveInt(PdfDict* dict, const char* full, const char* abbreviation, int* value) {
  ScopedObject obj;
  if (!lookupImageKey(dict, full, abbreviation, obj.out())->isInt() || obj->getInt() <= 0) {
    return false;
  }
  *value = obj->getInt();
  return true;
}

// A Decode array's first element equal to 1 inverts a stencil; absent is no
// inversion; any other type is refused.
bool readMaskInvert(PdfDict* dict, bool* invert) {
  ScopedObject decode;
  lookupImageKey(dict, "Decode", "D", decode.out());
  *invert = false;
  if (decode->isNull()) return true;
  if (!decode->isArray()) return false;
  ScopedObject first;
  // With [1 0] the first element is 1 and the stencil inverts; [0 1] does not. An empty array
  // leaves first unset, which also means no inversion.
  if (decode->getArray()->count() > 0) decode->getArray()->get(0, first.out());
  *invert = first->isNum() && first->getNum() == 1;
  return true;
}

// Names that already denote a device space; callers do not look these up in the resources.
bool isDeviceSpaceName(const PdfObject& obj) {
  return obj.isName("DeviceGray") || obj.isName("DeviceRGB") || obj.isName("DeviceCMYK");
}

}  // namespace

// What one image's dictionary gave.
struct GfxInterpreter::ImageParams {
  int width = 0, height = 0;
  bool interpolate = false;
  // An inline image's data sits in the content stream itself, so it has to be consumed even when
  // nothing is drawn.
  bool inlineImage = false;
};

// An image's mask: a soft mask, a stencil mask or colour-key pairs.
struct GfxInterpreter::ImageMasks {
  // Limits the colour key to 32 pairs; readColourKey stops there, which keeps its writes inside
  // colourKey.
  static constexpr int maxPairs = 32;
  ScopedObject softMask, stencilMask;  // fetched streams; none when absent
  ScopedObject softMaskRaw, maskRaw;                    // the entries as stored
  // The mask's own size, which may differ from the image's.
  int maskWidth = 0, maskHeight = 0;
  bool maskInvert = false;
  std::unique_ptr<ImageColorMap> softMaskColours;
  // One value for each component of the image's colour space, meaningful only when haveMatte is
  // true.
  double matte[gfxColorMaxComps] = {};
  bool haveMatte = false;
  // Pair i has its low sample at 2 * i and its high sample at 2 * i + 1.
  int colourKey[2 * maxPairs] = {};
  int colourKeyPairs = 0;
};

// ---- Inline images

void GfxInterpreter::opBeginImage(PdfObject[], int) {
  // Reads the dictionary and builds the stream, paints, then moves the input past the closing
  // "EI". The stream is owned here and deleted on each path.
  bool haveLength = false;
  Stream* str = readInlineImage(&haveLength);
  if (!str) return;
  if (!paintImage(nullptr, str, true)) {
    // The data was not consumed: the parser goes on at it.
    delete str;
    return;
  }
  if (haveLength) {
    str->reset();
    // With a known length, whatever painting left is drained in steps of up to 1048576 bytes. Only
    // then does the lexer stand behind the data and can look for "EI".
    while (str->discardChars(1u << 20) > 0) {
    }
    str->close();
    delete str;
    PdfLexer* lexer = parser_->lexer();
    skipToEndImage([lexer] { return lexer->readChar(); }, [lexer] { return lexer->peekChar(); });
  } else {
    // Without a length the end is searched for in the raw bytes, beneath the filters, since "EI"
    // is not part of the encoded data. The stream must stay alive until the search ends.
    Stream* data = str->getUndecodedStream();
    skipToEndImage([data] { return data->getChar(); }, [data] { return data->lookChar(); });
    delete str;
  }
}

// Reads up to "EI" followed by white space, which stays for the lexer. One
// pass over the bytes, whatever they hold.
void GfxInterpreter::skipToEndImage(const std::function<int()>& read,
                                    const std::function<int()>& peek) {
  // A window of three bytes, two read and one only peeked at. For "xEI" and a newline it starts as
  // x, E, I; one step gives E, I, newline, and the loop stops with the newline unread.
  int c1 = read();
  int c2 = read();
  int c3 = peek();
  // End of input also ends the search, so data without an "EI" cannot loop forever.
  while (!(c1 == 'E' && c2 == 'I' && PdfLexer::isSpace(c3)) && c3 != EOF) {
    c1 = c2;
    c2 = read();
    c3 = peek();
  }
}

// Parses key and value pairs up to "ID" and wraps the data that follows in a stream with its
// filters. The result belongs to the caller; null means a reported failure.
Stream* GfxInterpreter::readInlineImage(bool* haveLength) {
  *haveLength = false;
  PdfObject dictObj;
  dictObj.initDict(xref_);
  // The holder takes over the dictionary, so the early returns below need not free it by hand.
  ScopedObject dictHolder;
  *dictHolder.out() = dictObj;
  PdfDict* dict = dictObj.getDict();
  for (;;) {
    ScopedObject key;
    parser_->parseObject(key.out());
    if (key->isCmd("ID")) break;
    if (key->isEOF()) {
      reportError(errSyntaxError, position(), "End of file in inline image");
      return nullptr;
    }
    if (key->isRef()) {
      reportError(errSyntaxError, position(), "Indirect reference in content stream");
    }
    if (!key->isName()) {
      reportError(errSyntaxError, position(), "Inline image dictionary key must be a name object");
      continue;
    }
    PdfObject value;
    parser_->parseObject(&value);
    if (value.isEOF()) {
      value.free();
      reportError(errSyntaxError, position(), "End of file in inline image");
      return nullptr;
    }
    // A reference or an unparsable value drops just its own key; the remaining entries are still
    // read.
    if (value.isRef()) {
      reportError(errSyntaxError, position(), "Indirect reference in content stream");
      value.free();
      continue;
    }
    if (value.isError()) {
      value.free();
      continue;
    }
    // The name is copied because the key object lasts only for this pass of the loop.
    dict->add(copyCString(key->getName()), &value);
  }

  // A negative length bounds nothing: such data is searched for its end.
  ScopedObject length;
  lookupImageKey(dict, "Length", "L", length.out());
  unsigned dataLength = 0;
  if (length->isInt() && length->getInt() >= 0) {
    *haveLength = true;
    dataLength = static_cast<unsigned>(length->getInt());
  }

  Stream* content = parser_->lexer()->currentStream();
  if (!content) {
    reportError(errSyntaxError, position(), "Invalid inline image data");
    return nullptr;
  }
  PdfObject forStream;
  // The stream gets its own copy of the dictionary object, while the holder's is still needed for
  // addFilters on the next lines.
  dictHolder->copy(&forStream);
  Stream* embedded = new EmbedStream(content, &forStream, *haveLength, dataLength);
  return addFilters(embedded, dictHolder.get(), 0);
}

// ---- Image XObjects

void GfxInterpreter::paintImageXObject(PdfObject* ref, PdfObject* stream) {
  paintImage(ref, stream->getStream(), false);
}

// ---- Painting

bool GfxInterpreter::paintImage(PdfObject* ref, Stream* str, bool inlineImage) {
  // A hidden image XObject can be skipped outright, as its data lies elsewhere. A hidden inline
  // image goes on so that its bytes are passed over.
  if (!visible_ && !inlineImage) return true;
  int bits = 0, streamSpace = 0;
  str->getImageParams(&bits, &streamSpace);
  // The image's "Intent" may change the rendering intent for this one image. It is put back below
  // whether or not painting succeeded.
  const int savedIntent = state_->getRenderingIntent();
  const bool ok = paintCheckedImage(ref, str, inlineImage, bits, streamSpace);
  if (!ok) reportError(errSyntaxError, position(), "Bad image parameters");
  if (state_->getRenderingIntent() != savedIntent) {
    state_->setRenderingIntent(savedIntent);
    out_->updateRenderingIntent(state_);
  }
  return ok;
}

// The checks and the device call; false for parameters that make no image.
bool GfxInterpreter::paintCheckedImage(PdfObject* ref, Stream* str, bool inlineImage, int bits,
                                       int streamSpace) {
  PdfDict* dict = str->getDict();
  ImageParams image;
  // Both sizes must be positive, which the row and pixel arithmetic further on relies on.
  if (!positiveInt(dict, "Width", "W", &image.width) ||
      !positiveInt(dict, "Height", "H", &image.height)) {
    return false;
  }
  ScopedObject obj;
  lookupImageKey(dict, "ImageMask", "IM", obj.out());
  if (!obj->isNull() && !obj->isBool()) return false;
  const bool stencil = obj->isBool() && obj->getBool();
  // A bit depth the stream reports itself has priority over the dictionary. Failing that, 1 to 16
  // is accepted; a stencil without a valid depth gets 1, and any other image is refused.
  if (bits == 0) {
    lookupImageKey(dict, "BitsPerComponent", "BPC", obj.out());
    if (obj->isInt() && obj->getInt() >= 1 && obj->getInt() <= 16) {
      bits = obj->getInt();
    } else if (stencil) {
      bits = 1;
    } else {
      return false;
    }
  }
  lookupImageKey(dict, "Interpolate", "I", obj.out());
  image.interpolate = obj->isBool() && obj->getBool();
  image.inlineImage = inlineImage;
  // Any image that is not a stencil makes the current Type 3 run no longer plain.
  if (type3Depth_ > 0 && !stencil) type3Run_.plain = false;
  if (stencil) return paintStencil(ref, str, image, bits);
  return paintColourImage(ref, str, dict, image, bits, streamSpace);
}

bool GfxInterpreter::paintStencil(PdfObject* ref, Stream* str, const ImageParams& image,
                                  int bits) {
  // A stencil has one bit for each sample, so a declared depth of 8, for example, makes the image
  // unusable.
  if (bits != 1) return false;
  bool invert = false;
  if (!readMaskInvert(str->getDict(), &invert)) return false;
  if (visible_) {
    // A pattern has no single colour to push through the stencil, so the stencil becomes a mask
    // and the pattern is filled through it.
    if (state_->getFillColorSpace()->getMode() == csPattern) {
      type3Run_.plain = false;
      paintPatternStencil(ref, str, image.width, image.height, invert, image.inlineImage,
                          image.interpolate);
    } else {
      ++type3Run_.stencils;
      out_->drawImageMask(state_, ref, str, image.width, image.height, invert, image.inlineImage,
                          image.interpolate);
    }
  } else {
    // Only inline images get here, as paintImage has already returned for other hidden ones. Rows
    // fill whole bytes: a width of 10 takes (10 + 7) / 8 = 2.
    skipImageData(str, (static_cast<long long>(image.width) + 7) / 8, image.height);
  }
  countImage(image);
  return true;
}

// The image's colour space: a resource name looked up, else the stream's own
// kind; null when there is none.
std::unique_ptr<GfxColorSpace> GfxInterpreter::imageColourSpace(PdfDict* dict, int streamSpace) {
  ScopedObject obj;
  lookupImageKey(dict, "ColorSpace", "CS", obj.out());
  // A name that is not a device space is tried as a resource, and what is found replaces it.
  // Without a match the name itself goes to the parser.
  if (obj->isName() && !isDeviceSpaceName(*obj.get())) {
    ScopedObject found;
    if (lookupResource(&GfxResourceScope::getColorSpaces, obj->getName(), found.out(), true)) {
      found->copy(obj.out());
    }
  }
  if (!obj->isNull()) return GfxColorSpace::parse(obj.get());
  // Used only when the dictionary names no space: stream kinds 1, 2 and 3 select gray, RGB and
  // CMYK, and others give null.
  if (streamSpace >= 1 && streamSpace <= 3) {
    static const GfxColorSpaceMode modes[] = {csDeviceGray, csDeviceRGB, csDeviceCMYK};
    return GfxColorSpace::create(modes[streamSpace - 1]);
  }
  return nullptr;
}

bool GfxInterpreter::paintColourImage(PdfObject* ref, Stream* str, PdfDict* dict,
                                      const ImageParams& image, int bits, int streamSpace) {
  ScopedObject obj;
  if (dict->lookup("Intent", obj.out())->isName()) setRenderingIntent(obj->getName());
  std::unique_ptr<GfxColorSpace> space = imageColourSpace(dict, streamSpace);
  if (!space) return false;
  if (space->getMode() == csPattern) {
    reportError(errSyntaxError, position(), "Image with a Pattern color space");
    return false;
  }
  // Component count and marking are read now because the colour map below takes ownership of
  // space, which is null afterwards.
  const int components = space->getNComps();
  // Samples in a colourant named None mark nothing.
  const bool marks = !space->isNonMarking();
  ScopedObject decode;
  lookupImageKey(dict, "Decode", "D", decode.out());
  ImageColorMap colorMap(bits, decode.get(), std::move(space));
  if (!colorMap.isOk()) return false;

  ImageMasks masks;
  if (!readImageMasks(dict, image.inlineImage, bits, components, &masks)) return false;
  // Alpha inside the image data is considered only when the dictionary gave neither a soft mask
  // nor a stencil mask.
  if (!image.inlineImage && !masks.softMask->isStream() && !masks.stencilMask->isStream())
    readAlphaInData(str, dict, image, &masks);

  if (state_->getIgnoreColorOps()) {
    reportError(errSyntaxWarning, position(),
                "Ignoring image in uncolored Type 3 char or tiling pattern");
  }
  // Nothing is drawn in these cases, but an inline image's bytes must still be skipped to keep the
  // content stream in step.
  if (state_->getIgnoreColorOps() || !visible_ || !marks) {
    if (image.inlineImage) {
      // Rows are padded to full bytes. Five pixels of one 4-bit component are 20 bits, so (20 + 7)
      // / 8 gives 3 bytes; the wide type keeps large sizes from overflowing.
      const long long rowBits =
          static_cast<long long>(image.width) * colorMap.getNumPixelComps() * bits;
      skipImageData(str, (rowBits + 7) / 8, image.height);
    }
  } else if (masks.softMask->isStream()) {
    out_->drawSoftMaskedImage(state_, ref, str, image.width, image.height, &colorMap,
                              masks.softMaskRaw.get(), masks.softMask->getStream(), masks.maskWidth,
                              masks.maskHeight, masks.softMaskColours.get(),
                              masks.haveMatte ? masks.matte : nullptr, image.interpolate);
  } else if (masks.stencilMask->isStream()) {
    out_->drawMaskedImage(state_, ref, str, image.width, image.height, &colorMap,
                          masks.maskRaw.get(), masks.stencilMask->getStream(), masks.maskWidth,
                          masks.maskHeight, masks.maskInvert, image.interpolate);
  } else {
    out_->drawImage(state_, ref, str, image.width, image.height, &colorMap,
                    masks.colourKeyPairs > 0 ? masks.colourKey : nullptr, image.inlineImage,
                    image.interpolate);
  }
  countImage(image);
  return true;
}

void GfxInterpreter::countImage(const ImageParams& image) {
  // Multiplied in the wide type, since 65536 by 65536 would overflow an int. The cost is capped: a
  // 20 by 30 image counts 600, a 2000 by 2000 one counts 1000.
  const long long pixels = static_cast<long long>(image.width) * image.height;
  operationCount_ += static_cast<int>(std::min<long long>(pixels, 1000));
}

// "SMask", then "Mask" as a colour key or a stencil; false when a mask is
// present but unusable.
bool GfxInterpreter::readImageMasks(PdfDict* dict, bool inlineImage, int bits, int components,
                                    ImageMasks* masks) {
  ScopedObject softMask;
  // A soft mask stream hides any "Mask" entry. Inline images may carry a colour key, but not a
  // mask that is a stream.
  if (dict->lookup("SMask", softMask.out())->isStream()) {
    if (inlineImage) return false;
    return readSoftMask(dict, softMask.get(), components, masks);
  }
  ScopedObject mask;
  dict->lookup("Mask", mask.out());
  if (mask->isArray()) {
    readColourKey(mask->getArray(), bits, masks);
    return true;
  }
  // No mask at all is a valid result, and the image is drawn plain.
  if (!mask->isStream()) return true;
  if (inlineImage) return false;
  PdfDict* maskDict = mask->getStream()->getDict();
  if (!positiveInt(maskDict, "Width", "W", &masks->maskWidth) ||
      !positiveInt(maskDict, "Height", "H", &masks->maskHeight)) {
    return false;
  }
  ScopedObject isMask;
  lookupImageKey(maskDict, "ImageMask", "IM", isMask.out());
  // The mask stream must declare itself a stencil with "ImageMask true"; otherwise the whole image
  // is refused.
  if (!isMask->isBool() || !isMask->getBool()) return false;
  if (!readMaskInvert(maskDict, &masks->maskInvert)) return false;
  mask->copy(masks->stencilMask.out());
  dict->lookupRaw("Mask", masks->maskRaw.out());
  return true;
}

void GfxInterpreter::readColourKey(PdfArray* pairs, int bits, ImageMasks* masks) {
  // The largest sample value for this depth: 255 for 8 bits, 15 for 4.
  const long long maxSample = (1LL << bits) - 1;
  int count = 0;
  // Takes whole pairs only, so [10 20 30] gives the one pair 10 to 20 and the last number is
  // ignored.
  for (int i = 0; i + 1 < pairs->count() && count < ImageMasks::maxPairs; i += 2, ++count) {
    ScopedObject low, high;
    pairs->get(i, low.out());
    pairs->get(i + 1, high.out());
    if (!low->isInt() || !high->isInt() || low->getInt() < 0 || high->getInt() > maxSample ||
        high->getInt() < low->getInt()) {
      masks->colourKeyPairs = 0;  // a bad pair: drawn without a colour key
      return;
    }
    masks->colourKey[2 * count] = low->getInt();
    masks->colourKey[2 * count + 1] = high->getInt();
  }
  masks->colourKeyPairs = count;
}

// Unlike a bad matte, a bad size, depth, colour space or Decode array makes the whole image fail.
// The caller's softMask is filled only after those checks.
bool GfxInterpreter::readSoftMask(PdfDict* dict, PdfObject* softMask, int components,
                                  ImageMasks* masks) {
  PdfDict* maskDict = softMask->getStream()->getDict();
  int maskBits = 0;
  if (!positiveInt(maskDict, "Width", "W", &masks->maskWidth) ||
      !positiveInt(maskDict, "Height", "H", &masks->maskHeight) ||
      !positiveInt(maskDict, "BitsPerComponent", "BPC", &maskBits) || maskBits > 16) {
    return false;
  }
  ScopedObject space;
  lookupImageKey(maskDict, "ColorSpace", "CS", space.out());
  if (!space->isName()) return false;
  if (!isDeviceSpaceName(*space.get())) {
    ScopedObject found;
    if (lookupResource(&GfxResourceScope::getColorSpaces, space->getName(), found.out(), true)) {
      found->copy(space.out());
    }
  }
  // Tested after the lookup, so a resource name that resolves to DeviceGray is accepted as well.
  if (!space->isName("DeviceGray")) return false;
  ScopedObject decode;
  lookupImageKey(maskDict, "Decode", "D", decode.out());
  masks->softMaskColours = std::make_unique<ImageColorMap>(
      maskBits, decode.get(), GfxColorSpace::create(csDeviceGray));
  if (!masks->softMaskColours->isOk()) return false;

  ScopedObject matte;
  if (maskDict->lookup("Matte", matte.out())->isArray()) {
    PdfArray* values = matte->getArray();
    // The count must match the image's components and fit the matte array. Otherwise the entry is
    // reported and the mask is used without a matte.
    if (values->count() == components && components <= gfxColorMaxComps) {
      for (int i = 0; i < components; ++i) {
        ScopedObject v;
        values->get(i, v.out());
        if (!v->isNum()) reportError(errSyntaxError, position(), "Invalid Matte entry in soft mask");
        // A non-number reads as 0 and the matte still counts as present.
        masks->matte[i] = v->isNum() ? v->getNum() : 0;
      }
      masks->haveMatte = true;
    } else {
      reportError(errSyntaxError, position(), "Invalid Matte entry in soft mask");
    }
  }
  softMask->copy(masks->softMask.out());
  dict->lookupRaw("SMask", masks->softMaskRaw.out());
  return true;
}

void GfxInterpreter::readAlphaInData(Stream* str, PdfDict* dict, const ImageParams& image,
                                     ImageMasks* masks) {
  // The cast to JPXStream2 below depends on this check.
  if (str->getKind() != streamKindJPX) return;
  ScopedObject inData;
  dict->lookup("SMaskInData", inData.out());
  if (!inData->isInt() || inData->getInt() <= 0) return;
  // The alpha samples become an ordinary soft mask stream held by masks. softMaskRaw stays unset,
  // as no dictionary entry stands behind it.
  masks->softMask.out()->initStream(static_cast<JPXStream2*>(str)->makeAlphaStream());
  // The alpha is taken to have the image's own size, with 8 bits a sample and no Decode array.
  masks->maskWidth = image.width;
  masks->maskHeight = image.height;
  ScopedObject noDecode;
  noDecode.out()->initNull();
  masks->softMaskColours = std::make_unique<ImageColorMap>(8, noDecode.get(),
                                                           GfxColorSpace::create(csDeviceGray));
}

void GfxInterpreter::paintPatternStencil(PdfObject* ref, Stream* str, int width, int height,
                                         bool invert, bool inlineImage, bool interpolate) {
  // Confines the mask made from the stencil, and the path, to this one fill; restoreState ends
  // both.
  saveState();
  out_->setSoftMaskFromImageMask(state_, ref, str, width, height, invert, inlineImage,
                                 interpolate);
  // An image covers the unit square of user space, so filling that square with the pattern reaches
  // all of the stencil.
  state_->moveTo(0, 0);
  state_->lineTo(1, 0);
  state_->lineTo(1, 1);
  state_->lineTo(0, 1);
  state_->closePath();
  fillWithPattern(true);
  // The square must not remain as the current path for later operators.
  state_->clearPath();
  restoreState();
}
