// The objects a font dictionary is built from: registered dictionaries and
// streams, the embedded font program, and metrics in PDF's 1000 units per em.
// Internal to the font builders.
//
// Ownership: what the section accepts, the section owns; null when it refuses.
// Thread: the document's. Failure: null.
#ifndef SCRIBO_FONTS_FONTOBJECTS_H
#define SCRIBO_FONTS_FONTOBJECTS_H

#include <cstdint>

#include "objects/Objects.h"
#include "objects/Stream.h"
#include "objects/Xref.h"

namespace Scribo {

// A dictionary registered in the section.
inline CDictObject* NewDict(CXref* xref) {
  auto* dict = new CDictObject();
  if (!xref->Add(dict)) {
    delete dict;
    return nullptr;
  }
  return dict;
}

// A stream dictionary registered in the section, compressed when written.
inline CDictObject* NewStream(CXref* xref) {
  auto* stream = new CDictObject(xref);
  if (!stream->IsIndirect()) {
    delete stream;
    return nullptr;
  }
  stream->SetFilter(STREAM_FILTER_FLATE_DECODE);
  return stream;
}

// The stream the font file is embedded in, named by the descriptor: FontFile3 for CFF
// outlines, FontFile2 for TrueType ones.
inline CDictObject* NewFontProgram(CXref* xref, CDictObject* descriptor, bool cff) {
  CDictObject* program = NewStream(xref);
  if (!program) return nullptr;
  if (cff) {
    program->Add("Subtype", "OpenType");
    descriptor->Add("FontFile3", program);
  } else {
    descriptor->Add("FontFile2", program);
  }
  return program;
}

// Empties a stream the font fills when it is written (program, maps, CIDSet): every write
// fills it anew from the codes used so far, so a second save does not append a second copy.
inline CStream* RestartStream(CDictObject* stream) {
  stream->SetStream(nullptr, new CMemoryStream());
  return stream->GetStream();
}

// Font units to 1000 units per em; without an em size the value stands as it is.
inline int32_t PerMille(int64_t value, int64_t unitsPerEm) {
  return int32_t(unitsPerEm ? value * 1000 / unitsPerEm : value);
}

}  // namespace Scribo

#endif  // SCRIBO_FONTS_FONTOBJECTS_H
