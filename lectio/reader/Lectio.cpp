#include <lectio/Lectio.h>

#include <pictor/Fonts.h>
#include <pictor/IRenderer.h>
#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/NativePath.h>

#include <memory>
#include <new>

#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/WStringToGString.h"
#include "core/GlobalSettings.h"
#include "core/MemStream.h"
#include "core/XRefTable.h"
#include "content/ImageOutputDev.h"
#include "document/PdfCatalog.h"
#include "document/PdfDocument.h"
#include "document/PdfPage.h"
#include "reader/DocumentInfo.h"
#include "reader/LectioPrivate.h"
#include "reader/ObjectDumper.h"
#include "reader/RendererOutputDev.h"

namespace Lectio {

namespace {

std::unique_ptr<GString> utf8GString(const std::wstring& text) {
  return std::unique_ptr<GString>(WStringToGString(text));
}

// Rotation brought into 0..359.
int normalisedRotation(int rotate) {
  rotate %= 360;
  return rotate < 0 ? rotate + 360 : rotate;
}

// Marks the reader as drawing for its scope; at its end, does what the renderer's
// callbacks asked for meanwhile.
class DrawingScope {
 public:
  explicit DrawingScope(CLectioPrivate* p) : p_(p) { p_->drawing = true; }
  ~DrawingScope() {
    p_->drawing = false;
    try {
      p_->runDeferred();
    } catch (...) {  // out of memory: the document or folder stays as it was
    }
  }
  DrawingScope(const DrawingScope&) = delete;
  DrawingScope& operator=(const DrawingScope&) = delete;

