// Not part of the interface: the pictures of one print job, each decoded once for all the
// pages that draw it.
//
// Threads: the thread that delivers the print events (see CPrintData).
#pragma once

#include <deskhub/KelRef.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace Aggplus {
class CImage;
}
namespace NSFonts {
class IApplicationFonts;
}

class CPrintPictureCache {
 public:
  // Pixels the kept pictures hold at most together (1 GiB of samples); a picture beyond
  // them is decoded for each draw.
  static constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

  // `fonts` (may be null) draw the text of metafiles and must outlive the cache.
  explicit CPrintPictureCache(NSFonts::IApplicationFonts* fonts);
  ~CPrintPictureCache();
  CPrintPictureCache(const CPrintPictureCache&) = delete;
  CPrintPictureCache& operator=(const CPrintPictureCache&) = delete;

  // The picture of the file, decoded on first use: a raster file once, a metafile once for
  // each raster width asked (`metafileWidth` pixels). Null when pictor reads no picture from
  // it; a file that failed once is not read again.
  NSEditorApi::CKelRef<Aggplus::CImage> Picture(const std::wstring& path, int metafileWidth);

 private:
  NSFonts::IApplicationFonts* m_pFonts;
  std::map<std::wstring, bool> m_metafiles;  // by path: whether the file is a metafile
  std::map<std::pair<std::wstring, int>, NSEditorApi::CKelRef<Aggplus::CImage>> m_pictures;
  uint64_t m_nPixels = 0;
};
