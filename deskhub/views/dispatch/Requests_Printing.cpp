// Page requests for printing and for the presentation reporter.
#include "PageRequest_p.h"

#include <deskhub/ApplicationManager.h>

#include "CefView_p.h"
#include "ViewServices.h"
#include "ViewsRegistry.h"

#include <tessel/File.h>

#include <algorithm>

using namespace NSEditorApi;

namespace {

// More pages than any document the editors print; a count beyond it is a page's
// attempt to make the core allocate without end, and prepares no pages.
constexpr int kMaxPrintPages = 100000;

// The only local folders printed pictures are read from, whatever the page names: the
// document's media folder and the editors' own folder (their themes and pictures).
std::vector<std::wstring> PictureFolders(const CPageRequest& request,
                                         const std::wstring& recoveryFolder) {
  std::vector<std::wstring> folders;
  if (!recoveryFolder.empty()) folders.push_back(recoveryFolder + L"/media");
  if (IViewServices* services = request.Services()) {
    const std::wstring page = NSFile::GetDirectoryName(services->Settings().editorPagePath);
    if (!page.empty()) folders.push_back(page + L"/../../../..");
  }
  return folders;
}

void OnPrintStart(const CPageRequest& request) {
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    CCefView_Private& v = *request.view;
    CPrintData& print = v.m_oPrintData;
    print.m_sImageBase = request.Utf8(0);
    print.m_sDocumentUrl = request.Utf8(2);
    // A negative or huge count from the page means no pages, not a huge allocation.
    const int count = request.Int(1);
    print.m_arPages.resize(count >= 0 && count <= kMaxPrintPages ? static_cast<size_t>(count) : 0);
    print.m_sThemesBase = request.Utf8(3);
    const int current = request.Int(4);
    print.m_nCurrentPage =
        current >= 0 && static_cast<size_t>(current) < print.m_arPages.size() ? current : 0;
    if (!v.m_sRecoveryFolder.empty())
      print.m_sImageBase =
          NSFile::CUtf8Converter::GetUtf8StringFromUnicode(v.m_sRecoveryFolder) + "/";
    print.SetBaseUrls(!v.m_sUrlAsLocal.empty());
    print.m_arPictureFolders = PictureFolders(request, v.m_sRecoveryFolder);
  }
  CKelTypeId* record = new CKelTypeId();
  record->put_Id(request.ViewId());
  request.Raise(MenuEventType::PrintStart, record);
}

void OnPrintPage(const CPageRequest& request) {
  const int index = request.Int(1);
  int percent = 0;
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    std::vector<CPrintPageRecord>& pages = request.view->m_oPrintData.m_arPages;
    const int count = static_cast<int>(pages.size());
    // Without announced pages there is nothing to count against: 0 percent.
    if (count > 0) percent = static_cast<int>((static_cast<int64_t>(index) + 1) * 100 / count);
    if (index >= 0 && index < count) {
      pages[index].Commands = request.Utf8(0);
      pages[index].Width = request.Double(2);
      pages[index].Height = request.Double(3);
    }
  }
  CKelPrintProgress* record = new CKelPrintProgress();
  record->put_Id(request.ViewId());
  record->put_Progress(percent);
  request.Raise(MenuEventType::PrintProgress, record);
}

void OnPrintEnd(const CPageRequest& request) {
  CKelPrintEnd* record = new CKelPrintEnd();
  record->put_Id(request.ViewId());
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    record->put_PagesCount(static_cast<int>(request.view->m_oPrintData.m_arPages.size()));
    record->put_CurrentPage(request.view->m_oPrintData.m_nCurrentPage);
    record->put_Options(
        NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(request.view->m_sPrintOptions));
  }
  request.Raise(MenuEventType::PrintEnd, record);
  const bool fitToPage = request.Count() > 0 && request.Int(0) == 1;
  request.Services()->PrintPageFitMode() = fitToPage ? 0 : 2;
}

void OnPrint(const CPageRequest& request) {
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    request.view->m_sPrintOptions = request.Count() == 1 ? request.Utf8(0) : std::string();
  }
  request.ApplyToView(request.View(), MenuEventType::Print);
}

// The id a reporter view will have, drawn now so both views can name each other.
int NextViewId(CKelApplicationManager* manager) {
  CViewsRegistry& registry = NSViewServices::Of(manager)->Views();
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  return ++registry.lastId;
}

// A reporter's texts: addresses, a folder, a version and a short JSON record.
constexpr size_t kMaxReporterText = 64 * 1024;

void OnStartReporter(const CPageRequest& request) {
  for (size_t i = 0; i < request.Count() && i < 4; ++i)
    if (request.Utf8(i).size() > kMaxReporterText) return;
  IViewServices* services = request.Services();
  if (!services) return;
  const int reporterId = NextViewId(request.manager);
  // The manager keeps the data until the host takes it over or this view ends; a page
  // whose earlier requests the host has not taken yet gets no more.
  CKelReporterData* data = new CKelReporterData();
  data->ReporterId = reporterId;
  data->ParentId = request.ViewId();
  data->Url = request.Text(0);
  // The reporter opens the document of this folder: only the core's own pages name one.
  if (request.localSender) data->LocalRecoverFolder = request.Text(1);
  data->Version = request.Utf8(2);
  if (request.Count() > 3) data->CryptoInfo = request.Utf8(3);
  if (!services->KeepReporterData(request.ViewId(), data)) return;
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    request.view->m_nReporterId = reporterId;
  }
  CKelReporterCreate* record = new CKelReporterCreate();
  record->put_Data(data);
  request.Raise(MenuEventType::StartReporter, record);
}

void OnEndReporter(const CPageRequest& request) {
  CKelTypeId* record = new CKelTypeId();
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    record->put_Id(request.view->m_nReporterId);
  }
  request.Raise(MenuEventType::EndReporter, record);
}

void PassToView(const CPageRequest& request, int receiverId, int type) {
  // The receiver is held in use: the host may delete it on its own thread meanwhile.
  const CViewUse receiver = request.Services()->Views().Use(receiverId);
  if (!receiver) return;
  CKelReporterMessage* record = new CKelReporterMessage();
  record->put_Message(request.Text(0));
  record->put_ReceiverId(receiverId);
  request.ApplyToView(receiver, type, record);
}

void OnSendToReporter(const CPageRequest& request) {
  int reporterId;
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    reporterId = request.view->m_nReporterId;
  }
  PassToView(request, reporterId, MenuEventType::ToReporter);
}

void OnSendFromReporter(const CPageRequest& request) {
  int parentId;
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    parentId = request.view->m_nReporterParentId;
  }
  PassToView(request, parentId, MenuEventType::FromReporter);
}

}  // namespace

const std::vector<CPageRequestRow>& PrintingRequests() {
  static const std::vector<CPageRequestRow> rows = {
      {"print_start", OnPrintStart},
      {"print_page", OnPrintPage},
      {"print_end", OnPrintEnd},
      {"print", OnPrint},
      {"on_start_reporter", OnStartReporter},
      {"on_end_reporter", OnEndReporter},
      {"send_to_reporter", OnSendToReporter},
      {"send_from_reporter", OnSendFromReporter},
  };
  return rows;
}
