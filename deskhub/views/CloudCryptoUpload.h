// Encrypted uploads to cloud portals: the conversation with the requesting frame in
// which each encryptable file gets a password from the page, an encrypted copy and
// its digest, and is then uploaded; other files are handed back as they are.
//
// One run per view at most; the view's private part owns it while it lasts (see
// CViewDocumentWork::upload). Every operation runs on the browser's UI thread and
// never throws. Scripts go to the requesting frame only; without it they are skipped.
//
// Threads: the browser's UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <cef/cef_browser.h>

class CCefView_Private;
class CKelApplicationManager;

class CCloudCryptoUpload {
 public:
  // view and manager are not owned and outlive the run.
  CCloudCryptoUpload(CCefView_Private* view, CKelApplicationManager* manager, bool removeSources,
                     int64_t frame, std::vector<std::wstring> files);
  // Deletes every copy still listed; sources still listed stay (their upload never ended).
  ~CCloudCryptoUpload();
  CCloudCryptoUpload(const CCloudCryptoUpload&) = delete;
  CCloudCryptoUpload& operator=(const CCloudCryptoUpload&) = delete;

  // The steps the page drives. Finish (reached from Next, Encrypt, Save or End) makes
  // the view drop the run, which destroys this object: callers must not touch it after
  // any of these returns.
  void Prepare();
  void Encrypt(const std::wstring& password, const std::wstring& documentInfo);
  void Save();
  void End();

  CefRefPtr<CefFrame> GetFrame();
  const std::vector<std::wstring>& Files() const { return m_files; }
  const std::vector<std::wstring>& Copies() const { return m_copies; }

 private:
  void Next();
  void Upload(const std::wstring& path, bool encrypted);
  void Finish();
  // False when the frame is gone and the script did not run.
  bool RunScript(const std::string& script);
  // Writes the converter task for the first file and makes its encrypted copy; 0 on
  // success.
  int EncryptFirstFile(const std::wstring& password, const std::wstring& documentInfo);

  CCefView_Private* m_pView;
  CKelApplicationManager* m_pManager;
  std::vector<std::wstring> m_files;
  std::vector<std::wstring> m_copies;
  int64_t m_nFrame = -1;
  bool m_bRemoveSources = false;
  // The first file was handed to the page to upload: only then may its end delete it.
  bool m_bFirstHanded = false;
};

// The crypto mode that applies to the view: the manager's current mode, 0 for an
// external-cloud view whose provider has no crypto support (or with crypto disabled
// for external clouds), and 0 for a local document while crypto is disabled for local
// documents unless it is the local copy of a remote one.
int GetViewCryptoMode(CCefView_Private* view);

// Whether the converter can write an encrypted copy of a document of that format.
bool IsEncryptableFormat(int format);
