// A printer context for tests: a sheet of a chosen resolution and size (A4 at 96 dpi unless
// set) that keeps the sizes of the rasters BitBlt is handed and hands out a renderer of its
// own when given one. Test programs only.
#pragma once

#include <deskhub/MenuEvents.h>
#include <pictor/IRenderer.h>

#include <utility>
#include <vector>

namespace kel_test {

class SheetContext : public NSEditorApi::CKelPrinterContextBase {
 public:
  int dpi = 96, left = 0, top = 0, width = 794, height = 1123;
  IRenderer* renderer = nullptr;  // handed out with an added reference
  std::vector<std::pair<int, int>> rasters;

  void GetLogicalDPI(int* x, int* y) override { *x = dpi, *y = dpi; }
  void GetPhysicalRect(int* l, int* t, int* w, int* h) override {
    *l = left, *t = top, *w = width, *h = height;
  }
  void GetPrintAreaSize(int* w, int* h) override { *w = width - 2 * left, *h = height - 2 * top; }
  void BitBlt(unsigned char*, const int&, const int&, const int& w, const int& h, const double&,
              const double&, const double&, const double&, const double&) override {
    rasters.emplace_back(w, h);
  }
  void* GetNativeRenderer() override {
    if (renderer) renderer->AddRef();
    return renderer;
  }
  void* GetNativeRendererUnsupportChecker() override { return nullptr; }
  void NewPage() override {}
  void InitRenderer(void*, void*) override {}
  void PrepareBitBlt(void*, const int&, const int&, const int&, const int&, const double&,
                     const double&, const double&, const double&, const double&) override {}
  void SetPageOrientation(int) override {}
  void SaveState() override {}
  void RestoreState() override {}
};

}  // namespace kel_test
