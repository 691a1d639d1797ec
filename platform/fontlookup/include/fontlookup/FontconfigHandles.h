// Owners of fontconfig's handles, for the code over fontconfig (this layer and the drawing
// layer's fonts). Thread: the owner's. Failure: none.
#pragma once

#include <fontconfig/fontconfig.h>

#include <memory>

namespace kel::fontlookup {

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};

using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
using ObjectSet = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;
using Config = std::unique_ptr<FcConfig, ConfigDeleter>;

}  // namespace kel::fontlookup
