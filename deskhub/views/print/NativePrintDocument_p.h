// Not part of the interface: the print document of a local PDF, DjVu or XPS file, whose
// pages the native viewer shows and so cannot come from the page's drawing commands.
//
// Threads: one thread at a time, the one that delivers the print event.
#pragma once

#include <pictor/IDovoviDrawingFile.h>

#include <memory>
#include <string>
#include <vector>

struct CPrintPageRecord;
class IRenderer;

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

// Makes the reader of a format code: Lectio's CLectio for 513 and 521, scanleaf's
// CScanleaf for 515, paperset's CPaperset for 516, null for any other code. Tests may
// put in a reader of their own; null puts the real readers back.
using KelFixedLayoutReaderFactory = std::unique_ptr<IDovoviDrawingFile> (*)(int formatCode,
                                                                            void* fonts);
void SetKelFixedLayoutReaderFactory(KelFixedLayoutReaderFactory factory);

class CKelNativePrintDocument : public IKelNativePrintDocument {
 public:
  explicit CKelNativePrintDocument(const std::wstring& password);
  // Deletes the reader and the temporary folder with its contents.
  ~CKelNativePrintDocument() override;

  // The page drawn on a renderer whose page size the caller has set; nothing without a
  // reader or for a page the reader does not have.
  void Draw(IRenderer* renderer, int page) override;
  // 513 and 521 PDF, 515 DjVu, 516 XPS; any other code leaves no reader.
  void Open(int formatCode) override;
  // The temporary folder is the recovery folder's "PrintTemp"; the password serves as
  // owner and user password. The load result is not tested: the pages are whatever the
  // reader then reports.
  void Load(const std::wstring& path, const std::wstring& recoveryFolder) override;
  void Close() override;
  // Sizes are width x 25.4 / horizontal resolution and height x 25.4 / vertical
  // resolution; a page the reader reports no resolution or size for gets 0 x 0.
  void GetPages(std::vector<CPrintPageRecord>* pages) override;

 private:
  std::unique_ptr<IDovoviDrawingFile> m_pReader;
  std::wstring m_sPassword;
  // The reader's break flag: Close sets it (DovoviRequestBreak); pages past it draw nothing.
  bool m_bBreak = false;
};
