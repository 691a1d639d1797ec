// Scripts pages ask the core to keep at a local destination.
#include "ApplicationManager_p.h"

#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include <tessel/CriticalSection.h>
#include <tessel/File.h>

void CKelApplicationManager_Private::RequestScript(NSEditorApi::CKelMenuEvent* event) {
  auto* record = event ? dynamic_cast<NSEditorApi::CKelEditorScript*>(event->GetData()) : nullptr;
  if (!record) return;
  CTemporaryCS lock(&m_oCS_Scripts);
  const std::wstring& destination = record->get_Destination();
  auto waiting = m_mapScriptRequests.find(destination);
  if (waiting == m_mapScriptRequests.end() && NSFile::CFileBinary::Exists(destination)) {
    if (CCefView* view = m_pMain->GetViewById(record->get_Id())) {
      event->AddRef();
      view->Apply(event);
    }
    return;
  }
  m_mapScriptRequests[destination].push_back(
      CScriptRequest{record->get_Id(), record->get_FrameId(), record->get_Url()});
}
