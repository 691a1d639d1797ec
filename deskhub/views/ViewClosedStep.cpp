// The closed step of a view: what goes when its browser is gone (or the view is
// destroyed first).
#include "CefView_p.h"
#include "ViewsRegistry.h"

#include <tessel/Directory.h>
#include <tessel/File.h>

#include "ViewServices.h"

using namespace NSEditorApi;

namespace {

constexpr wchar_t kChangesFile[] = L"/changes/changes0.json";
constexpr wchar_t kReporterEnd[] = L"{ \"reporter_command\" : \"end\" }";

}  // namespace

bool CCefView_Private::KeepsRecoveryFolder() const {
  if (m_bPresentationReporter) return true;  // the folder is its parent's
  // Without the page's changes there is nothing to recover.
  if (!NSFile::CFileBinary::Exists(m_sRecoveryFolder + kChangesFile)) return false;
  if (m_bRendererCrashed) return true;
  const bool unsaved = m_oDocWork.saveDialogPending || m_bModified || !m_bModifiedReported;
  return unsaved && !m_bDiscardRecovery;
}

bool CCefView_Private::MarkClosed() {
  std::unique_ptr<CFileLocker> documentLock, recoveryLock;
  CKelApplicationManager* manager;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bClosed) return false;
    m_bClosed = true;
    manager = m_pManager;
    documentLock = std::move(m_pDocumentLock);
    recoveryLock = std::move(m_pRecoveryLock);
    m_oPendingSignatures.TakeAll();  // no page is left to answer
  }
  // The document and its recovery folder are free for others (and the next start).
  documentLock.reset();
  recoveryLock.reset();
  StopConversions();

  bool reporter = false;
  int parentId = -1;
  {
    // Under the lock the converter results take, so none writes into a folder going away.
    std::lock_guard<std::mutex> guard(m_lock);
    reporter = m_bPresentationReporter;
    parentId = m_nReporterParentId;
    if (!m_sRecoveryFolder.empty() && !KeepsRecoveryFolder() &&
        NSDirectory::Exists(m_sRecoveryFolder))
      NSDirectory::DeleteDirectory(m_sRecoveryFolder);
  }

  // Events carry the view's id: the view itself is not touched, it may be going.
  IViewServices* services = NSViewServices::Of(manager);
  // The parent is held in use: the host may delete it on its own thread meanwhile.
  if (const CViewUse parent = reporter && services ? services->Views().Use(parentId) : CViewUse()) {
    auto* message = new CKelReporterMessage();
    message->put_Message(kReporterEnd);
    message->put_ReceiverId(parentId);
    CKelCefMenuEvent* event = NewEvent(MenuEventType::FromReporter);
    event->SetData(message);
    parent->Apply(event);
  }
  if (CKelCefMenuEventListener* listener = services ? services->GetEventListener() : nullptr)
    listener->OnEvent(NewEvent(MenuEventType::ViewClosed));
  return true;
}
