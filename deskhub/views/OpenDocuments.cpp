// Opening and creating documents in editor views: the recovery folder a document
// works in, the editor page address that tells the page what to expect, and the
// start of the open conversion (LocalDocument.cpp). Opening needs the manager
// (folders, templates, lists): a view made without one opens nothing.
#include "CefView_p.h"

#include <deskhub/ApplicationManager.h>

#include "DocumentNames.h"
#include "MailProgram.h"
#include "OpenDocuments_p.h"
#include "ViewServices.h"
#include "ViewsRegistry.h"
#include "bridge/LocalDocumentFiles.h"
#include "docservices/FormatCodes.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/NoMemory.h>

#include <algorithm>

namespace {

using namespace NSFormatCodes;

// A Windows-form folder a page names; paths from the file system are kept as they are,
// since a '\\' is a character of a Linux name.
std::wstring Slashed(std::wstring path) {
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

// The page parameter for the document kind of a format code.
std::wstring KindParameter(int format) {
  if (format & GroupPresentation) return L"placement=desktop&doctype=presentation";
  if (format & GroupSpreadsheet) return L"placement=desktop&doctype=spreadsheet";
  return L"placement=desktop";
}

std::wstring WithParameters(std::wstring query, const std::wstring& params) {
  if (!params.empty()) query += L"&" + params;
  return query;
}

std::wstring Title(const std::wstring& name) {
  return L"&title=" + UriEncode(name);
}

// A new, uniquely named folder under the recovery area: a unique temporary file's
// name without its extension. Empty when no name could be made.
std::wstring NewRecoveryFolderName(const std::wstring& recoverPath) {
  std::wstring path = NSFile::CFileBinary::CreateTempFileWithUniqueName(recoverPath, L"DE_");
  if (path.empty()) return path;
  NSFile::CFileBinary::Remove(path);
  const size_t dot = path.rfind(L'.');
  if (dot != std::wstring::npos && dot > recoverPath.size()) path.erase(dot);
  return path;
}

// An open-as-local name as the page gave it: "Report.docx (1)" names "Report.docx".
std::wstring CutCopyNumber(std::wstring name) {
  const size_t open = name.find(L'('), close = name.rfind(L')'), dot = name.find(L'.');
  if (open != std::wstring::npos && close != std::wstring::npos && dot != std::wstring::npos &&
      dot < close && open > 0)
    name.erase(open);
  return name;
}

std::wstring EditorPageAddress(IViewServices& services, const std::wstring& query) {
  std::wstring address = kel_client_renderer::LocalPathAddress(services.Settings().editorPagePath);
  if (!query.empty()) address += L"?" + query;
  return address;
}

// What a view shows once it opens a document in a recovery folder.
struct CDocumentStart {
  int format = 65;
  std::wstring localPath;
  std::wstring folder;
  std::wstring query;  // empty: the page is not loaded
};

// Takes the document (not the view's own file: its first save asks for a path),
// locks its folder, starts the conversion and loads the editor page.
void StartDocument(CCefView& view, CCefView_Private& p, IViewServices& services,
                   const CDocumentStart& start) {
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_bOwnFile = false;
    p.m_nLocalFileFormat = start.format;
    p.m_sLocalFilePath = start.localPath;
    p.m_sRecoveryFolder = start.folder;
  }
  p.LockRecoveryFolder();
  p.StartOpenConversion();
  if (!start.query.empty()) view.load(EditorPageAddress(services, start.query));
}

}  // namespace

void CCefView_Private::LockRecoveryFolder() {
  std::wstring folder;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    folder = m_sRecoveryFolder;
  }
  if (folder.empty()) return;
  const std::wstring path = folder + L"/rec.lock";
  if (!NSFile::CFileBinary::Exists(path)) NSFile::CFileBinary::SaveToFile(path, L"lock");
  auto lock = std::make_unique<CFileLocker>(path);
  lock->Lock();
  std::lock_guard<std::mutex> guard(m_lock);
  m_pRecoveryLock = std::move(lock);
}

