/*
 * Tells whether a view is building, and defines its work record's constructor and destructor where
 * the types its unique_ptr members own are complete.
 */
#include "ViewDocumentWork_p.h"

#include <deskhub/CefView.h>

#include "CefView_p.h"
#include "CloudCryptoUpload.h"
#include "TextDocxConverter.h"

CViewDocumentWork::CViewDocumentWork() = default;
CViewDocumentWork::~CViewDocumentWork() = default;

bool CCefViewEditor::IsBuilding() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  return m_pInternal->m_oDocWork.building || m_pInternal->m_oSaveConverter.IsBusy();
}
