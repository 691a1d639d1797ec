// Not part of the interface: the print document of a local PDF, DjVu or XPS file, whose
// pages the native viewer shows and so cannot come from the page's drawing commands.
//
// Threads: one thread at a time, the one that delivers the print event.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct CPrintPageRecord;
class IRenderer;

// What the print document needs of a reader of fixed-layout files.
class IKelFixedLayoutReader {
 public:
  virtual ~IKelFixedLayoutReader() = default;
  virtual bool LoadFromFile(const std::wstring& path, const std::wstring& password) = 0;
  virtual void SetTempDirectory(const std::wstring& folder) = 0;
  virtual int GetPagesCount() = 0;
  // Page size in the reader's units and its resolution (units per inch).
  virtual void GetPageInfo(int page, double* width, double* height, double* dpiX, double* dpiY) = 0;
  virtual void DrawPageOnRenderer(IRenderer* renderer, int page) = 0;
  virtual void Close() = 0;
};

// Made by the print event, then Open, Load and GetPages in that order; Draw once per
// printed page; deleted by the print state when printing ends. One thread at a time.
class IKelNativePrintDocument {
 public:
  virtual ~IKelNativePrintDocument() = default;
  virtual void Draw(IRenderer* renderer, int page) = 0;
  virtual void Open(int formatCode) = 0;
  virtual void Load(const std::wstring& path, const std::wstring& recoveryFolder) = 0;
  virtual void Close() = 0;
  // Empties the list, then one record per page with its size in millimetres.
  virtual void GetPages(std::vector<CPrintPageRecord>* pages) = 0;

  std::wstring m_sFilePath;
  void* m_pFonts = nullptr;  // the manager's application fonts, not owned
  std::wstring m_sTempFolder;
};

// Finds the reader for a format code; null when this build has none. Tests replace it.
using KelFixedLayoutReaderFactory = std::unique_ptr<IKelFixedLayoutReader> (*)(int formatCode,
                                                                               void* fonts);
void SetKelFixedLayoutReaderFactory(KelFixedLayoutReaderFactory factory);

class CKelNativePrintDocument : public IKelNativePrintDocument {
 public:
  explicit CKelNativePrintDocument(const std::wstring& password);
  // Deletes the reader and the temporary folder with its contents.
  ~CKelNativePrintDocument() override;

  void Draw(IRenderer* renderer, int page) override;
  // 513 and 521 PDF, 515 DjVu, 516 XPS; any other code leaves no reader.
  void Open(int formatCode) override;
  // The temporary folder is the recovery folder's "PrintTemp"; the load result is not
  // tested: the pages are whatever the reader then reports.
  void Load(const std::wstring& path, const std::wstring& recoveryFolder) override;
  void Close() override;
  void GetPages(std::vector<CPrintPageRecord>* pages) override;

 private:
  std::unique_ptr<IKelFixedLayoutReader> m_pReader;
  std::wstring m_sPassword;
};