void CCefViewEditor::CreateLocalFile(const int& type, const std::wstring& name) {
  NSNoMemory::OrNothing([&] {
    CCefView_Private& p = *m_pInternal;
    IViewServices* services = NSViewServices::Of(p.m_pManager);
    if (!services) return;
    int format = 65;
    std::wstring query = L"placement=desktop";
    if (type == 1) {
      format = 129;
      query = KindParameter(format);
    } else if (type == 2) {
      format = 257;
      query = KindParameter(format);
    } else if (type == 3) {
      format = 86;
      query += L"&filetype=docxf";
    }
    query = WithParameters(query, services->AdditionalEditorParams());
    if (!name.empty()) query += Title(name);
    {
      std::lock_guard<std::mutex> guard(p.m_lock);
      p.m_sNewDocumentName = NSDocumentNames::BaseName(name);
    }
    CDocumentStart start;
    start.format = format;
    start.localPath = services->ConverterSettings(m_nId).newFilePath(type);
    start.folder = NewRecoveryFolderName(services->Settings().recoverPath);
    start.query = query;
    NSDirectory::CreateDirectory(start.folder);
    StartDocument(*this, p, *services, start);
  });
}

namespace {

// What opening a local file reads of the view, taken at once.
struct COpenRequest {
  std::wstring documentUrl;  // an open-as-local document's address; empty for others
  std::wstring documentName;
  std::wstring parentUrl;
  bool encrypted = false;  // a fetched encrypted cloud document: its page is not loaded
  bool reporter = false;
  int reporterParent = -1;
};

COpenRequest TakeOpenRequest(CCefView_Private& p) {
  COpenRequest request;
  std::lock_guard<std::mutex> guard(p.m_lock);
  request.documentUrl = p.m_sAsLocalDocumentUrl;
  request.documentName = p.m_sAsLocalDocumentName;
  request.parentUrl = p.m_sParentUrl;
  request.encrypted = p.m_bEncryptedDocument;
  request.reporter = p.m_bPresentationReporter;
  request.reporterParent = p.m_nReporterParentId;
  p.m_sNewDocumentName.clear();
  return request;
}

// A reporter shows its presentation's document; without that view, nothing.
void ShowParentPresentation(CCefView_Private& p, IViewServices& services, int parentId) {
  // Held in use: the host may delete the presentation's view on its own thread meanwhile.
  const CViewUse parent = services.Views().Use(parentId);
  CCefView_Private* from = dynamic_cast<CCefViewEditor*>(parent.get()) ? parent.Private() : nullptr;
  if (!from) return;
  std::wstring folder, local;
  {
    std::lock_guard<std::mutex> guard(from->m_lock);
    folder = from->m_sRecoveryFolder;
    local = from->m_sLocalFilePath;
  }
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_nLocalFileFormat = 129;
    p.m_sRecoveryFolder = folder;
    p.m_sLocalFilePath = local;
  }
  p.CountLoadStep();
  p.CountLoadStep();
}

// A unique file of the work folder, with the extension of the document's name.
std::wstring FetchTargetPath(IViewServices& services, const std::wstring& documentName,
                             std::wstring* extension) {
  std::wstring target =
      NSFile::CFileBinary::CreateTempFileWithUniqueName(services.GetWorkTempDirectory(), L"OL");
  if (NSFile::CFileBinary::Exists(target)) NSFile::CFileBinary::Remove(target);
  std::wstring cleaned = CutCopyNumber(documentName);
  cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), L' '), cleaned.end());
  *extension = NSFile::GetFileExtention(NSDocumentNames::BaseName(cleaned));
  return target + L"." + *extension;
}

int FormKindOfExtension(const std::wstring& extension) {
  return extension == L"docxf" ? 86 : extension == L"oform" ? 85 : 0;
}

// The view's own download goes to target; a document the view opened before leaves
// with its recovery folder.
void ExpectOwnDownload(CCefView_Private& p, const std::wstring& target, int formKind) {
  std::wstring oldFolder;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_nAsLocalFormKind = formKind;
    p.m_oDocWork.ownDownload = true;
    p.m_oDocWork.ownDownloadPath = target;
    if (p.m_oDocWork.loadSteps != 0) {
      p.m_oDocWork.loadSteps = 0;
      oldFolder = p.m_sRecoveryFolder;
    }
  }
  if (oldFolder.empty() || !NSDirectory::Exists(oldFolder)) return;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_pRecoveryLock.reset();
  }
  NSDirectory::DeleteDirectory(oldFolder);
}

