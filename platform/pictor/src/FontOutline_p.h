// Not part of the interface: the outline of one glyph of a FreeType face, unhinted and
// scaled to `size` points, as the font manager hands it out.
#pragma once

#include <vector>

#include "pictor/Fonts.h"

struct FT_FaceRec_;

namespace NSFonts {

bool GlyphOutline(FT_FaceRec_* face, unsigned int gid, double size,
                  std::vector<CGlyphOutlineStep>* steps);

}  // namespace NSFonts
