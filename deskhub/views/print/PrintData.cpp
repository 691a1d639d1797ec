#include "print/PrintData_p.h"

#include <algorithm>
#include <cmath>

namespace {

// The paper a context that tells nothing prints on: A4 portrait at 96 dpi.
constexpr double kPaperWidthMm = 210;
constexpr double kPaperHeightMm = 297;
constexpr double kDevicePixelsPerMm = 96 / 25.4;
constexpr double kQuarterTurn = 1.5707963267948966;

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

void CPrintData::DrawPage(NSEditorApi::CKelPrinterContextBase* context, int fitMode, int index) {
  (void)context, (void)fitMode;
  if (index < 0 || index >= static_cast<int>(m_arPages.size())) return;
  if (m_pNativePrintDocument) m_pNativePrintDocument->Draw(nullptr, index);
}

CPrintPagePlacement CPrintData::PlacePage(NSEditorApi::CKelPrinterContextBase* context, int fitMode,
                                          int index) const {
  (void)context;
  CPrintPagePlacement place;
  if (index < 0 || index >= static_cast<int>(m_arPages.size())) return place;
  const CPrintPageRecord& page = m_arPages[index];
  place.PaperWidth = kPaperWidthMm;
  place.PaperHeight = kPaperHeightMm;
  place.PageWidth = page.Width;
  place.PageHeight = page.Height;
  if (!(page.Width > 0) || !(page.Height > 0)) return place;

  // A landscape page on portrait paper is turned by a quarter.
  const bool turn = page.Width > page.Height;
  const double width = turn ? page.Height : page.Width;
  const double height = turn ? page.Width : page.Height;
  double scale = std::min(kPaperWidthMm / width, kPaperHeightMm / height);
  if (fitMode == 0) scale = std::min(scale, 1.0);  // mode 0 never enlarges
  const double drawnWidth = page.Width * scale * kDevicePixelsPerMm;
  const double drawnHeight = page.Height * scale * kDevicePixelsPerMm;
  place.Width = drawnWidth;
  place.Height = drawnHeight;
  place.X = (kPaperWidthMm * kDevicePixelsPerMm - drawnWidth) / 2;
  place.Y = (kPaperHeightMm * kDevicePixelsPerMm - drawnHeight) / 2;
  place.Angle = turn ? kQuarterTurn : 0;
  place.Valid = true;
  return place;
}

void CPrintData::EndPrint() {
  m_pNativePrintDocument.reset();
  m_arPages.clear();
}
