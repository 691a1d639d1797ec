/*
 * Dispatches on the exact text of the manager's kind and changes the declared type only where it
 * does not already fit that kind. The TrueType and CFF corrections keep simple fonts simple and
 * CID fonts CID, while the two Type 1 kinds fall back to one fixed type.
 */
#include "reader/FontTypeCorrection.h"

#include <initializer_list>

namespace Lectio {
namespace {

bool OneOf(GfxFontType type, std::initializer_list<GfxFontType> types) {
  for (GfxFontType t : types)
    if (t == type) return true;
  return false;
}

GfxFontType TrueTypeFound(GfxFontType type) {
  if (OneOf(type, {fontType1COT, fontTrueType, fontTrueTypeOT, fontCIDType0COT, fontCIDType2,
                   fontCIDType2OT}))
    return type;
  if (type == fontType1 || type == fontType1C) return fontType1COT;
  if (type == fontCIDType0 || type == fontCIDType0C) return fontCIDType0COT;
  return type;
}

GfxFontType CffFound(GfxFontType type) {
  if (OneOf(type, {fontType1C, fontType1COT, fontTrueTypeOT, fontCIDType0C, fontCIDType0COT,
                   fontCIDType2, fontCIDType2OT}))
    return type;
  // Only plain fontTrueType changes here; fontTrueTypeOT has already been returned unchanged by
  // the list above.
  if (type == fontType1 || type == fontTrueType) return fontType1C;
  if (type == fontCIDType0) return fontCIDType0C;
  return type;
}

}  // namespace

GfxFontType CorrectedFontType(GfxFontType declared, const std::wstring& managerKind) {
  if (managerKind == L"TrueType") return TrueTypeFound(declared);
  // Any other declared type, a CID one included, becomes fontType1.
  if (managerKind == L"Type 1")
    return declared == fontType1 || declared == fontType1C ? declared : fontType1;
  if (managerKind == L"CID Type 1")
    return OneOf(declared, {fontCIDType0, fontCIDType0C, fontCIDType0COT, fontCIDType2OT})
               ? declared
               : fontCIDType0;
  if (managerKind == L"CFF") return CffFound(declared);
  return declared;
}

}  // namespace Lectio
