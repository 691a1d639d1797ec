/*
 * Builds the fonts of one font resource dictionary and finds them again by resource name or by
 * reference. The constructor gives every dictionary entry an identity: its own reference, a pair
 * made from the entry's index and the enclosing dictionary's number, or a hash of its contents.
 * The hash and the longer content key come from the same serialiser, run without and with lengths.
 * The font list owns the fonts, while the name table only points into it.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "content/ScopedObject.h"
#include "content/font/GfxFont.h"
#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"

namespace {

// A serialisation of an object's contents, unfetched: the bytes the identity hash mixes,
// or with `withLengths` a form that also tells apart contents whose texts run together
// (a key "An" with the name "x" against a key "A" with the name "nx").
class DirectFontBytes {
 public:
  explicit DirectFontBytes(bool withLengths) : withLengths_(withLengths) {}

  void object(const PdfObject* obj) {
    switch (obj->getType()) {
      case objBool:
        byte('b');
        byte(obj->getBool() ? 1 : 0);
        break;
      case objInt:
        byte('i');
        word(unsigned(obj->getInt()));
        break;
      case objReal: {
        byte('r');
        const double value = obj->getReal();
        char raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        bytes_.append(raw, sizeof raw);
        break;
      }
      case objString:
        byte('s');
        text(obj->getString()->cstr(), obj->getString()->length());
        break;
      case objName:
        byte('n');
        text(obj->getName(), int(std::strlen(obj->getName())));
        break;
      case objNull:
        byte('z');
        break;
      case objArray:
        array(obj->getArray());
        break;
      case objDict:
        dict(obj->getDict());
        break;
      // A reference is written as its two numbers and not followed, so a loop that runs through
      // references cannot make the recursion endless.
      case objRef:
        byte('f');
        word(unsigned(obj->getRefNum()));
        word(unsigned(obj->getRefGen()));
        break;
      case objStream:
        break;
      default:
        byte('u');
        break;
    }
  }

  const std::string& bytes() const { return bytes_; }

 private:
  void array(PdfArray* array) {
    byte('a');
    word(unsigned(array->count()));
    for (int i = 0; i < array->count(); ++i) {
      ScopedObject element;
      object(array->getRaw(i, element.out()));
    }
  }
  void dict(PdfDict* dict) {
    byte('d');
    word(unsigned(dict->count()));
    // Entries go in stored order, unsorted: the same keys and values in another order give other
    // bytes, hence another key.
    for (int i = 0; i < dict->count(); ++i) {
      const char* key = dict->getKey(i);
      text(key, int(std::strlen(key)));
      ScopedObject value;
      object(dict->getValueRaw(i, value.out()));
    }
  }
  void byte(unsigned b) { bytes_.push_back(char(b & 0xff)); }
  void word(unsigned w) {
    for (int i = 0; i < 4; ++i) byte(w >> (8 * i));
  }
  void text(const char* p, int n) {
    if (withLengths_) word(unsigned(n));
    bytes_.append(p, size_t(n));
  }

  bool withLengths_;
  std::string bytes_;
};

// 32-bit FNV-1a, folded to 31 bits.
int foldedFnv1a(const std::string& bytes) {
  uint32_t h = 0x811c9dc5u;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  // The shift brings the top bit down to bit 0 before the mask drops it, so it still counts and
  // the result is never negative: 0x80000000 becomes 0x80000001, then 1.
  const uint32_t folded = h ^ (h >> 31);
  return int(folded & 0x7fffffffu);
}

}  // namespace

int GfxFontDict::hashDirectFont(const PdfObject* fontDict) {
  DirectFontBytes serialised(false);
  serialised.object(fontDict);
  return foldedFnv1a(serialised.bytes());
}

std::string GfxFontDict::directFontKey(const PdfObject* fontDict) {
  DirectFontBytes serialised(true);
  serialised.object(fontDict);
  return serialised.bytes();
}

GfxFontDict::GfxFontDict(XRefTable* xref, const PdfRef* fontDictRef, PdfDict* fontDict) {
  for (int i = 0; i < fontDict->count(); ++i) {
    const char* key = fontDict->getKey(i);
    // The raw value shows whether the entry is a reference, which decides the identity; the
    // fetched one holds the dictionary itself.
    ScopedObject raw, fetched;
    fontDict->getValueRaw(i, raw.out());
    fontDict->getValue(i, fetched.out());
    if (!fetched.get()->isDict()) {
      reportError(errSyntaxError, -1, "font resource is not a dictionary");
      continue;
    }
    PdfRef identity;
    std::string contentKey;
    if (raw.get()->isRef()) {
      if (GfxFont* known = findByRef(raw.get()->getRef())) {
        // Two names for one reference share a single font object.
        byName_[key] = known;
        continue;
      }
      identity = raw.get()->getRef();
    } else if (fontDictRef) {
      identity = PdfRef{i, fontDictRef->num + 100000};
    } else {
      identity = PdfRef{hashDirectFont(fetched.get()), 100000};
      contentKey = directFontKey(fetched.get());
    }
    std::unique_ptr<GfxFont> font(GfxFont::makeFont(xref, key, identity, fetched.get()->getDict()));
    // A font dropped here leaves its name unset, so lookup() returns null for it unless another
    // entry sets it.
    if (!font->isValid()) continue;
    font->directContentKey = std::move(contentKey);
    // The pointer must be taken before the move empties `font`; it stays good as the list grows,
    // because only the owning pointers are moved.
    byName_[key] = font.get();
    fonts_.push_back(std::move(font));
  }
}

GfxFontDict::~GfxFontDict() = default;

GfxFont* GfxFontDict::lookup(const char* resourceName) const {
  auto it = byName_.find(resourceName);
  return it == byName_.end() ? nullptr : it->second;
}

GfxFont* GfxFontDict::findByRef(PdfRef ref) const {
  for (const auto& font : fonts_)
    if (font->fontRef.num == ref.num && font->fontRef.gen == ref.gen) return font.get();
  return nullptr;
}
