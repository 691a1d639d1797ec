// Image XObjects: JPEG and JPEG 2000 data written as they stand, raw RGB samples, 1-bit
// images and stencil masks through the document's JBIG2 groups, and soft masks of 8-bit
// alpha. A new image is a plain dictionary that becomes an indirect object of its section
// when a loader gives it a stream. The document creates images and owns them through their
// sections. One thread at a time; loaders that cannot get their data leave the image (or
// the part concerned) without it (the file loaders answer false).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "objects/Objects.h"

namespace NSImages {
class CPixJbig2;
}

namespace Scribo {

class CDocument;
class CHeldFile;
class CStream;
class CXref;

class CXObject : public CDictObject {
 public:
  int GetDictType() const override { return dict_type_XOBJECT; }
};

class CImageDict : public CXObject {
 public:
  CImageDict(CXref* xref, CDocument* document);

  // JPEG bytes (copied), written as DCTDecode, DeviceGray or DeviceRGB.
  void LoadJpeg(const uint8_t* data, size_t length, int width, int height, bool grey);
  // A JPEG file, held open now and read when the document is written (CHeldFile: a file
  // changed in place meanwhile fails the save). A file whose first 20 bytes carry Photoshop's
  // mark is decoded and encoded again (quality 85) in memory instead. False when the file
  // cannot be opened (nothing is attached then).
  bool LoadJpeg(const std::wstring& path, int width, int height, bool grey);
  // A JPEG 2000 file, held in the same way; JPXDecode, DeviceRGB.
  bool LoadJpx(const std::wstring& path, int width, int height);
  // JPEG 2000 bytes (copied).
  void LoadJpx(const uint8_t* data, size_t length, int width, int height);
  // 8-bit RGB samples, row by row, 3 bytes a pixel; written with Flate as DeviceRGB.
  // Nothing when the length does not cover width x height pixels.
  void LoadRaw(const uint8_t* data, size_t length, int width, int height);
  // A 1-bit DeviceGray image (ink black) encoded as JBIG2 in the document's open group.
  void LoadBW(const NSImages::CPixJbig2* pix, int width, int height);
  // A JBIG2 stencil mask (ink painted) made as a new image and set as this image's Mask.
  void LoadMask(const NSImages::CPixJbig2* pix, int width, int height);
  // The stream of 8-bit alpha samples (taken over) becomes a new grey image set as SMask.
  void LoadSMask(CStream* stream, int width, int height);
  void LoadSMask(const uint8_t* data, size_t length, int width, int height);
  // An SMask of the fourth byte of each 4-byte pixel, scaled by alpha / 255; `flip` takes
  // the rows from the last to the first. Nothing in PDF/A mode. The raster is only read.
  void LoadSMaskFromBGRA(const uint8_t* bgra, int width, int height, uint8_t alpha, bool flip);
  // Multiplies the SMask by alpha / 255, or gives the image an SMask of alpha everywhere:
  // of the image's size up to 2^20 pixels, else of one pixel (the same drawing), so that a
  // size a picture file only claims costs nothing.
  void AddTransparency(uint8_t alpha);
  // Whether SMask is an image with a stream and 8 bits per component.
  bool HaveSMask() const;
  int GetWidth() const;
  int GetHeight() const;

 private:
  // Registers the image with its stream and writes the common image entries; a null
  // colour space writes none (stencil masks).
  void Attach(CStream* stream, int width, int height, const char* colorSpace, int bits,
              uint32_t filter);
  // The picture file held through the document (shared by every draw of it), or alone.
  std::shared_ptr<CHeldFile> PinFile(const std::wstring& path);
  // The JBIG2 part of LoadBW and LoadMask: an empty stream filled when the group flushes.
  void LoadJbig2(const NSImages::CPixJbig2* pix, int width, int height, const char* colorSpace);

  CXref* m_pXref;
  CDocument* m_pDocument;
};

}  // namespace Scribo
