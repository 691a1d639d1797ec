/*
 * Decodes the picture files a print job draws and keeps the results, so that pages drawing the
 * same file share one image. The first request for a path settles whether it is a metafile, which
 * decides if the asked width is part of the key. Failed decodes are kept as well, as null holders.
 */
#include "print/PrintPictureCache_p.h"

#include <pictor/Image.h>
#include <pictor/ImageFileFormatChecker.h>
#include <pictor/PictureFile.h>

CPrintPictureCache::CPrintPictureCache(NSFonts::IApplicationFonts* fonts) : m_pFonts(fonts) {}

CPrintPictureCache::~CPrintPictureCache() = default;

NSEditorApi::CKelRef<Aggplus::CImage> CPrintPictureCache::Picture(const std::wstring& path,
                                                                  int metafileWidth) {
  auto kind = m_metafiles.find(path);
  if (kind == m_metafiles.end()) {
    CImageFileFormatChecker checker;
    const bool metafile =
        checker.isImageFile(path) && CImageFileFormatChecker::IsMetafile(checker.eFileType);
    kind = m_metafiles.emplace(path, metafile).first;
  }
  // A raster file decodes alike whatever size it is drawn at.
  const auto key = std::make_pair(path, kind->second ? metafileWidth : 0);
  const auto kept = m_pictures.find(key);
  if (kept != m_pictures.end())
    return NSEditorApi::CKelRef<Aggplus::CImage>::Share(kept->second.get());

  auto picture = NSEditorApi::CKelRef<Aggplus::CImage>::Adopt(
      NSPictor::DecodePictureFile(path, m_pFonts, metafileWidth).release());
  const uint64_t pixels =
      picture ? uint64_t(picture->GetWidth()) * uint64_t(picture->GetHeight()) : 0;
  // m_nPixels never exceeds kMaxPixels, so this subtraction cannot wrap, while a sum of the two
  // counts could. A failed decode counts 0 pixels and therefore goes on to be kept.
  if (pixels > kMaxPixels - m_nPixels) return picture;
  m_nPixels += pixels;
  m_pictures[key] = NSEditorApi::CKelRef<Aggplus::CImage>::Share(picture.get());
  return picture;
}
