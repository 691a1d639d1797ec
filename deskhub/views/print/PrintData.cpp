#include "print/PrintData_p.h"

#include "print/PrintedPage_p.h"

#include <deskhub/MenuEvents.h>
#include <pictor/IRenderer.h>

namespace {

// The folder part of an address, up to and including its last '/'.
std::string BaseOf(const std::string& url) {
  const size_t query = url.find_first_of("?#");
  const size_t slash = url.rfind('/', query == std::string::npos ? url.size() : query);
  return slash == std::string::npos ? std::string() : url.substr(0, slash + 1);
}

bool IsAbsolute(const std::string& url) {
  return url.find("://") != std::string::npos || url.compare(0, 5, "data:") == 0;
}

}  // namespace

CPrintData::~CPrintData() {
  EndPrint();
}

void CPrintData::SetBaseUrls(bool flag) {
  const std::string base = BaseOf(m_sDocumentUrl);
  m_sImageBaseUrl = flag ? base : (IsAbsolute(m_sImageBase) ? m_sImageBase : base + m_sImageBase);
  m_sThemesBaseUrl = IsAbsolute(m_sThemesBase) ? m_sThemesBase : base + m_sThemesBase;
}

void CPrintData::BeginPrint(void* applicationFonts) {
  if (!m_pFonts) m_pFonts = applicationFonts;
  m_nCurrentPage = -1;
}

void CPrintData::DrawPage(NSEditorApi::CKelPrinterContextBase* context,
                          const CPrintSettings& settings, int index) {
  if (!context) return;
  const CPrintPagePlacement place = PlacePage(context, settings, index);
  if (!place.Valid) return;
  CPrintedPage page(m_arPages[size_t(index)], m_pNativePrintDocument.get(), index);
  CPlacedRaster raster(place);
  if (NSEditorApi::CKelRef<IRenderer> native = page.NativeRendererOf(context)) {
    context->SaveState();
    context->PrepareBitBlt(native.get(), 0, 0, raster.Width(), raster.Height(), place.X, place.Y,
                           place.Width, place.Height, place.Angle);
    context->InitRenderer(native.get(), nullptr);
    page.DrawOn(native.get());
    context->RestoreState();
    return;
  }
  if (!raster.Allocate()) return;
  page.DrawOn(raster.Renderer());
  raster.HandTo(context);
}

void CPrintData::EndPrint() {
  m_pNativePrintDocument.reset();
  m_arPages.clear();
}
