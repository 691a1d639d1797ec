// CPdfRenderer: links to addresses and to places in the document.
#include "scribo/PdfRenderer.h"

#include <algorithm>

#include <charmorph/Charmorph.h>
#include <tessel/StringExt.h>

#include "PathCommands_p.h"
#include "document/Annotation.h"
#include "document/Catalog.h"
#include "document/Document.h"
#include "document/Pages.h"
#include "renderer/Guarded_p.h"

using ScriboRenderer::kPointsPerMm;

// Puts a clickable rectangle for the address on the current page. Without a valid page nothing is
// made and the call still returns 0; 1 means the address or the annotation was refused. The
// tooltip is not used.
long CPdfRenderer::AddHyperlink(const double& x, const double& y, const double& w,
                                const double& h, const std::wstring& url,
                                const std::wstring& tooltip) try {
  (void)tooltip;
  if (!IsPageValid()) return 0;
  std::string address;
  // The normalised form is preferred; text that the normaliser refuses is converted to UTF-8 as it
  // stands.
  if (!NSCharmorph::CCharmorph::SASLprepToUtf8(url, address))
    address = NSStringExt::WideToUtf8(url);
  // A string object would cut the address at a zero byte or at its limit: a different link.
  if (!Scribo::StringKeepsWhole(address)) return 1;
  const Scribo::TRect rect = ScriboRenderer::PageRect(x, y, w, h, m_pPage->GetHeight());
  return m_pDocument->CreateUriLinkAnnot(m_pPage, rect, address.c_str()) ? 0 : 1;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::AddLink(const double& x, const double& y, const double& w, const double& h,
                           const double& destX, const double& destY, const int& destPage) try {
  if (!IsPageValid() || m_pDocument->GetPagesCount() == 0) return 0;
  // The link keeps its own page and its millimetre values, because it may be written after the
  // renderer has moved on to another page.
  const TPendingLink link{m_pPage, x, y, w, h, destX, destY, static_cast<unsigned int>(destPage)};
  if (destPage >= 0 && destPage < m_pDocument->GetPagesCount()) return WriteLink(link) ? 0 : 1;
  m_vPendingLinks.push_back(link);
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

// Turns the stored millimetres into a destination and an annotation. The first test keeps the cast
// to int in range.
bool CPdfRenderer::WriteLink(const TPendingLink& link) {
  if (!link.page || link.destPage > static_cast<unsigned int>(INT32_MAX)) return false;
  const int index = static_cast<int>(link.destPage);
  Scribo::CDestination* destination = m_pDocument->CreateDestination(index);
  if (!destination) return false;
  // A page of an edited file that was not read has no known height: the carrying page's
  // height stands in for it.
  const Scribo::CPage* target = m_pDocument->GetPage(index);
  const double targetHeight = target ? target->GetHeight() : link.page->GetHeight();
  // The vertical position is measured from the bottom of the target page, whose height may differ
  // from the carrying page's. A zoom of 0 leaves the reader's zoom unchanged.
  destination->SetXYZ(static_cast<float>(link.destX * kPointsPerMm),
                      static_cast<float>(targetHeight - link.destY * kPointsPerMm), 0);
  const Scribo::TRect rect =
      ScriboRenderer::PageRect(link.x, link.y, link.w, link.h, link.page->GetHeight());
  return m_pDocument->CreateLinkAnnot(link.page, rect, destination) != nullptr;
}

bool CPdfRenderer::WritePendingLinks() {
  const unsigned int count = static_cast<unsigned int>(std::max(0, m_pDocument->GetPagesCount()));
  // With three pages, links to pages 0 to 2 are ready and a link to page 3 waits for a later call.
  auto ready = [count](const TPendingLink& link) { return link.destPage < count; };
  bool written = true;
  for (const TPendingLink& link : m_vPendingLinks) {
    if (ready(link) && !WriteLink(link)) written = false;
  }
  // The same test picks what to remove, so a ready link leaves the list even when writing it
  // failed, and is not tried twice.
  m_vPendingLinks.erase(std::remove_if(m_vPendingLinks.begin(), m_vPendingLinks.end(), ready),
                        m_vPendingLinks.end());
  return written;
}
