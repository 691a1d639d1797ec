#include "paperset/Paperset.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "GxpsHandles_p.h"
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
  // Each page as (document, page within it).
  std::vector<std::pair<size_t, guint>> pages;

  void Reset() {
    pages.clear();
    documents.clear();
    file.reset();
    if (!memoryCopy.empty()) NSFile::CFileBinary::Remove(memoryCopy);
    memoryCopy.clear();
  }

  bool Open(const std::wstring& path) {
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
      for (guint p = 0; p < n; ++p) pages.emplace_back(documents.size(), p);
      documents.push_back(std::move(document));
    }
    return !pages.empty();
  }

  GObjectHandle<GXPSPage> Page(int index) {
    if (index < 0 || size_t(index) >= pages.size()) return nullptr;
    NSPaperset::ErrorHolder error;
    const auto& where = pages[size_t(index)];
    return GObjectHandle<GXPSPage>(
        gxps_document_get_page(documents[where.first].get(), where.second, error.Out()));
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
  GObjectHandle<GXPSPage> loaded = m_pInternal->Page(page);
  if (!loaded) return;
  double w = 0, h = 0;
  gxps_page_get_size(loaded.get(), &w, &h);
  if (!(w > 0) || !(h > 0)) return;
  if (width) *width = w;
  if (height) *height = h;
  if (dpiX) *dpiX = kXpsUnitsPerInch;
  if (dpiY) *dpiY = kXpsUnitsPerInch;
}

void CPaperset::DrawPageOnRenderer(IRenderer* renderer, int page, bool* breakFlag) {
  if (!renderer) return;
  GObjectHandle<GXPSPage> loaded = m_pInternal->Page(page);
  if (!loaded || (breakFlag && *breakFlag)) return;
  double w = 0, h = 0;
  gxps_page_get_size(loaded.get(), &w, &h);
  const NSPictor::PictureSize size =
      NSPictor::PagePictureSize(w, h, kXpsUnitsPerInch, DrawingDpi(renderer));
  if (size.width == 0) return;
  uint8_t* pixels = RenderPage(loaded.get(), w, h, size);
  if (pixels) NSPictor::DrawPagePicture(renderer, pixels, size.width, size.height);
}

std::wstring CPaperset::GetInfo() { return L""; }
