// CPdfRenderer: the document's password and identifier.
#include "scribo/PdfRenderer.h"

#include "document/Document.h"

void CPdfRenderer::SetPassword(const std::wstring& password) {
  if (!m_bValid || !m_pDocument) return;
  m_pDocument->SetPasswords(password, password);
}

void CPdfRenderer::SetDocumentID(const std::wstring& id) {
  if (!m_bValid || !m_pDocument) return;
  m_pDocument->SetDocumentID(id);
}