// An open-as-local document is fetched first; the finished download opens its file.
void FetchAsLocalDocument(CCefView& view, CCefView_Private& p, IViewServices& services,
                          const COpenRequest& request) {
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_bEncryptedDocument = true;
  }
  if (request.reporter) {
    ShowParentPresentation(p, services, request.reporterParent);
    return;
  }
  std::wstring extension;
  const std::wstring target = FetchTargetPath(services, request.documentName, &extension);
  ExpectOwnDownload(p, target, FormKindOfExtension(extension));
  view.StartDownload(request.documentUrl);
}

// The codes that ask for any document of a kind open as that kind's default format.
int EditorFormat(int requested) {
  static constexpr struct {
    int requested;
    int format;
  } kKindDefaults[] = {{4097, 65}, {4099, 129}, {4098, 257}};
  for (const auto& kind : kKindDefaults)
    if (kind.requested == requested) return kind.format;
  return requested;
}

// The editor page's parameters for a local file of the format.
std::wstring LocalFileQuery(IViewServices& services, int format, const std::wstring& path,
                            const std::wstring& params) {
  std::wstring query = (format & GroupFixedLayout) ? L"placement=desktop&filetype=pdf&mode=view"
                                                   : KindParameter(format);
  if (format == 85) query += L"&filetype=oform";
  if (format == 86) query += L"&filetype=docxf";
  query = WithParameters(query, params.empty() ? services.AdditionalEditorParams() : params);
  if (NSFile::CFileBinary::Exists(path)) query += Title(NSFile::GetFileName(path));
  return query;
}

// The view's own file of the format gets a new, locked recovery folder, which is returned.
std::wstring TakeNewRecoveryFolder(CCefView_Private& p, IViewServices& services, int format) {
  const std::wstring folder = NewRecoveryFolderName(services.Settings().recoverPath);
  NSDirectory::CreateDirectory(folder);
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_nLocalFileFormat = format;
    p.m_bOwnFile = true;
    p.m_sRecoveryFolder = folder;
  }
  p.LockRecoveryFolder();
  return folder;
}

// The recent-files entry a cloud document's load left for its fetched copy.
CRecentFileRecord TakePendingCloudRecent(CCefView_Private& p) {
  std::lock_guard<std::mutex> guard(p.m_lock);
  CRecentFileRecord pending = p.m_oCloudRecent;
  p.m_oCloudRecent = CRecentFileRecord();
  return pending;
}

// The page's name for a fetched copy, reduced to a file name of the folder.
std::wstring FetchedCopyName(const std::wstring& documentName) {
  std::wstring name = CutCopyNumber(documentName);
  const size_t dot = name.find(L'.');
  if (dot != std::wstring::npos) {
    const size_t space = name.find(L' ', dot);
    if (space != std::wstring::npos) name.erase(space);
  }
  name = NSDocumentNames::BaseName(name);
  return name.empty() ? std::wstring(L"Document") : name;
}

// The fetched copy at path moves into the folder and becomes the view's local file. When it
// cannot be copied there (a name this file system cannot hold), the fetched file stays and is
// the local file itself: the document is never left without a file.
void TakeFetchedCopy(CCefView_Private& p, IViewServices& services, const std::wstring& path,
                     const std::wstring& folder, const std::wstring& documentName,
                     const CRecentFileRecord& pending) {
  const std::wstring copies = folder + L"/openaslocal";
  NSDirectory::CreateDirectory(copies);
  std::wstring copy = copies + L"/" + FetchedCopyName(documentName);
  if (NSFile::CFileBinary::Copy(path, copy)) {
    NSFile::CFileBinary::Remove(path);
  } else {
    NSFile::CFileBinary::Remove(copy);  // cut short by a full disk: never taken for the file
    copy = path;
  }
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_sLocalFilePath = copy;
    p.m_oDocWork.ownDownload = false;
    p.m_oDocWork.ownDownloadPath.clear();
  }
  p.CountLoadStep();
  if (!pending.path.empty() || !pending.url.empty())
    services.AddRecent(pending.path, pending.type, pending.url, pending.externalCloud,
                       pending.parent, 1);
}

void TakeLocalFile(CCefView_Private& p, IViewServices& services, const std::wstring& path,
                   int format, const std::wstring& parentUrl) {
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_sLocalFilePath = path;
  }
  if (!path.empty()) services.AddRecent(path, format, L"", L"", parentUrl, 0);
}

}  // namespace

