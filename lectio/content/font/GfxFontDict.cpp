#include <cstdint>
#include <cstring>

#include "content/ScopedObject.h"
#include "content/font/GfxFont.h"
#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"

namespace {

// 32-bit FNV-1a over a serialisation of an object's contents, unfetched.
class DirectFontHash {
 public:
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
        unsigned char raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        for (unsigned char b : raw) byte(b);
        break;
      }
      case objString:
        byte('s');
        bytes(obj->getString()->cstr(), obj->getString()->length());
        break;
      case objName:
        byte('n');
        bytes(obj->getName(), int(std::strlen(obj->getName())));
        break;
      case objNull:
        byte('z');
        break;
      case objArray: {
        PdfArray* array = obj->getArray();
        byte('a');
        word(unsigned(array->count()));
        for (int i = 0; i < array->count(); ++i) {
          ScopedObject element;
          object(array->getRaw(i, element.out()));
        }
        break;
      }
      case objDict: {
        PdfDict* dict = obj->getDict();
        byte('d');
        word(unsigned(dict->count()));
        for (int i = 0; i < dict->count(); ++i) {
          const char* key = dict->getKey(i);
          bytes(key, int(std::strlen(key)));
          ScopedObject value;
          object(dict->getValueRaw(i, value.out()));
        }
        break;
      }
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

  int result() const {
    const uint32_t folded = h_ ^ (h_ >> 31);
    return int(folded & 0x7fffffffu);
  }

 private:
  void byte(unsigned b) {
    h_ ^= b & 0xff;
    h_ *= 16777619u;
  }
  void word(unsigned w) {
    for (int i = 0; i < 4; ++i) byte(w >> (8 * i));
  }
  void bytes(const char* p, int n) {
    for (int i = 0; i < n; ++i) byte(static_cast<unsigned char>(p[i]));
  }

  uint32_t h_ = 0x811c9dc5u;
};

}  // namespace

int GfxFontDict::hashDirectFont(const PdfObject* fontDict) {
  DirectFontHash hash;
  hash.object(fontDict);
  return hash.result();
}

GfxFontDict::GfxFontDict(XRefTable* xref, const PdfRef* fontDictRef, PdfDict* fontDict) {
  for (int i = 0; i < fontDict->count(); ++i) {
    const char* key = fontDict->getKey(i);
    ScopedObject raw, fetched;
    fontDict->getValueRaw(i, raw.out());
    fontDict->getValue(i, fetched.out());
    if (!fetched.get()->isDict()) {
      reportError(errSyntaxError, -1, "font resource is not a dictionary");
      continue;
    }
    PdfRef identity;
    if (raw.get()->isRef()) {
      if (GfxFont* known = findByRef(raw.get()->getRef())) {
        byName_[key] = known;
        continue;
      }
      identity = raw.get()->getRef();
    } else if (fontDictRef) {
      identity = PdfRef{i, fontDictRef->num + 100000};
    } else {
      identity = PdfRef{hashDirectFont(fetched.get()), 100000};
    }
    std::unique_ptr<GfxFont> font(GfxFont::makeFont(xref, key, identity, fetched.get()->getDict()));
    if (!font->isValid()) continue;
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
