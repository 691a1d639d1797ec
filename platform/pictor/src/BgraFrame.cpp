/*
 * Empties a frame and saves its picture to a file. The frame owns its pixel and palette arrays,
 * made with new[]; the destructor goes through Clear, which leaves the fields in a state where a
 * second call frees nothing. SaveFile copies the pixels into a CxImage and encodes that to a
 * temporary path, so the target is replaced only once the encoded file has closed without error.
 */
#include "pictor/BgraFrame.h"

#include <cximage/ximage.h>
#include <tessel/File.h>
#include <tessel/FileReplace.h>

#include <cstdlib>

CBgraFrame::CBgraFrame() = default;

CBgraFrame::~CBgraFrame() { Clear(); }

void CBgraFrame::Clear() {
  delete[] m_pData;
  delete[] m_pPalette;
  m_lFirst = 0;
  m_lWidth = 0;
  m_lHeight = 0;
  m_lStride = 0;
  m_pData = nullptr;
  m_pPalette = nullptr;
  m_lPaletteColors = 0;
  m_bFlag = 0;
  m_dValue = -1.0;
  m_bIsRGBA = false;
}

void CBgraFrame::put_Data(uint8_t* data) {
  if (data != m_pData) delete[] m_pData;
  m_pData = data;
}

bool CBgraFrame::SaveFile(const std::wstring& path, const uint32_t& type) {
  if (m_lWidth <= 0 || m_lHeight <= 0 || !m_pData) return false;
  const uint32_t width = uint32_t(m_lWidth);
  const uint32_t bytesPerLine = m_lStride != 0 ? uint32_t(std::abs(int64_t(m_lStride))) : 4 * width;
  // Whole bytes per pixel come from the row length: 101 pixels in 304 bytes give 3, so 24 bits.
  const uint32_t bitsPerPixel = 8 * (bytesPerLine / width);

  // The picture is checked before any file is made beside the target.
  CxImage image;
  if (!image.CreateFromArray(m_pData, width, uint32_t(m_lHeight), bitsPerPixel, bytesPerLine,
                             m_lStride >= 0, !m_bIsRGBA))
    return false;
  if (m_pPalette)
    image.SetPalette(reinterpret_cast<const CxRgbQuad*>(m_pPalette), uint32_t(m_lPaletteColors));

  NSFile::CFileReplacement replacement(path);
  if (replacement.Status() != NSFile::EFileReplace::Done) return false;
  NSFile::CFileBinary file;
  if (!file.CreateFileW(replacement.TemporaryPath())) return false;
  if (!image.Encode(file.GetFileNative(), type)) return false;
  if (!file.CloseFile()) return false;
  return replacement.Commit() == NSFile::EFileReplace::Done;
}
