// Image XObjects. This file holds the raw-sample and soft-mask loaders; a new image is a plain
// dictionary that becomes an indirect object of its section when a loader gives it a stream.
// The document creates images and owns them through its sections.
#pragma once

#include <cstddef>
#include <cstdint>

#include "objects/Objects.h"

namespace Scribo {

class CDocument;
class CStream;
class CXref;

class CXObject : public CDictObject {
 public:
  int GetDictType() const override { return dict_type_XOBJECT; }
};

class CImageDict : public CXObject {
 public:
  CImageDict(CXref* xref, CDocument* document);

  // 8-bit RGB samples, row by row, 3 bytes a pixel; written with Flate as DeviceRGB.
  // Nothing when the length does not cover width x height pixels.
  void LoadRaw(const uint8_t* data, size_t length, int width, int height);
  // The stream of 8-bit alpha samples (taken over) becomes a new grey image set as SMask.
  void LoadSMask(CStream* stream, int width, int height);
  void LoadSMask(const uint8_t* data, size_t length, int width, int height);
  // Whether SMask is an image with a stream and 8 bits per component.
  bool HaveSMask() const;
  int GetWidth() const;
  int GetHeight() const;

 private:
  // Registers the image with its stream and writes the common image entries.
  void Attach(CStream* stream, int width, int height, const char* colorSpace);

  CXref* m_pXref;
  CDocument* m_pDocument;
};

}  // namespace Scribo
