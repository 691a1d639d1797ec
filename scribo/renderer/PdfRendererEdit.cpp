// CPdfRenderer: editing an existing file in place, for the reader's editing bridge.
#include "scribo/PdfRenderer.h"

#include <tessel/StringExt.h>

#include "PathCommands_p.h"
#include "document/Document.h"
#include "document/Pages.h"
#include "renderer/Guarded_p.h"

using ScriboRenderer::kPointsPerMm;

namespace {

// Ends the clips still open on a page being left. An edited page's content streams run on
// into each other, so a clip left open would cut what a later visit to the page draws.
void RestoreClips(Scribo::CPage* page, int* depth) {
  for (; *depth > 0; --*depth) {
    if (page) page->GrRestore();
  }
}

}  // namespace

bool CPdfRenderer::EditPdf(const std::wstring& path, int previousXref, int firstFree,
                           const std::wstring& catalogXml, int catalogNumber,
                           const std::wstring& encryptXml, const std::wstring& password,
                           int cipher, int signatureBase) try {
  if (!m_pDocument || firstFree <= 0 || catalogNumber <= 0) return false;
  FlushCommands();
  // The document starts over: nothing the renderer held of the old one stays.
  m_pPage = nullptr;
  m_pFont = nullptr;
  m_bNeedUpdateTextFont = true;
  m_pShading = nullptr;
  m_pShadingExtGrState = nullptr;
  m_vPendingLinks.clear();
  m_bExistingPage = false;
  const bool started = m_pDocument->EditPdf(
      path, previousXref, static_cast<uint32_t>(firstFree), catalogXml,
      static_cast<uint32_t>(catalogNumber), encryptXml, password, cipher, signatureBase);
  m_bEditing = started;
  return started;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, false);
}

bool CPdfRenderer::CreatePageTree(const std::wstring& xml, int number) try {
  if (!m_bEditing || number <= 0) return false;
  return m_pDocument->CreatePageTree(xml, static_cast<uint32_t>(number));
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, false);
}

bool CPdfRenderer::EditPage(const std::wstring& xml, int number) try {
  if (!m_bValid || !m_bEditing || number <= 0) return false;
  FlushCommands();
  RestoreClips(m_pPage, &m_nClipDepth);
  Scribo::CPage* page = m_pDocument->EditPage(xml, static_cast<uint32_t>(number));
  m_pPage = page;
  if (!page) return false;
  m_dPageWidth = page->GetWidth() / kPointsPerMm;
  m_dPageHeight = page->GetHeight() / kPointsPerMm;
  Reset();
  m_bExistingPage = true;
  return true;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, false);
}

bool CPdfRenderer::AddPage(int index) try {
  if (!m_bValid || !m_bEditing) return false;
  FlushCommands();
  RestoreClips(m_pPage, &m_nClipDepth);
  Scribo::CPage* page = m_pDocument->AddPage(index);
  m_pPage = page;
  if (!page) return false;
  page->SetWidth(MmToPt(m_dPageWidth));
  page->SetHeight(MmToPt(m_dPageHeight));
  Reset();
  m_bExistingPage = false;
  return true;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, false);
}

bool CPdfRenderer::DeletePage(int index) try {
  return m_bEditing && m_pDocument->DeletePage(index);
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, false);
}

void CPdfRenderer::ReserveFieldName(const std::wstring& name) try {
  if (m_bEditing) m_pDocument->ReserveFieldName(NSStringExt::WideToUtf8(name));
} catch (...) {
  ScriboRenderer::EnterErrorState(m_bValid);
}

bool CPdfRenderer::EditObject(const std::wstring& xml, int number) try {
  return m_bEditing && number > 0 && m_pDocument->EditObject(xml, static_cast<uint32_t>(number));
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, false);
}

void CPdfRenderer::PageRotate(int angle) try {
  if (m_bEditing && m_pPage) m_pPage->SetRotate(angle);
} catch (...) {
  ScriboRenderer::EnterErrorState(m_bValid);
}

std::pair<int, int> CPdfRenderer::GetPageRef(int index) {
  if (!m_pDocument) return {0, 0};
  const auto ref = m_pDocument->GetPageRef(index);
  return {static_cast<int>(ref.first), static_cast<int>(ref.second)};
}

std::wstring CPdfRenderer::GetEditPdfPath() const {
  return m_bEditing && m_pDocument ? m_pDocument->GetEditPath() : std::wstring();
}

bool CPdfRenderer::EditClose(const std::wstring& trailerXml, const std::wstring& infoXml) try {
  if (!m_bValid || !m_bEditing) return false;
  FlushCommands();
  RestoreClips(m_pPage, &m_nClipDepth);
  // A link that cannot be written fails the close before anything reaches the file; the
  // failed links are dropped, so closing again writes the rest.
  if (!WritePendingLinks()) return false;
  if (!m_pDocument->EditClose(trailerXml, infoXml)) return false;
  m_bEditing = false;
  m_bExistingPage = false;
  return true;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, false);
}