 private:
  CLectioPrivate* p_;
};

}  // namespace

void CLectioPrivate::close() {
  document.reset();
  fontList.Clear();
  images.Clear();
}

void CLectioPrivate::setTempFolder(const std::wstring& parent) {
  tempFolder.MakeIn(parent);
  fontList.Clear();
  useSettings();
}

void CLectioPrivate::runDeferred() {
  if (tempFolderAfterDraw) {
    const std::wstring parent = *tempFolderAfterDraw;
    tempFolderAfterDraw.reset();
    setTempFolder(parent);
  }
  if (closeAfterDraw) {
    closeAfterDraw = false;
    close();
  }
}

void CLectioPrivate::renewFontManager() {
  fontManager.reset();
  if (!fonts) return;
  fontManager.reset(fonts->GenerateFontManager());
  if (!fontManager) return;
  NSFonts::IFontsCache* cache = NSFonts::NSFontCache::Create();
  if (!cache) return;
  cache->SetStreams(fonts->GetStreams());
  fontManager->SetOwnerCache(cache);
  cache->SetCacheSize(1);
}

CLectio::CLectio(NSFonts::IApplicationFonts* fonts)
    : m_pInternal(new CLectioPrivate), m_nError(pdfErrorNone) {
  // Without the caller's fonts the reader takes the installed ones: a program linked
  // against the library alone has no other way to give it any, and text needs a font
  // manager to find its glyphs.
  if (!fonts) {
    m_pInternal->ownFonts.reset(NSFonts::NSApplicationFontsWorker::Create());
    fonts = m_pInternal->ownFonts.get();
  }
  m_pInternal->fonts = fonts;
  m_pInternal->renewFontManager();
  m_pInternal->useSettings();
}

CLectio::~CLectio() {
  m_pInternal->cmapFolder.clear();
  try {
    m_pInternal->tempFolder.Remove();
  } catch (...) {  // out of memory for the folder's names: the folder stays
  }
  // The document goes before the fonts it was drawn with.
  m_pInternal->document.reset();
  m_pInternal->fontManager.reset();
  m_pInternal->ownFonts.reset();
  m_pInternal->editingRenderer.reset();
  delete m_pInternal;
}

bool CLectio::LoadFromFile(const std::wstring& path, const std::wstring&,
                           const std::wstring& ownerPassword, const std::wstring& userPassword) try {
  CLectioPrivate* p = m_pInternal;
  if (p->drawing) return false;
  p->renewFontManager();
  p->close();
  if (p->tempFolder.Path().empty()) p->setTempFolder(NSDirectory::GetTempPath());
  p->useSettings();
  m_nError = pdfErrorNone;
  // The reader opens a C string, which a NUL would end early, at another file.
  if (!NSFile::IsWholeNativePath(path)) {
    p->sourcePath.clear();
    m_nError = pdfErrorOpenFile;
    return false;
  }
  const std::unique_ptr<GString> owner = utf8GString(ownerPassword);
  const std::unique_ptr<GString> user = utf8GString(userPassword);
  p->sourcePath = path;
  const std::unique_ptr<GString> name = utf8GString(path);
  p->document = std::make_unique<PdfDocument>(name.get(), owner.get(), user.get());
  const long size = NSFile::CFileBinary::GetFileSize(path);
  if (size >= 0) p->fileSize = size;
  m_nError = p->document->getErrorCode();
  if (p->document->isOk()) return true;
  p->close();
  return false;
} catch (...) {
  m_pInternal->document.reset();
  return false;
}

bool CLectio::LoadFromMemory(unsigned char* data, unsigned int length, const std::wstring&,
                             const std::wstring& ownerPassword, const std::wstring& userPassword) try {
  CLectioPrivate* p = m_pInternal;
  if (p->drawing) return false;
  p->renewFontManager();
  p->close();
  p->useSettings();
  m_nError = pdfErrorNone;
  const std::unique_ptr<GString> owner = utf8GString(ownerPassword);
  const std::unique_ptr<GString> user = utf8GString(userPassword);
  p->sourcePath.clear();  // no file: an edit always goes into another one
  PdfObject none;
  none.initNull();
  MemStream* stream = new MemStream(reinterpret_cast<char*>(data), 0, length, &none);
  p->document = std::make_unique<PdfDocument>(stream, owner.get(), user.get());
  p->fileSize = length;
  m_nError = p->document->getErrorCode();
  if (p->document->isOk()) return true;
  p->close();
  return false;
} catch (...) {
  m_pInternal->document.reset();
  return false;
}

void CLectio::Close() try {
  CLectioPrivate* p = m_pInternal;
  if (p->drawing)
    p->closeAfterDraw = true;
  else
    p->close();
} catch (...) {
}

NSFonts::IApplicationFonts* CLectio::GetFonts() { return m_pInternal->fonts; }

NSFonts::IFontManager* CLectio::GetFontManager() { return m_pInternal->fontManager.get(); }

DovoviDrawingFileType CLectio::GetType() { return dftPdf; }

int CLectio::GetImagesCount() { return 0; }

std::wstring CLectio::GetPageLabel(int) { return std::wstring(); }

std::wstring CLectio::GetTempDirectory() {
  return m_pInternal->tempFolder.Path();
}

void CLectio::SetTempDirectory(const std::wstring& folder) try {
  CLectioPrivate* p = m_pInternal;
  if (p->drawing)
    p->tempFolderAfterDraw = folder;
  else
    p->setTempFolder(folder);
} catch (...) {
}

int CLectio::GetPagesCount() try {
  PdfDocument* doc = m_pInternal->document.get();
  return doc ? doc->getNumPages() : 0;
} catch (...) {
  return 0;
}

void CLectio::GetPageInfo(int page, double* width, double* height, double* dpiX, double* dpiY) try {
  PdfDocument* doc = m_pInternal->document.get();
  if (!doc || !doc->hasPage(page + 1)) return;
  PdfPage* pdfPage = doc->getCatalog()->getPage(page + 1);
  if (!pdfPage) return;
  const PdfRectangle* box = pdfPage->getCropBox();
  const int rotate = normalisedRotation(pdfPage->getRotate());
  double w = box->x2 - box->x1;
  double h = box->y2 - box->y1;
  if (rotate != 0 && rotate != 180) std::swap(w, h);
  if (width) *width = w;
  if (height) *height = h;
  if (dpiX) *dpiX = 72;
  if (dpiY) *dpiY = 72;
} catch (...) {
}

namespace {

// The caller's break flag, or the device's own end: its clip work is bounded per page.
struct DrawingStop {
  const bool* breakFlag;
  const RendererOutputDev* device;
};

bool BreakRequested(void* data) {
  const auto* stop = static_cast<const DrawingStop*>(data);
  return stop->device->WorkExhausted() || DovoviBreakRequested(stop->breakFlag);
}

}  // namespace

void CLectio::DrawPageOnRenderer(IRenderer* renderer, int page, bool* breakFlag) try {
  CLectioPrivate* p = m_pInternal;
  if (p->drawing) return;  // asked by a callback of the draw under way
  p->pageCutShort.clear();
  if (!p->document || !renderer || !p->document->hasPage(page + 1)) return;
  // A cleaner may have removed the working folder since the last draw, with the fonts in it.
  if (p->tempFolder.Restore()) {
    p->fontList.Clear();
    p->useSettings();
  }
  const DrawingScope drawing(p);
  RendererOutputDev device(renderer, p->fontManager.get(), &p->fontList);
  device.SetXRef(p->document->getXRef());
  device.SetTempFolder(p->tempFolder.Path());
  device.SetBreak(breakFlag);
  device.SetImageCache(&p->images);
  DrawingStop stop{breakFlag, &device};
  p->document->displayPage(&device, page + 1, 72, 72, 0, false, true, false, BreakRequested,
                           &stop);
  p->pageCutShort = device.CutShort();
  device.RethrowRendererError();
} catch (const std::bad_alloc&) {
  // Out of memory inside the reader: the page is left as far as it was drawn.
}

std::string CLectio::GetPageCutShort() {
  return m_pInternal->pageCutShort;
}

int CLectio::GetError() {
  PdfDocument* doc = m_pInternal->document.get();
  if (!doc) return m_nError;
  return doc->isOk() ? pdfErrorNone : doc->getErrorCode();
}

int CLectio::GetPermissions() {
  PdfDocument* doc = m_pInternal->document.get();
  if (!doc || !doc->getXRef()) return 0;
  XRefTable* xref = doc->getXRef();
  return (xref->okToPrint() ? pdfPermissionPrint : 0) | (xref->okToCopy() ? pdfPermissionCopy : 0) |
         (xref->okToChange() ? pdfPermissionChange : 0);
}

double CLectio::GetVersion() {
  PdfDocument* doc = m_pInternal->document.get();
  return doc ? doc->getPdfVersion() : 0;
}

void CLectio::SetCMapFolder(const wchar_t* folder) try {
  m_pInternal->cmapFolder = folder ? folder : L"";
  if (GlobalSettings* settings = m_pInternal->settings.get())
    settings->setCMapFolder(m_pInternal->cmapFolder);
} catch (...) {
}

void CLectio::SetCMapMemory() {
  if (GlobalSettings* settings = m_pInternal->settings.get()) settings->setCMapMemory();
}

std::wstring CLectio::GetInfo() try {
  PdfDocument* doc = m_pInternal->document.get();
  if (!doc) return std::wstring();
  FirstPage first;
  GetPageInfo(0, &first.width, &first.height, nullptr, nullptr);
  return DocumentInfoJson(doc, first, GetPagesCount(), m_pInternal->fileSize);
} catch (...) {
  return std::wstring();
}

bool CLectio::ExtractAllImages(const wchar_t* folder, const wchar_t* prefix) try {
  PdfDocument* doc = m_pInternal->document.get();
  // During a draw its pages would be interpreted inside the one under way.
  if (!doc || !folder || !*folder || m_pInternal->drawing) return false;
  std::wstring root = folder;
  if (root.back() != L'/' && root.back() != L'\\') root += L'/';
  if (prefix) root += prefix;
  const std::unique_ptr<GString> rootName = utf8GString(root);
  ImageOutputDev device(rootName->cstr(), true, false, false);
  for (int page = 1; page <= doc->getNumPages(); ++page)
    doc->displayPage(&device, page, 72, 72, 0, false, false, false);
  // An image that did not reach its file fails the extraction.
  return device.isOk();
} catch (...) {
  return false;
}

std::wstring CLectio::ToXml(const std::wstring& path, bool streamText) try {
  PdfDocument* doc = m_pInternal->document.get();
  if (!doc || !doc->getXRef()) return std::wstring();
  const ObjectDumper dumper(doc->getXRef(), streamText);
  if (!path.empty()) {
    // Replaced whole, so a failed write leaves the old file and no half dump.
    const std::string bytes = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(dumper.text());
    if (NSFile::ReplaceFileContent(path, bytes.data(), bytes.size()) != NSFile::EFileReplace::Done)
      return std::wstring();
  }
  return dumper.text();
} catch (...) {
  return std::wstring();
}

}  // namespace Lectio