void CCefViewEditor::OpenLocalFile(const std::wstring& path, const int& requestedFormat,
                                   const std::wstring& params) {
  NSNoMemory::OrNothing([&] {
    CCefView_Private& p = *m_pInternal;
    IViewServices* services = NSViewServices::Of(p.m_pManager);
    if (!services) return;
    const COpenRequest request = TakeOpenRequest(p);
    if (path.empty() && !request.documentUrl.empty()) {
      FetchAsLocalDocument(*this, p, *services, request);
      return;
    }
    const int format = EditorFormat(requestedFormat);
    const std::wstring query =
        request.encrypted ? std::wstring() : LocalFileQuery(*services, format, path, params);
    const std::wstring folder = TakeNewRecoveryFolder(p, *services, format);
    const CRecentFileRecord pending = TakePendingCloudRecent(p);
    if (!request.documentUrl.empty())
      TakeFetchedCopy(p, *services, path, folder, request.documentName, pending);
    else
      TakeLocalFile(p, *services, path, format, request.parentUrl);
    p.StartOpenConversion();
    if (!request.encrypted) load(EditorPageAddress(*services, query));
  });
}

void CCefView_Private::OpenFetchedDocument() {
  std::wstring path;
  int format;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_oDocWork.ownDownload || m_sAsLocalDocumentUrl.empty()) return;
    path = m_oDocWork.ownDownloadPath;
    format = m_nAsLocalFormKind;
  }
  // Held in use: this runs on the host's UI thread, not necessarily where views are deleted.
  const CViewUse own = CViewUse::Of(this);
  if (path.empty() || !own || own->GetType() != cvwtEditor) return;
  static_cast<CCefViewEditor*>(own.get())->OpenLocalFile(path, format);
}

bool CCefViewEditor::OpenRecentFile(const int& id) {
  return NSNoMemory::OrFailed(false, [&]() -> bool {
    CCefView_Private& p = *m_pInternal;
    IViewServices* services = NSViewServices::Of(p.m_pManager);
    CRecentFileRecord entry;
    if (!services || !services->RecentRecord(false, id, &entry)) return false;
    if (!entry.url.empty()) {
      {
        std::lock_guard<std::mutex> guard(p.m_lock);
        p.m_sPendingExternalCloud = entry.externalCloud;
      }
      services->AddPendingNewTab(entry.url, entry.parent);
      load(entry.url);
      return true;
    }
    const int format = GetFileFormat(entry.path);
    if (format == 0) return false;
    OpenLocalFile(entry.path, format);
    return true;
  });
}

bool CCefViewEditor::OpenRecoverFile(const int& id) {
  return NSNoMemory::OrFailed(false, [&]() -> bool {
    CCefView_Private& p = *m_pInternal;
    IViewServices* services = NSViewServices::Of(p.m_pManager);
    {
      std::lock_guard<std::mutex> guard(p.m_lock);
      p.m_bOwnFile = false;
    }
    CRecentFileRecord entry;
    if (!services || !services->RecentRecord(true, id, &entry)) return false;
    int format = 65;
    std::wstring query;
    if (entry.type & GroupPresentation) {
      format = 129;
      query = KindParameter(format);
    } else if (entry.type & GroupSpreadsheet) {
      format = 257;
      query = KindParameter(format);
    } else {
      query = (entry.type & GroupFixedLayout) || entry.viewOnly ? L"placement=desktop&mode=view"
                                                                : L"placement=desktop";
    }
    query = WithParameters(query, services->AdditionalEditorParams());
    const std::wstring& local = entry.path;
    const std::wstring folder = NSFile::GetDirectoryName(local);
    if (NSFile::CFileBinary::Exists(folder)) NSFile::CFileBinary::Remove(folder);
    CDocumentStart start;
    start.format = format;
    start.localPath = local;
    start.folder = folder;
    start.query = query;
    StartDocument(*this, p, *services, start);
    services->RemoveRecover(id, false);
    return true;
  });
}

