/*
 * Pairs the encoder's page numbers with a list of target streams: AddImage records a stream only
 * after the encoder took its bitmap, so index i means the same page on both sides when
 * FlushStreams runs. The flush destroys the context, so it is the group's last step.
 */
#include "document/Jbig2Global.h"

#include "objects/Stream.h"
#include "pictor/Jbig2.h"

namespace Scribo {

CJbig2Global::CJbig2Global(CXref* xref)
    : CDictObject(xref), m_pContext(std::make_unique<NSImages::CJbig2Context>()) {
  m_pContext->Init(0.85f, 0.5f, -1, -1, false, -1);
}

CJbig2Global::~CJbig2Global() = default;

bool CJbig2Global::AddImage(const NSImages::CPixJbig2* pix, CStream* stream) {
  if (!m_pContext->IsInit() || !m_pContext->AddPage(pix)) return false;
  m_vImages.push_back(stream);
  return true;
}

void CJbig2Global::FlushStreams() {
  if (!m_pContext->IsInit()) return;
  int length = 0;
  // Must come before the page loop, as the pages are coded against the data completed here.
  std::unique_ptr<uint8_t[]> shared(m_pContext->PagesComplete(&length));
  if (shared && length > 0 && GetStream())
    GetStream()->Write(shared.get(), static_cast<size_t>(length));
  for (size_t i = 0; i < m_vImages.size(); ++i) {
    std::unique_ptr<uint8_t[]> page(m_pContext->ProducePage(static_cast<int>(i), -1, -1, &length));
    if (page && length > 0) m_vImages[i]->Write(page.get(), static_cast<size_t>(length));
  }
  m_pContext->Destroy();
}

}  // namespace Scribo
