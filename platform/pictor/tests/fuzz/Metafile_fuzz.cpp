// Loads arbitrary bytes as a metafile and plays it onto a renderer that checks what it is
// handed: every coordinate, size and picture must be sound (no drawing happens, so a run
// covers the records rather than the rasteriser, whose tests are its own).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pictor/GrObjectPtr.h"
#include "pictor/Image.h"
#include "pictor/MetaFile.h"
#include "pictor/NullRenderer.h"

namespace {

void Check(bool sound) {
  if (!sound) std::abort();
}
bool Finite(double v) { return std::isfinite(v); }

class CheckingRenderer : public CNullRenderer {
 public:
  long put_PenSize(const double& v) override { return Check(Finite(v) && v >= 0), 0; }
  long put_FontSize(const double& v) override { return Check(Finite(v) && v > 0), 0; }
  long PathCommandMoveTo(const double& x, const double& y) override { return Check(Finite(x) && Finite(y)), 0; }
  long PathCommandLineTo(const double& x, const double& y) override { return Check(Finite(x) && Finite(y)), 0; }
  long PathCommandCurveTo(const double& x1, const double& y1, const double& x2, const double& y2, const double& x3,
                          const double& y3) override {
    return Check(Finite(x1) && Finite(y1) && Finite(x2) && Finite(y2) && Finite(x3) && Finite(y3)), 0;
  }
  long PenDashPattern(double* pattern, long count) override {
    for (long i = 0; i < count; ++i) Check(Finite(pattern[i]) && pattern[i] >= 0);
    return 0;
  }
  long SetTransform(const double& a, const double& b, const double& c, const double& d, const double& e,
                    const double& f) override {
    return Check(Finite(a) && Finite(b) && Finite(c) && Finite(d) && Finite(e) && Finite(f)), 0;
  }
  long CommandDrawText(const std::wstring&, const double& x, const double& y, const double&,
                       const double&) override {
    return Check(Finite(x) && Finite(y)), 0;
  }
  long DrawImage(IGrObject* object, const double& x, const double& y, const double& w,
                 const double& h) override {
    auto* image = dynamic_cast<Aggplus::CImage*>(object);
    Check(image && image->GetLastStatus() == Aggplus::Ok && Finite(x) && Finite(y) && w >= 0 && h >= 0);
    // Every pixel of the picture handed over must be readable.
    const uint8_t* last = image->GetData() + uint64_t(image->GetStride()) * image->GetHeight() - 1;
    volatile uint8_t sink = *last;
    (void)sink;
    return 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NSPictor::GrObjectPtr<MetaFile::IMetaFile> meta(MetaFile::Create(nullptr));
  if (meta->LoadFromBuffer(data, size)) {
    CheckingRenderer renderer;
    meta->DrawOnRenderer(&renderer, 0, 0, 20, 20);
  }
  return 0;
}
