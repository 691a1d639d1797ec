#include "paperset/Paperset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "GxpsHandles_p.h"
#include "PathDataCheck.h"
#include "pictor/IRenderer.h"
#include "pictor/PagePicture.h"
#include "tessel/File.h"

using NSPaperset::GObjectHandle;

class CPapersetPrivate {
 public:
  NSFonts::IApplicationFonts* fonts = nullptr;
  std::wstring tempFolder;
  std::wstring memoryCopy;  // the file LoadFromMemory wrote, removed at Close
  GObjectHandle<GXPSFile> file;
  std::vector<GObjectHandle<GXPSDocument>> documents;
  struct PageEntry {
    size_t document;
    guint index;  // within its document
    double width = 0, height = 0;  // 0 until known
  };
  std::vector<PageEntry> pages;
  // Pages are parsed for their size when the page lists name at most this much markup
  // (each entry counted, so a page listed many times counts as often).
  static constexpr uint64_t kPageBytesParsedForSizes = 32u << 20;
  bool parseEveryPage = true;
  bool pageParsedForSize = false;
  size_t firstKnown = 0;  // no page before it has a known size

  void Reset() {
    pages.clear();
    parseEveryPage = true;
    pageParsedForSize = false;
    firstKnown = 0;
    documents.clear();
    file.reset();
    if (!memoryCopy.empty()) NSFile::CFileBinary::Remove(memoryCopy);
    memoryCopy.clear();
  }

  bool Open(const std::wstring& path) {
    const NSPaperset::PackageSurvey survey = NSPaperset::SurveyPackage(path);
    if (survey.fatalPathData || survey.refusedArchive) return false;
    parseEveryPage = survey.listedPageBytes <= kPageBytesParsedForSizes;
    const std::string name = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(path);
    GObjectHandle<GFile> location(g_file_new_for_path(name.c_str()));
    NSPaperset::ErrorHolder error;
    file.reset(gxps_file_new(location.get(), error.Out()));
    if (!file) return false;
    const guint count = gxps_file_get_n_documents(file.get());
    for (guint d = 0; d < count; ++d) {
      NSPaperset::ErrorHolder documentError;
      GObjectHandle<GXPSDocument> document(
          gxps_file_get_document(file.get(), d, documentError.Out()));
      if (!document) continue;
      const guint n = gxps_document_get_n_pages(document.get());
      for (guint p = 0; p < n; ++p) {
        PageEntry entry{documents.size(), p};
        double w = 0, h = 0;
        // The page list's size, when it gives one, spares parsing the page.
        if (gxps_document_get_page_size(document.get(), p, &w, &h)) Learn(entry, w, h);
        pages.push_back(entry);
      }
      documents.push_back(std::move(document));
    }
    return !pages.empty();
  }

  static void Learn(PageEntry& entry, double w, double h) {
    if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0) {
      entry.width = w;
      entry.height = h;
    }
  }

  // Parses the page's content; its size is known from then on.
  GObjectHandle<GXPSPage> Page(int index) {
    if (index < 0 || size_t(index) >= pages.size()) return nullptr;
    NSPaperset::ErrorHolder error;
    PageEntry& where = pages[size_t(index)];
    GObjectHandle<GXPSPage> page(
        gxps_document_get_page(documents[where.document].get(), where.index, error.Out()));
    if (page && where.width == 0) {
      double w = 0, h = 0;
      gxps_page_get_size(page.get(), &w, &h);
      Learn(where, w, h);
    }
    return page;
  }

  // A page the list gives no size for is parsed for it, unless the page lists weigh too
  // much: then only the first page asked for is, and the others take the size of the
  // first page whose size is known until they are drawn. So asking every page's size
  // parses a bounded amount of markup.
  bool Size(int index, double& w, double& h) {
    if (index < 0 || size_t(index) >= pages.size()) return false;
    if (pages[size_t(index)].width == 0 && (parseEveryPage || !pageParsedForSize)) {
      pageParsedForSize = true;
      Page(index);
      if (pages[size_t(index)].width == 0) return false;  // a page libgxps cannot read
    }
    const PageEntry& own = pages[size_t(index)];
    const PageEntry* known = own.width > 0 ? &own : FirstKnown();
    if (!known) return false;
    w = known->width;
    h = known->height;
    return true;
  }

  const PageEntry* FirstKnown() {
    for (; firstKnown < pages.size(); ++firstKnown)
      if (pages[firstKnown].width > 0) return &pages[firstKnown];
    return nullptr;
  }
};

