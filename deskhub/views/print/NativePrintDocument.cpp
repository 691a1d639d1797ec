/*
 * Turns a local PDF, DjVu or XPS file into printable pages by passing the work to a reader library
 * chosen by format code. Open makes the reader through a replaceable factory, Load gives it a
 * temporary folder and the file, GetPages converts its page sizes to millimetres, and Draw plays a
 * page on the caller's renderer. One break flag is shared with the reader: Open clears it and
 * Close raises it.
 */
#include "print/NativePrintDocument_p.h"

#include "print/PrintData_p.h"

#include <lectio/Lectio.h>
#include <paperset/Paperset.h>
#include <scanleaf/Scanleaf.h>
#include <tessel/Directory.h>

#include <atomic>

namespace {

std::unique_ptr<IDovoviDrawingFile> RealReader(int formatCode, void* fonts) {
  auto* applicationFonts = static_cast<NSFonts::IApplicationFonts*>(fonts);
  switch (formatCode) {
    case 513:
    case 521:
      return std::make_unique<Lectio::CLectio>(applicationFonts);
    case 515:
      return std::make_unique<CScanleaf>(applicationFonts);
    case 516:
      return std::make_unique<CPaperset>(applicationFonts);
    default:
      return nullptr;
  }
}

// Atomic, so that one thread may replace the factory while another opens a document.
std::atomic<KelFixedLayoutReaderFactory> g_readerFactory{&RealReader};

}  // namespace

void SetKelFixedLayoutReaderFactory(KelFixedLayoutReaderFactory factory) {
  g_readerFactory = factory ? factory : &RealReader;
}

CKelNativePrintDocument::CKelNativePrintDocument(const std::wstring& password)
    : m_sPassword(password) {}

CKelNativePrintDocument::~CKelNativePrintDocument() {
  // The reader goes before the folder, because it was told to keep its temporary files there; left
  // to member destruction it would outlive the folder.
  m_pReader.reset();
  if (!m_sTempFolder.empty()) NSDirectory::DeleteDirectory(m_sTempFolder);
}

void CKelNativePrintDocument::Draw(IRenderer* renderer, int page) {
  if (m_pReader && renderer) m_pReader->DrawPageOnRenderer(renderer, page, &m_bBreak);
}

void CKelNativePrintDocument::Open(int formatCode) {
  m_pReader.reset();
  DovoviRequestBreak(&m_bBreak, false);
  switch (formatCode) {
    case 513:
    case 521:
    case 515:
    case 516:
      // The fonts are handed over only here, so m_pFonts has to be set before Open.
      m_pReader = g_readerFactory.load()(formatCode, m_pFonts);
      break;
    default:
      break;
  }
}

void CKelNativePrintDocument::Load(const std::wstring& path, const std::wstring& recoveryFolder) {
  m_sFilePath = path;
  // Without a recovery folder the temporary files go to a folder of their own, never
  // to "/PrintTemp" at the file system's root.
  m_sTempFolder = recoveryFolder.empty() ? NSDirectory::CreateDirectoryWithUniqueName(L"")
                                         : recoveryFolder + L"/PrintTemp";
  if (!recoveryFolder.empty()) NSDirectory::CreateDirectories(m_sTempFolder);
  if (!m_pReader) return;
  m_pReader->SetTempDirectory(m_sTempFolder);
  m_pReader->LoadFromFile(path, L"", m_sPassword, m_sPassword);
}

void CKelNativePrintDocument::Close() {
  DovoviRequestBreak(&m_bBreak);
  if (m_pReader) m_pReader->Close();
}

void CKelNativePrintDocument::GetPages(std::vector<CPrintPageRecord>* pages) {
  pages->clear();
  if (!m_pReader) return;
  const int count = m_pReader->GetPagesCount();
  for (int i = 0; i < count; ++i) {
    double width = 0, height = 0, dpiX = 0, dpiY = 0;
    m_pReader->GetPageInfo(i, &width, &height, &dpiX, &dpiY);
    CPrintPageRecord record;
    // A reader that reports no resolution gives no size rather than a division by zero.
    record.Width = dpiX > 0 && width > 0 ? width * 25.4 / dpiX : 0;
    // A height of 842 at 72 dpi gives 842 x 25.4 / 72, about 297 mm, the height of A4.
    record.Height = dpiY > 0 && height > 0 ? height * 25.4 / dpiY : 0;
    pages->push_back(record);
  }
}
