// The format of a picture file from its first bytes, never from its name.
//
// Codes: the raster formats carry the picture kit's numbers (1 BMP, 2 GIF, 3 JPEG, 4 PNG,
// 6 TIFF, 11 JPEG 2000 file, 12 JPEG 2000 code stream); metafiles 10 WMF, 21 EMF, 23 SVM,
// 24 SVG; 0 unknown. Any thread; the file is read, never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum EImageFileFormat {
  c_nImageFormatUnknown = 0,
  c_nImageFormatBmp = 1,
  c_nImageFormatGif = 2,
  c_nImageFormatJpeg = 3,
  c_nImageFormatPng = 4,
  c_nImageFormatTiff = 6,
  c_nImageFormatWmf = 10,
  c_nImageFormatJp2 = 11,
  c_nImageFormatJ2k = 12,
  c_nImageFormatEmf = 21,
  c_nImageFormatSvm = 23,
  c_nImageFormatSvg = 24,
};

class CImageFileFormatChecker {
 public:
  // True when the file is a picture of a known format; its code is then in eFileType.
  bool isImageFile(const std::wstring& path);
  // The format of bytes held in memory.
  static int FormatOfBuffer(const uint8_t* data, size_t size);
  static bool IsMetafile(int format) {
    return format == c_nImageFormatWmf || format == c_nImageFormatEmf ||
           format == c_nImageFormatSvm || format == c_nImageFormatSvg;
  }

  int eFileType = c_nImageFormatUnknown;
};