namespace {

constexpr double kXpsUnitsPerInch = 96;

// The resolution a page is drawn at for this renderer.
double DrawingDpi(IRenderer* renderer) {
  double dpi = 0;
  renderer->get_DpiX(&dpi);
  if (!(dpi >= 96)) return 150;
  return std::min(dpi, 600.0);
}

// The page drawn by libgxps on white paper, as straight blue-green-red-alpha rows.
uint8_t* RenderPage(GXPSPage* page, double width, double height, NSPictor::PictureSize size) {
  NSPaperset::SurfaceHandle surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  {
    NSPaperset::CairoHandle cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), size.width / width, size.height / height);
    NSPaperset::ErrorHolder error;
    // A page libgxps stops drawing half way keeps what it drew.
    gxps_page_render(page, cr.get(), error.Out());
  }
  cairo_surface_flush(surface.get());
  const size_t rowBytes = size_t(size.width) * 4;
  auto* pixels = new (std::nothrow) uint8_t[rowBytes * size_t(size.height)];
  if (!pixels) return nullptr;
  const uint8_t* data = cairo_image_surface_get_data(surface.get());
  const size_t stride = size_t(cairo_image_surface_get_stride(surface.get()));
  // The paper is opaque, so cairo's premultiplied samples are already straight.
  for (int row = 0; row < size.height; ++row)
    std::memcpy(pixels + size_t(row) * rowBytes, data + size_t(row) * stride, rowBytes);
  return pixels;
}

}  // namespace

CPaperset::CPaperset(NSFonts::IApplicationFonts* fonts)
    : m_pInternal(std::make_unique<CPapersetPrivate>()) {
  m_pInternal->fonts = fonts;
}

CPaperset::~CPaperset() { m_pInternal->Reset(); }

bool CPaperset::LoadFromFile(const std::wstring& path, const std::wstring&, const std::wstring&,
                             const std::wstring&) {
  m_pInternal->Reset();
  if (m_pInternal->Open(path)) return true;
  m_pInternal->Reset();
  return false;
}

bool CPaperset::LoadFromMemory(unsigned char* data, unsigned int length, const std::wstring&,
                               const std::wstring&, const std::wstring&) {
  m_pInternal->Reset();
  if (!data || length == 0) return false;
  // libgxps reads packages through GIO files only.
  const std::wstring copy =
      NSFile::CFileBinary::CreateTempFileWithUniqueName(m_pInternal->tempFolder, L"XPS");
  if (copy.empty()) return false;
  m_pInternal->memoryCopy = copy;
  NSFile::CFileBinary out;
  const bool written = out.CreateFileW(copy) && out.WriteFile(data, length) && out.CloseFile();
  if (written && m_pInternal->Open(copy)) return true;
  m_pInternal->Reset();
  return false;
}

void CPaperset::Close() { m_pInternal->Reset(); }

NSFonts::IApplicationFonts* CPaperset::GetFonts() { return m_pInternal->fonts; }

DovoviDrawingFileType CPaperset::GetType() { return dftXps; }

std::wstring CPaperset::GetTempDirectory() { return m_pInternal->tempFolder; }

void CPaperset::SetTempDirectory(const std::wstring& folder) { m_pInternal->tempFolder = folder; }

int CPaperset::GetPagesCount() {
  return int(std::min<size_t>(m_pInternal->pages.size(), size_t(INT32_MAX)));
}

void CPaperset::GetPageInfo(int page, double* width, double* height, double* dpiX,
                            double* dpiY) {
  double w = 0, h = 0;
  if (!m_pInternal->Size(page, w, h)) return;
  if (width) *width = w;
  if (height) *height = h;
  if (dpiX) *dpiX = kXpsUnitsPerInch;
  if (dpiY) *dpiY = kXpsUnitsPerInch;
}

void CPaperset::DrawPageOnRenderer(IRenderer* renderer, int page, bool* breakFlag) {
  if (!renderer) return;
  GObjectHandle<GXPSPage> loaded = m_pInternal->Page(page);
  if (!loaded || DovoviBreakRequested(breakFlag)) return;
  double w = 0, h = 0;
  gxps_page_get_size(loaded.get(), &w, &h);
  const NSPictor::PictureSize size =
      NSPictor::PagePictureSize(w, h, kXpsUnitsPerInch, DrawingDpi(renderer));
  if (size.width == 0) return;
  uint8_t* pixels = RenderPage(loaded.get(), w, h, size);
  if (pixels) NSPictor::DrawPagePicture(renderer, pixels, size.width, size.height);
}

std::wstring CPaperset::GetInfo() { return L""; }
