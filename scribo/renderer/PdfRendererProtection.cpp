// CPdfRenderer: the document's password, identifier and signatures.
#include "scribo/PdfRenderer.h"

#include <pictor/Image.h>

#include "PathCommands_p.h"
#include "document/Document.h"
#include "document/Image.h"
#include "renderer/Guarded_p.h"

void CPdfRenderer::SetPassword(const std::wstring& password) try {
  if (!m_bValid || !m_pDocument) return;
  m_pDocument->SetPasswords(password, password);
} catch (...) {
  ScriboRenderer::EnterErrorState(m_bValid);
}

bool CPdfRenderer::SetDocumentID(const std::wstring& id) try {
  if (!m_bValid || !m_pDocument) return false;
  return m_pDocument->SetDocumentID(id);
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, false);
}

void CPdfRenderer::Sign(const double& x, const double& y, const double& w, const double& h,
                        const std::wstring& picture, ICertificate* certificate) try {
  if (!m_bValid || !m_bEditing || !m_pDocument) return;
  Scribo::CImageDict* image = nullptr;
  if (!picture.empty()) {
    Aggplus::CImage decoded(picture);
    if (decoded.GetLastStatus() == Aggplus::Ok) image = LoadImage(&decoded, 255);
  }
  // The renderer's own page, else the first page (the document's current page may be one
  // an edit failed to leave); its height places the rectangle.
  Scribo::CPage* page = m_pPage ? m_pPage : m_pDocument->GetPage(0);
  const double height = page ? page->GetHeight() : 0;
  m_pDocument->Sign(ScriboRenderer::PageRect(x, y, w, h, height), image, certificate, page);
} catch (...) {
  ScriboRenderer::EnterErrorState(m_bValid);
}
