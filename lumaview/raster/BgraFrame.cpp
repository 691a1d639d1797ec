/*
 * Holds one picture's pixels with their size and stride and an optional palette, and writes them
 * to an image file. SaveFile encodes into a temporary file in the target's folder and renames it
 * over the target as its last step, so a failed encoding leaves the old file as it was. The frame
 * owns both buffers and frees them with delete[], so they must come from new[].
 */
#include "BgraFrame.h"

#include <cximage/ximage.h>
#include <tessel/File.h>
#include <tessel/StringExt.h>

#include <cstdlib>
#include <filesystem>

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

// Takes over the buffer and frees the one held before; passing the held pointer again frees
// nothing. Size and stride stay as they are.
void CBgraFrame::put_Data(uint8_t* data) {
  if (data != m_pData) delete[] m_pData;
  m_pData = data;
}

namespace {

// The temporary file of one save; removed unless it was renamed over the target.
class PendingFile {
 public:
  // The target's own folder keeps the later rename within one file system.
  explicit PendingFile(const std::wstring& target) {
    std::wstring folder = NSFile::GetDirectoryName(target);
    if (folder.empty()) folder = L".";
    path_ = NSFile::CFileBinary::CreateTempFileWithUniqueName(folder, L".kel-save-");
  }
  ~PendingFile() {
    if (!path_.empty()) NSFile::CFileBinary::Remove(path_);
  }
  const std::wstring& Path() const { return path_; }
  // The target keeps its permissions; a new file gets rw-r--r--.
  bool ReplaceTarget(const std::wstring& target) {
    namespace fs = std::filesystem;
    const fs::path written(NSStringExt::WideToUtf8(path_));
    const fs::path replaced(NSStringExt::WideToUtf8(target));
    std::error_code error;
    fs::perms permissions = fs::perms::owner_read | fs::perms::owner_write |
                            fs::perms::group_read | fs::perms::others_read;
    const fs::file_status status = fs::status(replaced, error);
    if (!error && fs::exists(status)) permissions = status.permissions();
    fs::permissions(written, permissions, error);
    fs::rename(written, replaced, error);
    if (error) return false;
    // An empty path tells the destructor that there is nothing left to remove.
    path_.clear();
    return true;
  }

 private:
  std::wstring path_;
};

}  // namespace

bool CBgraFrame::SaveFile(const std::wstring& path, const uint32_t& type) {
  if (m_lWidth <= 0 || m_lHeight <= 0 || !m_pData) return false;
  const uint32_t width = uint32_t(m_lWidth);
  // A stride of 0 means packed rows of 4 bytes a pixel. Width 100 with stride -300 gives 300 bytes
  // a line and 24 bits a pixel.
  const uint32_t bytesPerLine = m_lStride != 0 ? uint32_t(std::abs(int64_t(m_lStride))) : 4 * width;
  const uint32_t bitsPerPixel = 8 * (bytesPerLine / width);

  // Declared before the file, so on an early return the file object goes first and the temporary
  // is removed after it.
  PendingFile pending(path);
  if (pending.Path().empty()) return false;
  NSFile::CFileBinary file;
  if (!file.CreateFileW(pending.Path())) return false;

  CxImage image;
  if (!image.CreateFromArray(m_pData, width, uint32_t(m_lHeight), bitsPerPixel, bytesPerLine,
                             m_lStride >= 0, !m_bIsRGBA))
    return false;
  if (m_pPalette)
    image.SetPalette(reinterpret_cast<const CxRgbQuad*>(m_pPalette), uint32_t(m_lPaletteColors));
  if (!image.Encode(file.GetFileNative(), type)) return false;
  if (!file.CloseFile()) return false;
  return pending.ReplaceTarget(path);
}
