#include "pictor/PictureFile.h"

#include "pictor/GrObjectPtr.h"
#include "pictor/ImageFileFormatChecker.h"
#include "pictor/MetaFile.h"
#include "tessel/TemporaryFile.h"

namespace NSPictor {
namespace {

constexpr unsigned int kPngType = 4;

// The metafile rastered into a temporary PNG and decoded; null when it does not load.
std::unique_ptr<Aggplus::CImage> RasterOfMetafile(const std::wstring& path,
                                                  NSFonts::IApplicationFonts* fonts, int width) {
  GrObjectPtr<MetaFile::IMetaFile> metafile(MetaFile::Create(fonts));
  if (!metafile->LoadFromFile(path.c_str())) return nullptr;
  const NSFile::CTemporaryFile raster(L"KelMetafile_");
  if (raster.Path().empty()) return nullptr;
  metafile->ConvertToRaster(raster.Path().c_str(), kPngType, width);
  auto image = std::make_unique<Aggplus::CImage>(raster.Path());
  if (image->GetLastStatus() != Aggplus::Ok) return nullptr;
  return image;
}

}  // namespace

std::unique_ptr<Aggplus::CImage> DecodePictureFile(const std::wstring& path,
                                                   NSFonts::IApplicationFonts* fonts,
                                                   int metafileWidth) {
  if (path.empty()) return nullptr;
  auto image = std::make_unique<Aggplus::CImage>(path);
  if (image->GetLastStatus() == Aggplus::Ok && image->GetData()) return image;
  CImageFileFormatChecker checker;
  if (image->GetLastStatus() == Aggplus::InvalidParameter || !checker.isImageFile(path) ||
      !CImageFileFormatChecker::IsMetafile(checker.eFileType))
    return nullptr;
  return RasterOfMetafile(path, fonts, metafileWidth);
}

}  // namespace NSPictor
