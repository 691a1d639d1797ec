/*
 * Loads a picture file into an image, first by decoding it directly and, if that fails and the
 * file is a metafile, by drawing it at the width asked for. Every failure gives null.
 */
#include "pictor/PictureFile.h"

#include "pictor/GrObjectPtr.h"
#include "pictor/ImageFileFormatChecker.h"
#include "pictor/MetaFile.h"

namespace NSPictor {

std::unique_ptr<Aggplus::CImage> DecodePictureFile(const std::wstring& path,
                                                   NSFonts::IApplicationFonts* fonts,
                                                   int metafileWidth) {
  if (path.empty()) return nullptr;
  auto image = std::make_unique<Aggplus::CImage>(path);
  if (image->GetLastStatus() == Aggplus::Ok && image->GetData()) return image;
  // A file that could not be read at all (a device, a pipe, too large) is not opened again.
  CImageFileFormatChecker checker;
  // The order matters: isImageFile fills in the eFileType that IsMetafile reads.
  if (image->GetLastStatus() == Aggplus::InvalidParameter || !checker.isImageFile(path) ||
      !CImageFileFormatChecker::IsMetafile(checker.eFileType))
    return nullptr;
  GrObjectPtr<MetaFile::IMetaFile> metafile(MetaFile::Create(fonts));
  if (!metafile->LoadFromFile(path.c_str())) return nullptr;
  std::unique_ptr<Aggplus::CImage> raster(metafile->ConvertToImage(metafileWidth, -1));
  // The raster is already owned here, so one that failed is freed on return.
  if (!raster || raster->GetLastStatus() != Aggplus::Ok || !raster->GetData()) return nullptr;
  return raster;
}

}  // namespace NSPictor
