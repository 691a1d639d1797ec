// Shading and pattern dictionaries, with mesh data as the stream bytes
// ("<<dict>>\0bytes"). Every decoded triangle and patch is read back and
// coloured.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "content/ScopedObject.h"
#include "content/shading/GfxPattern.h"
#include "content/shading/GfxShading.h"
#include "content/fuzz/fuzz_objects.h"

namespace {

// Turns one input into an object and tries it both as a shading and as a pattern. Whatever parses
// is copied, and colourMesh picks the class to cast to from getType(), then reads the geometry and
// asks for colours. A shading is walked twice, as original and as copy, while a pattern is walked
// only through its copy.
void colourMesh(GfxShading* shading) {
  ColorValue color;
  double c0[gfxColorMaxComps], c1[gfxColorMaxComps], c2[gfxColorMaxComps];
  double x0, y0, x1, y1, x2, y2;
  switch (shading->getType()) {
    case 1:
      static_cast<GfxFunctionShading*>(shading)->getColor(0.5, 0.5, &color);
      break;
    case 2:
    case 3:
      static_cast<GfxAxialOrRadialShading*>(shading)->getColor(0.5, &color);
      break;
    case 4:
    case 5: {
      auto* mesh = static_cast<GfxGouraudTriangleShading*>(shading);
      for (int i = 0; i < mesh->getNTriangles(); ++i) {
        // Each colour buffer holds gfxColorMaxComps numbers, as the mesh decides how many it
        // writes.
        mesh->getTriangle(i, &x0, &y0, c0, &x1, &y1, c1, &x2, &y2, c2);
        mesh->getColor(c2, &color);
      }
      break;
    }
    default: {
      auto* mesh = static_cast<GfxPatchMeshShading*>(shading);
      GfxPatch patch;
      for (int i = 0; i < mesh->getNPatches(); ++i) {
        mesh->getPatch(i, &patch);
        mesh->getColor(patch.color[1][1], &color);
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  // Declared before obj so that they are destroyed after it: the stream in obj reads from these
  // strings.
  std::string text, bytes;
  ScopedObject obj;
  contentfuzz::objectFromInput(data, size, &text, &bytes, obj.out());
  if (std::unique_ptr<GfxShading> shading = GfxShading::parse(obj.get())) {
    colourMesh(shading.get());
    // The temporary copy lives until the end of the full expression, so it outlasts the call.
    colourMesh(shading->copy().get());
  }
  if (std::unique_ptr<GfxPattern> pattern = GfxPattern::parse(obj.get())) {
    std::unique_ptr<GfxPattern> copy = pattern->copy();
    if (copy->getType() == 2) colourMesh(static_cast<GfxShadingPattern*>(copy.get())->getShading());
  }
  return 0;
}