bool CCefViewEditor::OpenCopyAsRecoverFile(const int& sourceViewId) {
  return NSNoMemory::OrFailed(false, [&]() -> bool {
    CCefView_Private& p = *m_pInternal;
    IViewServices* services = NSViewServices::Of(p.m_pManager);
    if (!services) return false;
    const std::wstring folder = NewRecoveryFolderName(services->Settings().recoverPath);
    // Held in use while its folder is copied: the host may delete it meanwhile.
    const CViewUse sourceUse = services->Views().Use(sourceViewId);
    CCefViewEditor* source = dynamic_cast<CCefViewEditor*>(sourceUse.get());
    if (!source || folder.empty()) return false;
    std::wstring sourceFolder, sourceLocal;
    int format;
    {
      std::lock_guard<std::mutex> guard(source->m_pInternal->m_lock);
      sourceFolder = source->m_pInternal->m_sRecoveryFolder;
      sourceLocal = source->m_pInternal->m_sLocalFilePath;
      format = source->m_pInternal->m_nLocalFileFormat;
    }
    // A folder copied part way (a full disk) would open a cut document: it goes.
    if (!NSDirectory::CopyDirectory(sourceFolder, folder)) {
      NSDirectory::DeleteDirectory(folder);
      return false;
    }
    NSFile::CFileBinary::Remove(folder + L"/rec.lock");  // the source's, not ours
    const std::wstring forCompare = folder + L"/EditorForCompare.bin";
    if (NSFile::CFileBinary::Exists(forCompare)) {
      // Renamed within the folder: no second copy that a full disk could cut.
      if (!NSFile::CFileBinary::Move(forCompare, folder + L"/Editor.bin")) {
        NSDirectory::DeleteDirectory(folder);
        return false;
      }
      if (NSDirectory::Exists(folder + L"/openaslocal"))
        NSDirectory::DeleteDirectory(folder + L"/openaslocal");
    }
    std::wstring query =
        (format & GroupFixedLayout) ? L"placement=desktop&mode=view" : KindParameter(format);
    query = WithParameters(query, services->AdditionalEditorParams());
    CDocumentStart start;
    start.format = format;
    start.localPath = NSFile::GetFileName(sourceLocal);
    start.folder = folder;
    start.query = query;
    StartDocument(*this, p, *services, start);
    return true;
  });
}

bool CCefViewEditor::OpenReporter(const std::wstring& recoveryFolder) {
  return NSNoMemory::OrFailed(false, [&]() -> bool {
    CCefView_Private& p = *m_pInternal;
    std::wstring folder = recoveryFolder;
    if (folder.compare(0, 8, L"file:///") == 0) {
      folder.erase(0, 7);
      if (!NSDirectory::Exists(folder)) folder.erase(0, 1);
    }
    folder = Slashed(folder);
    {
      std::lock_guard<std::mutex> guard(p.m_lock);
      p.m_bOwnFile = false;
      p.m_nLocalFileFormat = 129;
      p.m_sLocalFilePath = folder + L"/Editor.bin";
      p.m_sRecoveryFolder = folder;
    }
    p.StartOpenConversion();
    return true;
  });
}

std::wstring CCefViewEditor::GetLocalFilePath() {
  return NSNoMemory::OrFailed(std::wstring(), [&]() -> std::wstring {
    std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
    return m_pInternal->m_bOwnFile ? m_pInternal->m_sLocalFilePath : std::wstring();
  });
}

std::wstring CCefViewEditor::GetRecoveryDir() {
  return NSNoMemory::OrFailed(std::wstring(), [&]() -> std::wstring {
    std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
    return m_pInternal->m_sRecoveryFolder;
  });
}

namespace NSOpenDocuments {

// The reporter page beside the presentation's page, in the presentation's language.
std::wstring ReporterAddress(const std::wstring& url) {
  std::wstring page = L"index.html";
  size_t at = url.rfind(L"/index.html");
  if (at == std::wstring::npos) {
    page = L"index_loader.html";
    at = url.rfind(L"/index_loader.html");
  }
  if (at == std::wstring::npos) return url;
  std::wstring address = url.substr(0, at) + L"/index.reporter.html";
  const size_t query = url.find(page + L"?");
  if (query != std::wstring::npos) {
    const size_t lang = url.find(L"lang=", query);
    if (lang != std::wstring::npos) {
      const size_t end = url.find(L'&', lang);
      address += L"?" + url.substr(lang, end == std::wstring::npos ? end : end - lang);
    }
  }
  return address;
}

}  // namespace NSOpenDocuments
