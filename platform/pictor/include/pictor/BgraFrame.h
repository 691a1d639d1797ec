// The in-memory raster: one picture as rows of 8-bit samples, and its writer into a
// picture file of a chosen format through the picture encoders kit.
//
// Owner: the caller, on one thread (a viewer's GUI thread). The frame owns the buffers given
// to put_Data and the palette, and frees both with delete[]. SaveFile answers false on every
// failure and never changes the frame.
#pragma once

#include <cstdint>
#include <string>

class CBgraFrame {
 public:
  CBgraFrame();
  ~CBgraFrame();
  CBgraFrame(const CBgraFrame&) = delete;
  CBgraFrame& operator=(const CBgraFrame&) = delete;

  void put_Width(const int32_t& width) { m_lWidth = width; }
  void put_Height(const int32_t& height) { m_lHeight = height; }
  // Bytes from one row to the next; negative: the buffer starts with the bottom row;
  // 0: 4 x width.
  void put_Stride(const int32_t& stride) { m_lStride = stride; }
  // Takes over the buffer (new[]); a buffer handed earlier is freed.
  void put_Data(uint8_t* data);
  // Takes over `pixels` (new[]) as a width x height picture of 32-bit rows, top row first.
  void AttachPixels(uint8_t* pixels, int32_t width, int32_t height) {
    put_Width(width);
    put_Height(height);
    put_Stride(4 * width);
    put_Data(pixels);
  }
  // Hands the pixel buffer to the caller (who frees it with delete[]); the frame keeps none.
  uint8_t* DetachData() {
    uint8_t* data = m_pData;
    m_pData = nullptr;
    return data;
  }

  int32_t get_Width() const { return m_lWidth; }
  int32_t get_Height() const { return m_lHeight; }
  int32_t get_Stride() const { return m_lStride; }
  uint8_t* get_Data() const { return m_pData; }

  // Writes the picture to `path` in the format `type` names (the kit's format numbers: 1 BMP,
  // 2 GIF, 3 JPEG, 4 PNG, 5 ICO, 6 TIFF, 7 TGA, 8 PCX, 11 JP2, 12 JPC, 13 PGX, 14 PNM, 17 MNG).
  // The picture goes to a temporary file beside the target, which replaces the target only
  // once it is complete: a failure leaves an existing file as it was.
  bool SaveFile(const std::wstring& path, const uint32_t& type);

  // Decodes a PNG or JPEG file into 32-bit blue-green-red-alpha rows, top row first (the
  // frame's earlier picture goes). False when the file is not such a picture.
  bool OpenFile(const std::wstring& path);
  // True when every pixel has equal red, green and blue (32-bit pictures only).
  bool IsGrayScale() const;
  // Quality of Encode's JPEG, 1..100 (85 unless set).
  void SetJpegQuality(int quality) { m_nJpegQuality = quality; }
  // Encodes the 32-bit picture into a new[] buffer the caller frees with delete[]. Only
  // JPEG (type 3, baseline, RGB, alpha dropped) is written; false for any other type.
  bool Encode(uint8_t*& buffer, int& size, unsigned int type) const;

 private:
  void Clear();

  int32_t m_lFirst = 0;  // unused by this program
  int32_t m_lWidth = 0;
  int32_t m_lHeight = 0;
  int32_t m_lStride = 0;
  uint8_t* m_pData = nullptr;
  uint8_t* m_pPalette = nullptr;
  int32_t m_lPaletteColors = 0;
  uint8_t m_bFlag = 0;         // unused by this program
  double m_dValue = -1.0;      // unused by this program
  bool m_bIsRGBA = false;      // true: 32-bit samples are red, green, blue, alpha
  int m_nJpegQuality = 85;
};
