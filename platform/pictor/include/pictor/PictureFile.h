// Picture files for renderers that draw raster pictures: raster formats are decoded as they
// are, and metafiles the metafile player reads (WMF, EMF, SVG) are played into a raster first.
//
// Thread: any; each call uses its own objects. Failure: null, never an exception.
#pragma once

#include <memory>
#include <string>

#include "pictor/Image.h"

namespace NSFonts {
class IApplicationFonts;
}

namespace NSPictor {

// The decoded picture of the file, or null when pictor reads no picture from it (a device,
// a pipe or a file over Aggplus::CImage::kMaxFileBytes included). A metafile is rastered onto
// transparency, `metafileWidth` pixels wide with its height following its frame (in memory,
// no file is written); `fonts` may be null.
std::unique_ptr<Aggplus::CImage> DecodePictureFile(const std::wstring& path,
                                                   NSFonts::IApplicationFonts* fonts,
                                                   int metafileWidth);

}  // namespace NSPictor
